/*
 * Renders a finished run as plain text, JUnit XML or TAP, and hands JSON on to MakeRecord.
 * MakeReport picks the renderer; each one builds the whole report in a string and only reads the
 * result, so nothing is written out here. The renderers share the wording of settings, verdicts
 * and times, and the text and TAP reports close with the line from Summary. A run in error has two
 * shapes: without channels, JUnit and TAP show it as a single failed "port access" test; with
 * channels, it keeps its full list, the unmeasured ones among them.
 */
#include "Reports.h"

#include "Text.h"

#include <cstdio>

namespace check {
namespace {

std::string Two(int n)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

std::string BaseHex(const Settings& s) { return HexDigits(s.base); }

// A wiring equal to IdentityWiring() is shortened to one word. Any other is spelled out for every
// channel as channel:input, so map[0] = 1 and map[1] = 0 begin the text with 0:1,1:0.
std::string MapText(const Wiring& map)
{
    if (map == IdentityWiring())
        return "identity";
    std::string text;
    for (int n = 0; n < CHANNELS; ++n)
        text += (n ? "," : "") + std::to_string(n) + ":" + std::to_string(map[n]);
    return text;
}

std::string SettingsText(const Settings& s)
{
    return std::to_string(s.cycles) + (s.cycles == 1 ? " cycle" : " cycles") + ", settle " + std::to_string(s.settleMs) +
           " ms, timeout " + std::to_string(s.timeoutMs) + " ms, bounce " + std::to_string(s.bounceMs) + " ms, hold " +
           std::to_string(s.holdMs) + " ms, map " + MapText(s.map);
}

// One cycle: the time; more: min/median/max. "-" where nothing was measured.
std::string TimesText(const TimeStats& t, int cycles)
{
    // Only median is tested, so whoever fills the stats must set min and max along with it; both
    // are read unchecked below.
    if (!t.median)
        return "-";
    if (cycles == 1)
        return FormatMs(*t.median);
    return FormatMs(*t.min) + "/" + FormatMs(*t.median) + "/" + FormatMs(*t.max);
}

std::string VerdictText(const ChannelResult& c)
{
    return std::string(VerdictName(c.verdict)) + (c.marginal ? " (marginal)" : "");
}

std::string Pad(std::string text, std::size_t width, bool right = false)
{
    // Too long a text is returned uncut and pushes the rest of its row to the right. Leaving early
    // also keeps the unsigned subtraction below from wrapping. Widths count bytes, not characters.
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

std::string Text(const Result& r, const RecordInfo& info)
{
    const Settings& s = r.settings;
    std::string out = "novr16-check " + info.toolVersion + ": card " + (info.serial.empty() ? "(no serial)" : QuoteLine(info.serial)) +
                      " at base " + BaseHex(s) + "\n";
    out += "settings: " + SettingsText(s) + "\n";
    // The integer division first drops what is below a millisecond: 1234567 us gives 1234 ms, then
    // 1.234 s.
    out += "started " + info.started + " on " + QuoteLine(info.host) + ", took " + FormatNumber(double(r.durationUs / 1000) / 1000) +
           " s\n\n";
    if (!r.channels.empty()) {
        // A single time fits in 10 columns; min/median/max, such as 3.00/3.10/3.25, already takes
        // 14 and gets 20.
        const std::size_t width = s.cycles == 1 ? 10 : 20;
        out += "channel  input  " + Pad("verdict", 16) + Pad("operate ms", width, true) + "  " +
               Pad("release ms", width, true) + "  " + Pad("bounce ms", width, true) + "  reason\n";
        for (const auto& c : r.channels) {
            // Five spaces and two digits, twice, then two spaces make 16 columns, as wide as the
            // channel and input titles with their gaps, so the numbers end under their titles. A
            // change to the heading must be matched here.
            std::string line = "     " + Two(c.channel) + "     " + Two(c.expectedInput) + "  " + Pad(VerdictText(c), 16) +
                               Pad(TimesText(c.operateUs, s.cycles), width, true) + "  " +
                               Pad(TimesText(c.releaseUs, s.cycles), width, true) + "  " +
                               Pad(TimesText(c.bounceUs, s.cycles), width, true);
            if (!c.reason.empty())
                line += "  " + ValidUtf8(c.reason);
            out += line + "\n";
        }
        if (s.cycles > 1)
            out += "(times in ms: min/median/max over " + std::to_string(s.cycles) + " cycles)\n";
        out += r.repeatedSteps == 0 ? std::string("(no measurement made again)\n\n")
                                    : "(" + std::to_string(r.repeatedSteps) +
                                          (r.repeatedSteps == 1 ? " measurement" : " measurements") +
                                          " made again: the samples could not decide, as when the PC pauses the check)\n\n";
    }
    return out + Summary(r) + "\n";
}

std::string Seconds(std::uint64_t us)
{
    char buffer[32];
    // Rounds to the millisecond where the text report cuts: 1234567 us is 1.235 here and 1.234
    // there.
    std::snprintf(buffer, sizeof buffer, "%.3f", double(us) / 1e6);
    return buffer;
}

// A time in words for the XML report: "3.00 ms", or "not measured".
std::string Measured(const TimeStats& t, int cycles) { return t.median ? TimesText(t, cycles) + " ms" : "not measured"; }

std::string Property(const std::string& name, const std::string& value)
{
    return "    <property name=\"" + name + "\" value=\"" + EscapeXml(value) + "\"/>\n";
}

std::string Junit(const Result& r, const RecordInfo& info)
{
    const Settings& s = r.settings;
    // A run that could not be made is one test in error; a channel that could not be
    // measured is a test in error among the others.
    const bool error = r.outcome == Outcome::Error && r.channels.empty();
    const std::size_t unmeasured = UnmeasuredChannels(r).size();
    // FailedChannels must include the unmeasured channels, or this unsigned subtraction could
    // wrap. With 3 failed, 1 of them unmeasured, the suite says 2 failures and 1 error, which has
    // to agree with the element chosen for each channel below.
    const std::size_t failures = FailedChannels(r).size() - unmeasured;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuite name=\"novr16-check\" tests=\"" + std::to_string(error ? 1 : r.channels.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(error ? 1 : unmeasured) +
           "\" skipped=\"0\" time=\"" + Seconds(r.durationUs) + "\">\n  <properties>\n";
    out += Property("serial", info.serial) + Property("base", BaseHex(s)) + Property("run_id", info.runId) +
           Property("host", info.host) + Property("started", info.started) + Property("tool_version", info.toolVersion) +
           Property("settings", SettingsText(s)) + Property("repeated_measurements", std::to_string(r.repeatedSteps)) +
           "  </properties>\n";
    if (error) {
        out += "  <testcase classname=\"novr16-check\" name=\"port access\" time=\"" + Seconds(r.durationUs) +
               "\">\n    <error type=\"no-port-access\" message=\"" + EscapeXml(r.error) + "\"/>\n  </testcase>\n";
    }
    for (const auto& c : r.channels) {
        out += "  <testcase classname=\"novr16-check\" name=\"channel " + Two(c.channel) + "\" time=\"" +
               Seconds(c.spentUs) + "\"";
        const std::string times = "operate " + Measured(c.operateUs, s.cycles) + ", release " +
                                  Measured(c.releaseUs, s.cycles) + ", bounce " + Measured(c.bounceUs, s.cycles);
        if (c.verdict == Verdict::Ok && !c.marginal) {
            out += "/>\n";
            continue;
        }
        // A marginal channel still passes, so its times go into system-out, which leaves the test
        // successful. The 80 is fixed text and must follow the threshold by which marginal is set.
        if (c.verdict == Verdict::Ok) {
            out += ">\n    <system-out>" + EscapeXml("marginal: past 80 % of the " + std::to_string(s.settleMs) +
                                                     " ms settle limit; " + times) +
                   "</system-out>\n  </testcase>\n";
            continue;
        }
        const char* element = c.verdict == Verdict::Unmeasured ? "error" : "failure";
        out += ">\n    <" + std::string(element) + " type=\"" + std::string(VerdictName(c.verdict)) + "\" message=\"" +
               EscapeXml(c.reason) + "\">" + EscapeXml("expected input " + std::to_string(c.expectedInput) + "; " + times) +
               "</" + element + ">\n  </testcase>\n";
    }
    return out + "</testsuite>\n";
}

// Unlike TimesText, this tests each value by itself and does not convert to milliseconds; a
// missing one shows as null.
std::string YamlTimes(const TimeStats& t)
{
    const auto value = [](const std::optional<double>& v) { return v ? FormatNumber(*v) : std::string("null"); };
    return "{min: " + value(t.min) + ", median: " + value(t.median) + ", max: " + value(t.max) + "}";
}

std::string Tap(const Result& r, const RecordInfo& info)
{
    std::string out = "TAP version 13\n";
    out += "# novr16-check " + info.toolVersion + ", serial " + QuoteLine(info.serial) + ", base " + BaseHex(r.settings) +
           ", " + SettingsText(r.settings) + "\n";
    out += "# repeated measurements: " + std::to_string(r.repeatedSteps) + "\n";
    if (r.outcome == Outcome::Error && r.channels.empty()) {
        std::string why = ValidUtf8(r.error);
        // TAP is read line by line and the "Bail out!" line carries the reason unquoted, so a line
        // break in it would start a stray line.
        for (char& c : why)
            if (c == '\n' || c == '\r')
                c = ' ';
        return out + "1..1\nnot ok 1 - port access\n  ---\n  message: " + QuoteLine(why) +
               "\n  severity: fail\n  ...\nBail out! " + why + "\n";
    }
    out += "1.." + std::to_string(r.channels.size()) + "\n";
    for (const auto& c : r.channels) {
        const bool ok = c.verdict == Verdict::Ok;
        // TAP numbers its tests from 1 and channels begin at 0, so channel 3 is test 4, named
        // "channel 03". The numbers fit the plan above as long as the channels come in order from
        // 0.
        out += std::string(ok ? "ok " : "not ok ") + std::to_string(c.channel + 1) + " - channel " + Two(c.channel) +
               ": " + VerdictText(c) + "\n";
        // A passing channel gets no YAML block; a marginal one shows only by the tag in its test
        // line.
        if (ok)
            continue;
        std::string seen;
        for (const int i : c.inputsSeen)
            seen += (seen.empty() ? "" : ", ") + std::to_string(i);
        out += "  ---\n  message: " + QuoteLine(c.reason) + "\n  severity: fail\n  verdict: " +
               std::string(VerdictName(c.verdict)) + "\n  expected_input: " + std::to_string(c.expectedInput) +
               "\n  inputs_seen: [" + seen + "]\n  operate_us: " + YamlTimes(c.operateUs) +
               "\n  release_us: " + YamlTimes(c.releaseUs) + "\n  bounce_us: " + YamlTimes(c.bounceUs) + "\n  ...\n";
    }
    return out + "# " + Summary(r) + "\n";
}

}  // namespace

std::string Summary(const Result& r)
{
    // Tested before the channels are looked at: a run with unmeasured channels still carries its
    // list, yet must read as an error and not as a count of failures.
    if (r.outcome == Outcome::Error)
        return "ERROR: " + r.error;
    if (r.outcome == Outcome::Cancelled)
        return "ERROR: the run was cancelled";
    const std::vector<int> failed = FailedChannels(r);
    if (failed.empty()) {
        const int marginal = MarginalChannels(r);
        return marginal == 0 ? "PASS"
                             : "PASS, " + std::to_string(marginal) + " of " + std::to_string(r.channels.size()) +
                                   " marginal";
    }
    std::string list;
    for (const int n : failed)
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::string summary = "FAIL: ";
    if (r.noCard)
        summary += "no card answers at base " + BaseHex(r.settings) + " (every input reads 1); ";
    return summary + std::to_string(failed.size()) + " of " + std::to_string(r.channels.size()) +
           " channels failed: " + list;
}

// The record comes without a line break, so JSON gets one here and ends like the other reports.
// With no default case, a compiler can warn of a format left unhandled; a value outside the
// enumeration gives empty text.
std::string MakeReport(ReportFormat format, const Result& result, const RecordInfo& info)
{
    switch (format) {
    case ReportFormat::Text: return Text(result, info);
    case ReportFormat::Json: return MakeRecord(result, info) + "\n";
    case ReportFormat::Junit: return Junit(result, info);
    case ReportFormat::Tap: return Tap(result, info);
    }
    return {};
}

}  // namespace check
