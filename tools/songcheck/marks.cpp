// The score's marks for the composer's song, as the song check reads them.
#include "assets/compose/arrangement.h"
#include "assets/compose/score.h"
#include "tools/songcheck/songcheck.h"

// The vectors filled in the loop run in parallel: entry p of each belongs to pattern p, so every
// pass must push exactly one value to each of them.
ScoreMarks songMarks(const XmModule& module) {
    ScoreMarks marks;
    for (size_t p = 0; p < module.patterns.size(); p++) {
        int pattern = static_cast<int>(p);
        marks.melodyChannel.push_back(tuneChannel(pattern));
        std::vector<uint8_t> passing(module.patterns[p].rows);
        for (int row = 0; row < module.patterns[p].rows; row++)
            passing[row] = static_cast<uint8_t>(passingTone(pattern, row));
        marks.passing.push_back(passing);
        marks.carol.push_back(carolOf(pattern));
        marks.credits.push_back(isCredits(pattern) ? 1 : 0);
        SongSection s = sectionOf(pattern);
        // Any section other than the intro and the bridge counts as Band, a section added later
        // included.
        marks.kind.push_back(s == SongSection::Intro    ? SectionKind::Intro
                             : s == SongSection::Bridge ? SectionKind::Bridge
                                                        : SectionKind::Band);
    }
    // From here on the marks hold for the whole song and do not depend on the module passed in.
    marks.accompaniment = accompanimentChannels();
    marks.bassChannel = bassChannel();
    marks.rowsPerBeat = RowsPerBeat;
    marks.rowsPerBar = RowsPerBar;
    marks.drumChannels = drumChannels();
    marks.effectChannel = effectChannel();
    return marks;
}
