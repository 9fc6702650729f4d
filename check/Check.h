#pragma once
// The bench check of a KL-NOVR-16: drives each relay alone, watches every input, and
// gives each channel one verdict with its measured times. The driving runs on a port
// driver and a clock it is given and never ends the process; the judging is pure
// (a timeline in, verdicts out); the record is the JSON a history stores.

#include "CheckVersion.h"
#include "PortDriver.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// Relays, inputs and channels of a card.
inline constexpr int CHANNELS = 16;

// Card registers, relative to the base port.
inline constexpr std::int32_t RELAY_LOW = 0;
inline constexpr std::int32_t INPUT_LOW = 1;
inline constexpr std::int32_t RELAY_HIGH = 4;
inline constexpr std::int32_t INPUT_HIGH = 5;

// Listed from worst to best: a channel's verdict over several cycles is the lowest.
// Unmeasured (the samples could not decide, even measured again) comes after every
// fault a cycle proved and before ok: a proven fault is what to repair, and a channel
// that might be good is not a pass.
enum class Verdict { StuckAt1, NoResponse, Miswired, Shorted, NoRelease, Bouncy, Slow, Unmeasured, Ok };

// The verdict's name in every report: "stuck-at-1", "no-response", ..., "unmeasured", "ok".
std::string_view VerdictName(Verdict verdict);
// The verdict of a name VerdictName gives; none for any other text.
std::optional<Verdict> VerdictFromName(std::string_view name);

// wiring[n] is the input relay n is expected to raise.
using Wiring = std::array<int, CHANNELS>;
// Relay n raises input n.
Wiring IdentityWiring();
// Whether every input appears exactly once.
bool IsPermutation(const Wiring& wiring);
// "relay:input" pairs separated by commas, blanks or line breaks, "#" to the end of a
// line a comment; every relay once and every input once. Sets error and gives none
// when the text is not such a list.
std::optional<Wiring> ParseWiring(std::string_view text, std::string& error);

// How the check is made; the defaults are the program's.
struct Settings {
    std::uint16_t base = 0x300;
    int cycles = 1;       // passes over the 16 channels
    int settleMs = 10;    // operate or release slower than this is "slow"
    int timeoutMs = 50;   // how long a rise or a fall is waited for, and the inputs to come to rest
    int bounceMs = 1;     // an input changing again later than this after its first change is "bouncy";
                          // an input unchanged this long has come to rest
    int holdMs = 5;       // how long a relay is kept on after the rise, and off after the fall, at least
    Wiring map = IdentityWiring();
};

// The lowest base: ports 0..FF are the PC's own (DMA, timer, keyboard).
inline constexpr std::uint16_t LOWEST_BASE = 0x100;

// Says in words what is wrong with settings (a count or time out of range, a map
// that is not a permutation, a base below LOWEST_BASE or whose registers leave the
// port space, a settle limit or bounce limit above the timeout); "" if none.
std::string ValidateSettings(const Settings& settings);

// One sample of the card: the relay bytes as written and the input bytes as read.
// A change it shows (against the sample taken just before it) happened in
// (previousUs, us]. A sample that shows a relay write has the write in that interval
// and the inputs as last read.
struct Sample {
    std::uint64_t us = 0;          // when the inputs had been read (or the write was done)
    std::uint64_t previousUs = 0;  // when the sample before it began (or the write began)
    std::uint16_t relays = 0;      // relay 15 .. relay 0
    std::uint16_t inputs = 0;      // input 15 .. input 0
    bool operator==(const Sample&) const = default;
};

// A gap wider than this between two samples may hide a change that comes and goes;
// the check's resolution.
inline constexpr std::uint64_t GAP_US = 200;

// What the samples of a run showed: the first sample, each relay write, each sample
// whose input bytes differ from the one before, each sample after a gap wider than
// GAP_US, the last sample before each write and the last of all. retried holds the
// index of each relay-on write whose measurement was made again: those cycles are
// left out of the verdicts. endUs is when sampling stopped.
struct Timeline {
    std::vector<Sample> samples;
    std::vector<std::size_t> retried;
    std::uint64_t endUs = 0;
};

// Minimum, median and maximum over the cycles in which something was measured, in
// microseconds; all empty when nothing was. Each time is the shortest the samples
// prove, from intervals no wider than GAP_US: a cycle whose samples left a wider
// interval has no time.
struct TimeStats {
    std::optional<double> min, median, max;
    bool operator==(const TimeStats&) const = default;
};

struct ChannelResult {
    int channel = 0;
    int expectedInput = 0;
    Verdict verdict = Verdict::Ok;
    bool marginal = false;      // ok, but operate or release passed 80 % of the settle limit
    std::string reason;         // what a person can act on; "" for ok
    TimeStats operateUs;        // relay on to the first rise of its input
    TimeStats releaseUs;        // relay off to the first fall
    TimeStats bounceUs;         // first change to the last one after it, rise or fall
    std::vector<int> inputsSeen;  // other inputs that changed while the relay was on or releasing
    std::uint64_t spentUs = 0;  // time spent on this channel over all cycles, tries made again included
};

// Judges a timeline against the settings' wiring and limits: one result per channel,
// channel 0 first (none if the map is not a permutation). A channel is measured in
// each stretch where its relay alone is on, and in the all-off stretch after it; its
// verdict is its worst over those cycles. Each time is known only to lie in an
// interval the samples give; a limit inside that interval leaves the cycle
// unmeasured. An input that was not at rest when a relay switched on is not held
// against that relay.
std::vector<ChannelResult> Judge(const Timeline& timeline, const Settings& settings);

// Whether the cycle whose relay-on write is timeline.samples[on] was measured well
// enough to stand: its verdict decided and its times known within GAP_US.
bool CycleStands(const Timeline& timeline, std::size_t on, const Settings& settings);

// Whether the first sample shows no card at all: every input reads 1, as an empty bus does.
bool NoCardAnswers(const Timeline& timeline);

enum class Outcome { Pass, Fail, Error, Cancelled };
// "pass", "fail", "error", "cancelled".
std::string_view OutcomeName(Outcome outcome);

struct Result {
    Settings settings;         // what the run was made with
    Outcome outcome = Outcome::Error;
    std::string error;         // why the run could not be made (or not wholly measured), for Error; else ""
    bool noCard = false;       // no card answers at the base (every channel stuck-at-1)
    std::vector<ChannelResult> channels;  // empty for Cancelled, and for an Error before any verdict
    Timeline timeline;
    std::uint64_t durationUs = 0;
    int repeatedSteps = 0;     // channel measurements made again (a pause, or a limit within an interval)
    bool realTime = false;     // the sampling ran at a real-time priority
};

// The failed channels' numbers, in order: every channel that is not ok, the
// unmeasured ones included.
std::vector<int> FailedChannels(const Result& result);
// The unmeasured channels' numbers, in order.
std::vector<int> UnmeasuredChannels(const Result& result);
// The number of ok channels marked marginal.
int MarginalChannels(const Result& result);

// Microseconds of a monotonic clock.
using Clock = std::function<std::uint64_t()>;

struct RunOptions {
    // Called with each sample the timeline gains, as it is taken (the live lamps of a
    // window); a measurement made again was reported too. Called on Run's thread.
    std::function<void(const Sample&)> onSample;
    // Called as each channel starts: cycle 1..cycles, channel 0..15.
    std::function<void(int cycle, int channel)> onChannel;
    // Set from any thread to stop the run soon; the result is then Cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Locks the process's memory and gives the sampling thread SCHED_FIFO for the run
    // where Linux allows it (RLIMIT_MEMLOCK; RLIMIT_RTPRIO above 0 or CAP_SYS_NICE, with
    // RLIMIT_RTTIME unlimited); without, the run goes on at the priority it has.
    bool realTime = true;
};

// Runs the whole check: reads the system port (an unreachable one is an Error with no
// port written), switches every relay off and waits for the inputs to come to rest,
// then for each cycle and channel: waits until every input is at rest and unchanged
// for the bounce limit (at most the timeout), switches its relay on alone, samples
// until its input rises or the timeout passes and on until the hold has passed and
// every input has been steady for the bounce limit, switches it off and does the same
// for the fall, until every input is back at rest. A cycle that does not stand (see
// CycleStands) is measured again, up to ATTEMPTS tries in all; the last try counts.
// Any unmeasured channel makes the run an Error, with the channels' verdicts and
// why. A read giving the driver's 0xAA55 ends the run as an Error. Every relay is off
// when it returns, on every path; it never throws for the card's sake and never ends
// the process. Settings that do not pass ValidateSettings are an Error before any
// port access.
inline constexpr int ATTEMPTS = 5;
Result Run(driver::PortDriver& port, const Clock& clock, const Settings& settings, const RunOptions& options = {});

// A moment as ISO 8601 UTC with milliseconds, e.g. "2026-12-22T09:30:00.123Z".
std::string FormatUtc(std::chrono::system_clock::time_point when);

// What the record says besides the result.
struct RecordInfo {
    std::string toolVersion;
    std::string runId;    // a random UUID, made for each run
    std::string serial;   // "" if none
    std::string host;
    std::string started;  // ISO 8601 UTC, e.g. "2026-12-22T09:30:00.123Z"
};

// The JSON record of a finished run (schema 1, see record.schema.json): one object,
// no line break at the end. A cancelled run is recorded as an error with no channels.
std::string MakeRecord(const Result& result, const RecordInfo& info);

// A random UUID version 4 in its usual text form.
std::string MakeRunId();

}  // namespace check
