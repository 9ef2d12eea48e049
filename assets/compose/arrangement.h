// The song: order table, 11 patterns on 18 channels, built from the carols'
// melodies, chords per beat and one function per layer of the band.
#pragma once
#include <string>
#include <vector>

#include "assets/xmwriter/xmwriter.h"

// Fills the module's header values, order table and patterns (instruments are added separately).
void arrangeSong(XmModule& module);

// What the score knows beyond the cells, for the song check.
enum class SongSection { Intro, Band, Bridge };
int tuneChannel(int pattern);           // the channel carrying the melody
int passingTone(int pattern, int row);  // 1 where the melody note starting at the row is marked as passing
SongSection sectionOf(int pattern);
std::vector<int> accompanimentChannels();  // the pitched parts that sound with the melody
int bassChannel();
std::vector<int> drumChannels();  // the kit that plays the drum figures: kick, snare, hats
int carolOf(int pattern);         // 0 Deck the Halls, 1 We Wish You, 2 O Tannenbaum, 3 Jingle Bells, -1 none
bool isCredits(int pattern);      // the credits theme
int effectChannel();              // wind, church bell and the sweep into the credits
int leadChannel();
int echoChannel();
std::vector<std::string> channelNames();
