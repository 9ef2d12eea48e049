// The song check's figures, its rules and its printed report.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/songcheck/songcheck.h"

namespace {

const int64_t RestGrace = CheckRate / 2;  // a released note may take half a second to die away

std::vector<FrameRange> orderRanges(const Rendering& r, int orders, int64_t passEnd) {
    std::vector<FrameRange> ranges;
    for (int o = 0; o < orders; o++)
        ranges.push_back({r.played[o].rowFrames[0], o + 1 < orders ? r.played[o + 1].rowFrames[0] : passEnd});
    return ranges;
}

std::vector<FrameRange> rangesOf(const std::vector<FrameRange>& orders, const Report& report, const ScoreMarks& marks,
                                 SectionKind kind) {
    std::vector<FrameRange> ranges;
    for (int o = 0; o < report.orders; o++)
        if (marks.kind[report.patternOfOrder[o]] == kind) ranges.push_back(orders[o]);
    return ranges;
}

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
    report->integrated = integratedLoudness(energy, {{0, passEnd}});
    report->introLoudness = integratedLoudness(energy, rangesOf(orders, *report, marks, SectionKind::Intro));
    report->bridgeLoudness = integratedLoudness(energy, rangesOf(orders, *report, marks, SectionKind::Bridge));
    report->bandLoudness = integratedLoudness(energy, rangesOf(orders, *report, marks, SectionKind::Band));
    report->sideMid = sideToMid(full.values, {0, passEnd});
    report->saturated = saturatedValues(full.values);
    int peak = 0;
    for (int16_t v : full.values) peak = std::max(peak, v < 0 ? -int(v) : int(v));
    report->peak = peak ? 20 * std::log10(peak / 32768.0) : -120;
}

// One solo render per channel: its loudness per order, and whether it is silent where it rests.
int measureChannels(const XmModule& module, const Rendering& full, const std::vector<FrameRange>& orders,
                    Report* report) {
    int64_t frames = static_cast<int64_t>(full.values.size() / 2);
    report->channelLoudness.assign(report->orders, std::vector<double>(module.channels, SilentLoudness));
    for (int ch = 0; ch < module.channels; ch++) {
        Rendering alone;
        if (!renderModule(soloModule(module, ch), frames, &alone)) return 0;
        std::vector<double> energy = weightedEnergy(alone.values);
        for (int o = 0; o < report->orders; o++)
            report->channelLoudness[o][ch] = integratedLoudness(energy, {orders[o]});
        for (const Rest& rest : findRests(module, full, ch)) {
            if (rest.frames.end - rest.frames.begin <= RestGrace) continue;
            report->restsChecked++;
            double level = loudestWindow(alone.values, {rest.frames.begin + RestGrace, rest.frames.end});
            if (level >= -60) report->breaches.push_back({rest, level});
        }
    }
    return 1;
}

}  // namespace

int checkSong(const XmModule& module, const ScoreMarks& marks, int leadChannel, int echoChannel, Report* report) {
    Rendering pass;
    if (!renderModule(module, 0, &pass) || pass.played.empty()) return 0;
    int64_t passEnd = static_cast<int64_t>(pass.values.size() / 2);
    // One pass and ten seconds more, so that what rings on into the repeat is heard too.
    Rendering full;
    if (!renderModule(module, passEnd + 10 * CheckRate, &full)) return 0;
    *report = Report{};
    report->orders = static_cast<int>(module.orders.size());
    if (static_cast<int>(full.played.size()) < report->orders) return 0;
    for (int o = 0; o < report->orders; o++) {
        report->patternOfOrder.push_back(module.orders[o]);
        report->melodyOfOrder.push_back(marks.melodyChannel[module.orders[o]]);
    }
    std::vector<FrameRange> orders = orderRanges(full, report->orders, passEnd);
    measureMix(full, orders, passEnd, marks, report);
    if (!measureChannels(module, full, orders, report)) return 0;
    report->clashes = findClashes(module, marks);
    report->leadChannel = leadChannel;
    report->echoChannel = echoChannel;
    report->echoSeconds = secondsApart(module, leadChannel, echoChannel);
    report->fileBytes = static_cast<int64_t>(writeXm(module).size());
    return 1;
}

std::vector<RuleResult> checkRules(const Report& report) {
    std::vector<RuleResult> rules;
    char text[256];
    std::snprintf(text, sizeof text, "%zu clashes on beats", report.clashes.size());
    rules.push_back({"no clash on a beat", report.clashes.empty(), text});
    std::snprintf(text, sizeof text, "%zu of %d rests not silent after 0.5 s", report.breaches.size(),
                  report.restsChecked);
    rules.push_back({"rests are silent", report.breaches.empty() && report.restsChecked > 0, text});
    std::snprintf(text, sizeof text, "side/mid %.1f dB (above -15 wanted)", report.sideMid);
    rules.push_back({"stereo width", report.sideMid > -15, text});
    std::string below;
    for (int o = 0; o < report.orders; o++) {
        int m = report.melodyOfOrder[o];
        for (size_t ch = 0; ch < report.channelLoudness[o].size(); ch++) {
            double other = report.channelLoudness[o][ch];
            if (static_cast<int>(ch) == m || other <= SilentLoudness) continue;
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
    return rules;
}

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
    std::fprintf(out, "\nrules\n");
    for (const RuleResult& rule : checkRules(report))
        std::fprintf(out, "  %-20s %s  %s\n", rule.name.c_str(), rule.held ? "ok  " : "FAIL", rule.detail.c_str());
}
