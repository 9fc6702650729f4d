/*
 * Renders a run's result as one JSON object, and makes the UTC timestamps and random ids that such
 * a record can carry. The object is built by plain concatenation: small helpers each return a
 * complete JSON value, and the record joins them with its keys, so most braces and commas sit in
 * the literals. The record itself reads no clock and draws no id; the start time and run id come
 * ready-made in info, so the same input gives the same text.
 */
#include "Check.h"
#include "Text.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <sys/random.h>

namespace check {
namespace {

std::string Quoted(std::string_view text) { return "\"" + EscapeJson(text) + "\""; }

// An unset time becomes null rather than 0, so a reader can tell "not measured" from "took no
// time".
std::string Optional(const std::optional<double>& value) { return value ? FormatNumber(*value) : "null"; }

std::string Times(const TimeStats& stats)
{
    return "{\"min\":" + Optional(stats.min) + ",\"median\":" + Optional(stats.median) + ",\"max\":" + Optional(stats.max) +
           "}";
}

template <class Range, class Each>
std::string Array(const Range& range, Each each)
{
    std::string out = "[";
    // The opening bracket alone is size 1, so a longer text means an item is already there and a
    // comma is due: 1 and 2 grow as [ then [1 then [1,2. Each must therefore return non-empty
    // text. An empty range gives [].
    for (const auto& item : range)
        out += (out.size() > 1 ? "," : "") + each(item);
    return out + "]";
}

std::string Channel(const ChannelResult& c)
{
    return "{\"channel\":" + std::to_string(c.channel) + ",\"expected_input\":" + std::to_string(c.expectedInput) +
           ",\"verdict\":" + Quoted(VerdictName(c.verdict)) + ",\"marginal\":" + (c.marginal ? "true" : "false") +
           ",\"reason\":" + Quoted(c.reason) + ",\"operate_us\":" + Times(c.operateUs) +
           ",\"release_us\":" + Times(c.releaseUs) + ",\"bounce_us\":" + Times(c.bounceUs) +
           ",\"inputs_seen\":" + Array(c.inputsSeen, [](int i) { return std::to_string(i); }) + "}";
}

}  // namespace

std::string FormatUtc(std::chrono::system_clock::time_point when)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Division truncates toward zero, so a time before 1970 needs one second less: -1 ms gives
    // second -1 and, below, 999 ms, which prints as 1969-12-31T23:59:59.999Z.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((ms % 1000 + 1000) % 1000));
    return buffer;
}

std::string MakeRunId()
{
    unsigned char bytes[16];
    // A short or failed read discards what came and refills all 16 bytes from random_device, one
    // call for each byte.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    return text;
}

std::string MakeRecord(const Result& result, const RecordInfo& info)
{
    const Settings& s = result.settings;
    // The record knows three outcomes; a cancelled run is one that could not be made.
    // A run with an unmeasured channel is an error that keeps its verdicts.
    const bool error = result.outcome == Outcome::Error || result.outcome == Outcome::Cancelled;
    const bool channels = result.outcome != Outcome::Cancelled && !result.channels.empty();
    // Run leaves the error text of a cancelled result empty, so the record supplies its own words.
    const std::string why = result.outcome == Outcome::Cancelled ? "the run was cancelled" : result.error;
    return "{\"schema\":1,\"tool\":\"novr16-check\",\"tool_version\":" + Quoted(info.toolVersion) +
           ",\"run_id\":" + Quoted(info.runId) + ",\"serial\":" + Quoted(info.serial) + ",\"host\":" + Quoted(info.host) +
           ",\"started\":" + Quoted(info.started) + ",\"duration_s\":" + FormatNumber(double(result.durationUs) / 1e6) +
           ",\"base\":\"" + HexDigits(s.base) + "\",\"settings\":{\"cycles\":" + std::to_string(s.cycles) +
           ",\"settle_ms\":" + std::to_string(s.settleMs) + ",\"timeout_ms\":" + std::to_string(s.timeoutMs) +
           ",\"bounce_ms\":" + std::to_string(s.bounceMs) + ",\"hold_ms\":" + std::to_string(s.holdMs) +
           ",\"map\":" + Array(s.map, [](int i) { return std::to_string(i); }) + "},\"outcome\":" +
           Quoted(OutcomeName(error ? Outcome::Error : result.outcome)) + ",\"error\":" + (error ? Quoted(why) : "null") +
           ",\"repeated_measurements\":" + std::to_string(result.repeatedSteps) +
           ",\"channels\":" + (channels ? Array(result.channels, Channel) : "[]") + "}";
}

}  // namespace check
