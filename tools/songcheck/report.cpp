// The song check's figures, its rules and its printed report.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/songcheck/songcheck.h"

namespace {

// That is 22050 stereo frames. measureChannels leaves out rests no longer than this, since nothing
// of them would remain to be measured.
const int64_t RestGrace = CheckRate / 2;  // a released note may take half a second to die away

// An order's range is half open and runs from its first row to the first row of the next order.
// The last one ends at passEnd instead, because the render goes on into the repeat and that tail
// would otherwise be counted. The caller makes sure that played holds at least this many entries.
std::vector<FrameRange> orderRanges(const Rendering& r, int orders, int64_t passEnd) {
    std::vector<FrameRange> ranges;
    for (int o = 0; o < orders; o++)
        ranges.push_back({r.played[o].rowFrames[0], o + 1 < orders ? r.played[o + 1].rowFrames[0] : passEnd});
    return ranges;
}

// Looks up each order's section through patternOfOrder, which therefore has to be filled first.
// Neighbouring orders stay separate ranges, and a song without such a section gives an empty list.
std::vector<FrameRange> rangesOf(const std::vector<FrameRange>& orders, const Report& report, const ScoreMarks& marks,
                                 SectionKind kind) {
    std::vector<FrameRange> ranges;
    for (int o = 0; o < report.orders; o++)
        if (marks.kind[report.patternOfOrder[o]] == kind) ranges.push_back(orders[o]);
    return ranges;
}

// Gives a loudness one decimal, or a dash for SilentLoudness, so that the tables do not show
// -120.0 where nothing passed the gates.
std::string figure(double value) {
    char text[32];
    if (value <= SilentLoudness) return "-";
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The full mix's figures: per order, per section and over the whole pass.
void measureMix(const Rendering& full, const std::vector<FrameRange>& orders, int64_t passEnd, const ScoreMarks& marks,
                Report* report) {
    std::vector<double> energy = weightedEnergy(full.values);
    for (int o = 0; o < report->orders; o++) {
        report->orderLoudness.push_back(integratedLoudness(energy, {orders[o]}));
        report->orderDc.push_back(dcOffset(full.values, orders[o]));
    }
    // Stops at the end of the first pass; with the ten extra seconds the start of the song would
    // weigh twice.
    report->integrated = integratedLoudness(energy, {{0, passEnd}});
    report->introLoudness = integratedLoudness(energy, rangesOf(orders, *report, marks, SectionKind::Intro));
    report->bridgeLoudness = integratedLoudness(energy, rangesOf(orders, *report, marks, SectionKind::Bridge));
    report->bandLoudness = integratedLoudness(energy, rangesOf(orders, *report, marks, SectionKind::Band));
    report->sideMid = sideToMid(full.values, {0, passEnd});
    // The opening band (the band orders before the bridge), the credits and the turnaround after them.
    std::vector<FrameRange> opening, credits, turnaround, first, later;
    bool bridgeSeen = false;
    int firstBridge = -1, firstCredits = -1;
    // With the orders intro, band, band, band, bridge, credits, band, the opening is orders 1 to 3
    // (first takes 1 and 2, later takes 3), the credits are order 5 and the turnaround is order 6.
    // The credits mark is tested ahead of the bridge, so a marked band order counts as credits
    // wherever it stands.
    for (int o = 0; o < report->orders; o++) {
        int p = report->patternOfOrder[o];
        SectionKind kind = marks.kind[p];
        if (kind == SectionKind::Bridge && firstBridge < 0) firstBridge = o;
        bridgeSeen = bridgeSeen || kind == SectionKind::Bridge;
        if (kind != SectionKind::Band) continue;
        if (marks.credits[p]) {
            credits.push_back(orders[o]);
            if (firstCredits < 0) firstCredits = o;
        } else if (!bridgeSeen) {
            // Pushed before the size is tested, so the first two opening orders see sizes 1 and 2
            // and go to first, and the third sees 3.
            opening.push_back(orders[o]);
            (opening.size() <= 2 ? first : later).push_back(orders[o]);
        } else {
            turnaround.push_back(orders[o]);
        }
    }
    report->openingBands = octaveBands(full.values, opening);
    report->creditsBands = octaveBands(full.values, credits);
    report->openingLoudness = integratedLoudness(energy, opening);
    report->creditsLoudness = integratedLoudness(energy, credits);
    report->turnaroundLoudness = integratedLoudness(energy, turnaround);
    report->firstLoudness = integratedLoudness(energy, first);
    report->laterLoudness = integratedLoudness(energy, later);
    std::vector<double> ranges;
    for (int o = 0; o < report->orders; o++) {
        report->orderRange.push_back(momentaryRange(energy, orders[o]));
        report->orderOnsets.push_back(onsetsPerSecond(full.values, orders[o]));
        ranges.push_back(report->orderRange.back());
    }
    std::sort(ranges.begin(), ranges.end());
    // With an even count this takes the upper of the two middle values: 1, 2, 3, 4 gives index 2
    // and so 3.
    report->medianRange = ranges.empty() ? 0 : ranges[ranges.size() / 2];
    // The rates are averaged by length, so a short order does not count as much as a long one: 2 a
    // second over 10 s and 4 a second over 30 s give 3.5. Both sums use frames as the weight, and
    // the unit cancels out in the division.
    double onsets = 0, seconds = 0;
    for (FrameRange r : opening)
        onsets += onsetsPerSecond(full.values, r) * double(r.end - r.begin), seconds += double(r.end - r.begin);
    report->openingOnsets = seconds > 0 ? onsets / seconds : 0;
    onsets = 0, seconds = 0;
    for (FrameRange r : credits)
        onsets += onsetsPerSecond(full.values, r) * double(r.end - r.begin), seconds += double(r.end - r.begin);
    report->creditsOnsets = seconds > 0 ? onsets / seconds : 0;
    // 35280 frames, long enough for five of the 400 ms loudness blocks stepped by 100 ms.
    // Multiplying before dividing keeps the integer result exact.
    const int64_t seam = CheckRate * 8 / 10;
    // A bridge at order 0 has nothing in front of it to compare with, so bridgeDrop keeps its 0.
    if (firstBridge > 0) {
        int64_t at = orders[firstBridge].begin;
        // Positive when the music gets quieter: -14 LUFS before and -17 after is a drop of 3 LU.
        report->bridgeDrop =
            integratedLoudness(energy, {{at - seam, at}}) - integratedLoudness(energy, {{at, at + seam}});
    }
    // An empty range tells measureChannels and checkRules that there is no bar before the credits
    // to measure.
    report->sweepRange = {0, 0};
    if (firstCredits > 0) {
        const PlayedOrder& before = full.played[firstCredits - 1];
        int rows = static_cast<int>(before.rowFrames.size());
        // Starts one bar before the end of the preceding order, at row 96 when it played 128 rows
        // and a bar has 32. An order no longer than a bar is taken whole.
        report->sweepRange = {before.rowFrames[rows > marks.rowsPerBar ? rows - marks.rowsPerBar : 0],
                              orders[firstCredits].begin};
        report->sweepMix = integratedLoudness(energy, {report->sweepRange});
    }
    report->saturated = saturatedValues(full.values);
    int peak = 0;
    for (int16_t v : full.values) peak = std::max(peak, v < 0 ? -int(v) : int(v));
    report->peak = peak ? 20 * std::log10(peak / 32768.0) : -120;
}

// One solo render per channel: its loudness per order, and whether it is silent where it rests.
int measureChannels(const XmModule& module, const Rendering& full, const std::vector<FrameRange>& orders,
                    int effectChannel, Report* report) {
    // The solo renders get the same length as the full one. soloModule keeps the tempo and jump
    // effects, so the frame ranges taken from the full mix fit them too.
    int64_t frames = static_cast<int64_t>(full.values.size() / 2);
    report->channelLoudness.assign(report->orders, std::vector<double>(module.channels, SilentLoudness));
    for (int ch = 0; ch < module.channels; ch++) {
        Rendering alone;
        if (!renderModule(soloModule(module, ch), frames, &alone)) return 0;
        std::vector<double> energy = weightedEnergy(alone.values);
        for (int o = 0; o < report->orders; o++)
            report->channelLoudness[o][ch] = integratedLoudness(energy, {orders[o]});
        // Needs sweepRange and sweepMix from measureMix, so that has to run first. An
        // effectChannel of -1 matches no channel and leaves sweepBelowMix at 0.
        if (ch == effectChannel && report->sweepRange.end > report->sweepRange.begin)
            report->sweepBelowMix = report->sweepMix - integratedLoudness(energy, {report->sweepRange});
        // The cells and the full render's row frames say where the channel rests; the level then
        // comes from its own render, where no other part can cover a ringing note.
        for (const Rest& rest : findRests(module, full, ch)) {
            if (rest.frames.end - rest.frames.begin <= RestGrace) continue;
            report->restsChecked++;
            // A rest from frame 100000 to 200000 is heard from frame 122050 on. The loudest window
            // decides, so a short leftover is not averaged away by the silence after it.
            double level = loudestWindow(alone.values, {rest.frames.begin + RestGrace, rest.frames.end});
            if (level >= -60) report->breaches.push_back({rest, level});
        }
    }
    return 1;
}

}  // namespace

// Renders twice: the first pass only tells how long the song is, and the second, longer render is
// the one measured. On failure it returns 0, and the report is then either untouched or only
// partly filled, so its figures must not be used.
int checkSong(const XmModule& module, const ScoreMarks& marks, int leadChannel, int echoChannel, Report* report) {
    Rendering pass;
    if (!renderModule(module, 0, &pass) || pass.played.empty()) return 0;
    int64_t passEnd = static_cast<int64_t>(pass.values.size() / 2);
    // One pass and ten seconds more, so that what rings on into the repeat is heard too.
    Rendering full;
    if (!renderModule(module, passEnd + 10 * CheckRate, &full)) return 0;
    *report = Report{};
    report->orders = static_cast<int>(module.orders.size());
    // The figures pair played entry o with order o of the module, so a render that plays fewer
    // entries than the module lists orders cannot be measured.
    if (static_cast<int>(full.played.size()) < report->orders) return 0;
    for (int o = 0; o < report->orders; o++) {
        report->patternOfOrder.push_back(module.orders[o]);
        report->melodyOfOrder.push_back(marks.melodyChannel[module.orders[o]]);
    }
    std::vector<FrameRange> orders = orderRanges(full, report->orders, passEnd);
    measureMix(full, orders, passEnd, marks, report);
    if (!measureChannels(module, full, orders, marks.effectChannel, report)) return 0;
    report->drums = drumFigures(module, marks);
    report->clashes = findClashes(module, marks);
    report->leadChannel = leadChannel;
    report->echoChannel = echoChannel;
    report->echoSeconds = secondsApart(module, leadChannel, echoChannel);
    report->fileBytes = static_cast<int64_t>(writeXm(module).size());
    return 1;
}

// Every rule becomes one RuleResult, in the order printReport lists them. A limit that a detail
// text names is written a second time in the comparison, so both have to be changed together. The
// text buffer is reused, which works because each detail is copied into a string.
std::vector<RuleResult> checkRules(const Report& report) {
    std::vector<RuleResult> rules;
    char text[256];
    std::snprintf(text, sizeof text, "%zu clashes on beats", report.clashes.size());
    rules.push_back({"no clash on a beat", report.clashes.empty(), text});
    std::snprintf(text, sizeof text, "%zu of %d rests not silent after 0.5 s", report.breaches.size(),
                  report.restsChecked);
    // With no rest checked the rule fails, since an empty list of breaches would then prove
    // nothing.
    rules.push_back({"rests are silent", report.breaches.empty() && report.restsChecked > 0, text});
    std::snprintf(text, sizeof text, "side/mid %.1f dB (above -15 wanted)", report.sideMid);
    rules.push_back({"stereo width", report.sideMid > -15, text});
    std::string below;
    for (int o = 0; o < report.orders; o++) {
        int m = report.melodyOfOrder[o];
        for (size_t ch = 0; ch < report.channelLoudness[o].size(); ch++) {
            double other = report.channelLoudness[o][ch];
            if (static_cast<int>(ch) == m || other <= SilentLoudness) continue;
            // With the tune at -20 and another channel at -22.5, -20 is less than -19.5 and the
            // pair is noted. Exactly 3 dB apart is enough.
            if (report.channelLoudness[o][m] < other + 3) {
                std::snprintf(text, sizeof text, " order %d: channel %zu %.1f vs tune %.1f;", o, ch, other,
                              report.channelLoudness[o][m]);
                below += text;
            }
        }
    }
    rules.push_back({"tune on top", below.empty(), below.empty() ? "tune 3 dB above every channel" : below});
    std::snprintf(text, sizeof text, "intro %.1f, bridge %.1f, band %.1f LUFS", report.introLoudness,
                  report.bridgeLoudness, report.bandLoudness);
    rules.push_back(
        {"dynamics",
         report.introLoudness <= report.bandLoudness - 4 && report.bridgeLoudness <= report.bandLoudness - 4, text});
    std::snprintf(text, sizeof text, "%.1f LUFS (-18..-12 wanted)", report.integrated);
    rules.push_back({"loudness", report.integrated >= -18 && report.integrated <= -12, text});
    std::snprintf(text, sizeof text, "%lld saturated values", static_cast<long long>(report.saturated));
    rules.push_back({"no saturation", report.saturated == 0, text});
    double dc = 0;
    for (double d : report.orderDc) dc = std::fmax(dc, std::fabs(d));
    std::snprintf(text, sizeof text, "largest DC offset of an order %.5f", dc);
    rules.push_back({"no DC offset", dc < 0.001, text});
    std::snprintf(text, sizeof text, "%lld bytes (at most 98304)", static_cast<long long>(report.fileBytes));
    rules.push_back({"file size", report.fileBytes <= 96 * 1024, text});

    // Octave bands 63 Hz to 4 kHz within 3 dB of the yardstick's median, in the opening band and the credits.
    std::string off;
    for (int part = 0; part < 2; part++) {
        const Bands& bands = part ? report.creditsBands : report.openingBands;
        // Index 0 is 31.5 Hz, so 1 to 7 are 63 Hz to 4 kHz. The lowest band and the top two are
        // printed in the report but do not count here.
        for (int b = 1; b <= 7; b++) {
            double d = bands.db[b] - yardstick.bandsMedian[b];
            if (std::fabs(d) > 3) {
                std::snprintf(text, sizeof text, " %s %g Hz %+.1f;", part ? "credits" : "opening", BandCentres[b], d);
                off += text;
            }
        }
    }
    rules.push_back({"band balance", off.empty(), off.empty() ? "63 Hz-4 kHz within 3 dB of the yardstick" : off});
    std::snprintf(text, sizeof text, "credits %.1f, opening band %.1f, intro %.1f, bridge %.1f, turnaround %.1f LUFS",
                  report.creditsLoudness, report.openingLoudness, report.introLoudness, report.bridgeLoudness,
                  report.turnaroundLoudness);
    // The credits have to beat the opening band by 2 LU, but the other three sections only by some
    // amount, so a tie with one of those fails.
    rules.push_back(
        {"climax",
         report.creditsLoudness >= report.openingLoudness + 2 && report.creditsLoudness > report.turnaroundLoudness &&
             report.creditsLoudness > report.introLoudness && report.creditsLoudness > report.bridgeLoudness,
         text});
    std::snprintf(text, sizeof text, "median momentary range inside an order %.1f LU (2 wanted)", report.medianRange);
    rules.push_back({"phrasing", report.medianRange >= 2, text});
    std::snprintf(text, sizeof text, "first two band orders %.1f, the rest of the opening %.1f LUFS",
                  report.firstLoudness, report.laterLoudness);
    rules.push_back({"build", report.firstLoudness <= report.laterLoudness - 1, text});
    std::snprintf(text, sizeof text, "opening %.2f, credits %.2f a second (%.2f..%.2f wanted)", report.openingOnsets,
                  report.creditsOnsets, yardstick.onsetsLow, yardstick.onsetsHigh);
    auto inside = [](double v) { return v >= yardstick.onsetsLow && v <= yardstick.onsetsHigh; };
    rules.push_back({"onsets", inside(report.openingOnsets) && inside(report.creditsOnsets), text});
    std::snprintf(text, sizeof text, "%d of %d carols with a figure of their own; %d distinct in %d bars",
                  report.drums.ownFigure, report.drums.carols, report.drums.distinct, report.drums.bars);
    // Without any carol, 0 would equal 0 and the rule would hold for nothing, hence the first
    // test. The fills below are guarded in the same way.
    rules.push_back({"drum figures", report.drums.carols > 0 && report.drums.ownFigure == report.drums.carols, text});
    std::snprintf(text, sizeof text, "%d of %d phrases end on a fill, %d distinct fills", report.drums.fills,
                  report.drums.phrases, report.drums.distinctFills);
    rules.push_back(
        {"fills",
         report.drums.phrases > 0 && report.drums.fills == report.drums.phrases && report.drums.distinctFills >= 4,
         text});
    std::snprintf(text, sizeof text, "%.1f LU from the last 0.8 s before the bridge to its first (3 at most)",
                  report.bridgeDrop);
    // The limit works one way: a bridge that starts louder gives a negative drop and passes.
    rules.push_back({"into the bridge", report.bridgeDrop <= 3, text});
    std::snprintf(text, sizeof text, "sweep %.1f LU below the mix of its bar (8 at most)", report.sweepBelowMix);
    // sweepBelowMix is also 0 when there is no bar before the credits, which would pass the limit
    // of 8, so the range must not be empty.
    rules.push_back(
        {"sweep heard", report.sweepRange.end > report.sweepRange.begin && report.sweepBelowMix <= 8, text});
    return rules;
}

// Works on the figures of the single instruments and not on the song's report. Offenders are
// gathered by name in one string per rule, and a rule holds when its string stays empty; the kick
// is judged on its own as soon as it is met.
std::vector<RuleResult> checkInstrumentRules(const std::vector<InstrumentFigures>& figures) {
    std::vector<RuleResult> rules;
    std::string shaking, repeating, kick;
    char text[128];
    for (const InstrumentFigures& f : figures) {
        if (f.held && f.tremble > 0.05) {
            std::snprintf(text, sizeof text, " %s %.0f %%;", f.name.c_str(), f.tremble * 100);
            shaking += text;
        }
        if (f.noise && f.repeat > 0.5) {
            std::snprintf(text, sizeof text, " %s %.2f;", f.name.c_str(), f.repeat);
            repeating += text;
        }
        // The rule is added inside the loop, so it comes ahead of the other two and is left out
        // when no instrument is called kick. click is negative when the top is weaker: -18 is
        // printed as 18 and passes, -26 fails.
        if (f.name == "kick") {
            std::snprintf(text, sizeof text, "kick: above 2 kHz %.1f dB under its strongest band (25 at most)",
                          -f.click);
            kick = text;
            rules.push_back({"kick click", f.click >= -25, kick});
        }
    }
    rules.push_back(
        {"held notes steady", shaking.empty(), shaking.empty() ? "no held note trembles 5 % at 4-25 Hz" : shaking});
    rules.push_back({"noise does not repeat", repeating.empty(),
                     repeating.empty() ? "no noise repeats within 0.3 s above 0.5" : repeating});
    return rules;
}

// names is indexed by channel and sets the number of rows in the channel table, so it needs one
// entry per channel of the module, no more and no fewer. The rules are worked out here from the
// same report, and a failed one shows only as FAIL in the text.
void printReport(const Report& report, const std::vector<std::string>& names, FILE* out) {
    std::fprintf(out, "order pattern  LUFS   DC        tune\n");
    for (int o = 0; o < report.orders; o++)
        std::fprintf(out, "%5d %7d %6s %9.5f %s\n", o, report.patternOfOrder[o],
                     figure(report.orderLoudness[o]).c_str(), report.orderDc[o],
                     names[report.melodyOfOrder[o]].c_str());
    std::fprintf(out, "\nchannel loudness from solo renders, LUFS per order\n%-14s", "channel");
    for (int o = 0; o < report.orders; o++) std::fprintf(out, "%6d", o);
    std::fprintf(out, "\n");
    for (size_t ch = 0; ch < names.size(); ch++) {
        std::fprintf(out, "%2zu %-11s", ch, names[ch].c_str());
        for (int o = 0; o < report.orders; o++) std::fprintf(out, "%6s", figure(report.channelLoudness[o][ch]).c_str());
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\nintegrated %.1f LUFS; intro %.1f, bridge %.1f, band %.1f\n", report.integrated,
                 report.introLoudness, report.bridgeLoudness, report.bandLoudness);
    std::fprintf(out, "side/mid %.1f dB; peak %.2f dBFS; saturated values %lld; file %lld bytes\n", report.sideMid,
                 report.peak, static_cast<long long>(report.saturated), static_cast<long long>(report.fileBytes));
    std::fprintf(out, "lead and echo a second apart in %.0f %% of the rows where both sound\n",
                 report.echoSeconds * 100);
    std::fprintf(out, "\n%zu clashes on beats\n", report.clashes.size());
    for (const Clash& c : report.clashes)
        std::fprintf(out, "  order %d pattern %d row %d: tune %d against %s %d\n", c.order, c.pattern, c.row, c.melody,
                     names[c.channel].c_str(), c.other);
    std::fprintf(out, "\n%d rests checked, %zu not silent after 0.5 s\n", report.restsChecked, report.breaches.size());
    for (const RestBreach& b : report.breaches)
        std::fprintf(out, "  %s from entry %d row %d (%.2f s long): %.1f dBFS\n", names[b.rest.channel].c_str(),
                     b.rest.order, b.rest.row, double(b.rest.frames.end - b.rest.frames.begin) / double(CheckRate),
                     b.level);
    std::fprintf(out, "\noctave bands, dB of the whole power\n%-20s", "band, Hz");
    for (double c : BandCentres) std::fprintf(out, " %6g", c);
    // These labels and the choice of v below go by the same row number, so they have to be changed
    // together.
    const char* rows[5] = {"yardstick median", "opening band", "  - median", "credits", "  - median"};
    for (int row = 0; row < 5; row++) {
        std::fprintf(out, "\n%-20s", rows[row]);
        for (int b = 0; b < BandCount; b++) {
            double median = yardstick.bandsMedian[b];
            double v = row == 0   ? median
                       : row == 1 ? report.openingBands.db[b]
                       : row == 2 ? report.openingBands.db[b] - median
                       : row == 3 ? report.creditsBands.db[b]
                                  : report.creditsBands.db[b] - median;
            std::fprintf(out, row == 2 || row == 4 ? " %+6.1f" : " %6.1f", v);
        }
    }
    std::fprintf(out, "\n\nmovement per order (momentary range in LU, onsets a second)\n%-8s", "order");
    for (int o = 0; o < report.orders; o++) std::fprintf(out, "%6d", o);
    std::fprintf(out, "\n%-8s", "range");
    for (int o = 0; o < report.orders; o++) std::fprintf(out, "%6.1f", report.orderRange[o]);
    std::fprintf(out, "\n%-8s", "onsets");
    for (int o = 0; o < report.orders; o++) std::fprintf(out, "%6.1f", report.orderOnsets[o]);
    std::fprintf(out, "\nmedian range %.1f LU (yardstick %.1f, quartiles %.1f..%.1f)\n", report.medianRange,
                 yardstick.rangeMedian, yardstick.rangeLow, yardstick.rangeHigh);
    std::fprintf(out, "onsets: opening band %.2f, credits %.2f a second (yardstick %.2f, quartiles %.2f..%.2f)\n",
                 report.openingOnsets, report.creditsOnsets, yardstick.onsetsMedian, yardstick.onsetsLow,
                 yardstick.onsetsHigh);
    std::fprintf(out,
                 "loudness: opening band %.1f (orders of it first two %.1f, the rest %.1f), credits %.1f, "
                 "turnaround %.1f LUFS\n",
                 report.openingLoudness, report.firstLoudness, report.laterLoudness, report.creditsLoudness,
                 report.turnaroundLoudness);
    std::fprintf(out, "seams: %.1f LU drop into the bridge; the sweep %.1f LU below the mix of its bar\n",
                 report.bridgeDrop, report.sweepBelowMix);
    std::fprintf(out,
                 "drums: %d bars, %d figures, the commonest in %.0f %% of the bars; %d of %d carols with their "
                 "own; %d of %d phrases end on a fill, %d distinct fills\n",
                 report.drums.bars, report.drums.distinct, report.drums.commonShare * 100, report.drums.ownFigure,
                 report.drums.carols, report.drums.fills, report.drums.phrases, report.drums.distinctFills);
    std::fprintf(out, "\nrules\n");
    for (const RuleResult& rule : checkRules(report))
        std::fprintf(out, "  %-20s %s  %s\n", rule.name.c_str(), rule.held ? "ok  " : "FAIL", rule.detail.c_str());
}
