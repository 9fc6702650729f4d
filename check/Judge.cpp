#include "Check.h"
#include "Text.h"

#include <algorithm>
#include <bit>

namespace check {
namespace {

// A run of samples with the same relay bytes: [first, last) of the timeline, from the
// first one's time to the time the next stretch began (or sampling ended).
struct Stretch {
    std::size_t first = 0, last = 0;
    std::uint64_t startUs = 0, endUs = 0;
    std::uint16_t relays = 0;
};

std::vector<Stretch> Stretches(const Timeline& timeline)
{
    std::vector<Stretch> stretches;
    const auto& s = timeline.samples;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i > 0 && s[i].relays == s[i - 1].relays)
            continue;
        if (!stretches.empty()) {
            stretches.back().last = i;
            stretches.back().endUs = s[i].us;
        }
        stretches.push_back({i, s.size(), s[i].us, std::max(timeline.endUs, s.back().us), s[i].relays});
    }
    return stretches;
}

bool Bit(std::uint16_t bits, int n) { return (bits >> n) & 1; }

// The shortest time from what sample from showed to the change sample to shows: a
// change lies somewhere after the sample before it began. A measurement the samples
// cannot pin down (the PC paused sampling) is thus given the benefit of the doubt;
// the driving measures such a channel again first.
std::uint64_t Shortest(const Sample& from, const Sample& to)
{
    return to.previousUs > from.us ? to.previousUs - from.us : 0;
}

// What one cycle of one channel showed.
struct Cycle {
    std::optional<std::uint64_t> operateUs, releaseUs, bounceUs;
    bool fellWhileOn = false, roseWhileOff = false, released = true;
    std::uint16_t raised = 0;  // other inputs that went from 0 to 1
    std::uint16_t seen = 0;    // other inputs that changed at all
    std::uint64_t spentUs = 0;
};

// Follows input e through stretch from the sample before it: when it first reaches
// level, the last change after that, and where it ends.
struct Edge {
    std::optional<std::size_t> reached;
    std::optional<std::size_t> lastChange;
    bool endLevel = false;
};

Edge FollowInput(const Timeline& timeline, const Stretch& stretch, int e, bool level)
{
    Edge edge;
    const auto& s = timeline.samples;
    for (std::size_t k = stretch.first; k < stretch.last; ++k) {
        const bool now = Bit(s[k].inputs, e);
        if (!edge.reached && now == level)
            edge.reached = k;
        else if (edge.reached && now != Bit(s[k - 1].inputs, e))
            edge.lastChange = k;
    }
    edge.endLevel = stretch.last > stretch.first && Bit(s[stretch.last - 1].inputs, e);
    return edge;
}

// Other inputs that changed in stretch, counting the change its first sample shows.
void CollectOthers(const Timeline& timeline, const Stretch& stretch, int e, std::uint16_t stuck, Cycle& cycle)
{
    const auto& s = timeline.samples;
    const auto others = static_cast<std::uint16_t>(~(1u << e));
    for (std::size_t k = std::max<std::size_t>(stretch.first, 1); k < stretch.last; ++k) {
        const auto changed = static_cast<std::uint16_t>((s[k].inputs ^ s[k - 1].inputs) & others);
        cycle.seen |= changed;
        cycle.raised |= changed & s[k].inputs & ~stuck;
    }
}

Cycle Measure(const Timeline& timeline, const Stretch& on, const Stretch* off, int e, std::uint16_t stuck)
{
    const auto& s = timeline.samples;
    Cycle cycle;
    CollectOthers(timeline, on, e, stuck, cycle);
    const Edge rise = FollowInput(timeline, on, e, true);
    if (rise.reached) {
        cycle.operateUs = Shortest(s[on.first], s[*rise.reached]);
        cycle.bounceUs = rise.lastChange ? Shortest(s[*rise.reached], s[*rise.lastChange]) : 0;
        cycle.fellWhileOn = !rise.endLevel;
    }
    cycle.spentUs = on.endUs - on.startUs;
    if (!off)
        return cycle;
    CollectOthers(timeline, *off, e, stuck, cycle);
    cycle.spentUs += off->endUs - off->startUs;
    if (!Bit(s[off->first - 1].inputs, e))
        return cycle;  // nothing to release: its input was not up when the relay went off
    const Edge fall = FollowInput(timeline, *off, e, false);
    cycle.released = fall.reached.has_value();
    if (fall.reached) {
        cycle.releaseUs = Shortest(s[off->first], s[*fall.reached]);
        const std::uint64_t bounce = fall.lastChange ? Shortest(s[*fall.reached], s[*fall.lastChange]) : 0;
        cycle.bounceUs = std::max(cycle.bounceUs.value_or(0), bounce);
        cycle.roseWhileOff = fall.endLevel;
    }
    return cycle;
}

std::string InputList(std::uint16_t inputs)
{
    std::vector<std::string> names;
    for (int i = 0; i < CHANNELS; ++i)
        if (Bit(inputs, i))
            names.push_back(std::to_string(i));
    std::string text = names.size() == 1 ? "input " : "inputs ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

struct CycleVerdict {
    Verdict verdict = Verdict::Ok;
    std::string reason;
    bool marginal = false;
};

CycleVerdict JudgeCycle(const Cycle& c, int n, int e, const Settings& settings)
{
    const std::uint64_t settleUs = std::uint64_t(settings.settleMs) * 1000;
    const std::uint64_t timeoutUs = std::uint64_t(settings.timeoutMs) * 1000;
    const std::uint64_t bounceUs = std::uint64_t(settings.bounceMs) * 1000;
    const std::string relay = "relay " + std::to_string(n);
    const std::string input = "input " + std::to_string(e);
    const std::string timeout = std::to_string(settings.timeoutMs) + " ms";

    if (!c.operateUs || *c.operateUs > timeoutUs) {
        if (c.raised)
            return {Verdict::Miswired, relay + " raised " + InputList(c.raised) + ", not " + input};
        return {Verdict::NoResponse, c.operateUs ? input + " rose only " + FormatMs(*c.operateUs) + " ms after " +
                                                       relay + " went on, past the " + timeout + " timeout"
                                                 : relay + " did not raise " + input + " within " + timeout};
    }
    if (c.raised)
        return {Verdict::Shorted, relay + " raised " + input + " and also " + InputList(c.raised)};
    if (!c.released || (c.releaseUs && *c.releaseUs > timeoutUs))
        return {Verdict::NoRelease, input + " did not fall within " + timeout + " after " + relay + " went off"};
    if (c.fellWhileOn)
        return {Verdict::Bouncy, input + " fell again while " + relay + " was on"};
    if (c.roseWhileOff)
        return {Verdict::Bouncy, input + " rose again after " + relay + " went off"};
    if (c.bounceUs && *c.bounceUs > bounceUs)
        return {Verdict::Bouncy, input + " changed again " + FormatMs(*c.bounceUs) + " ms after it switched (limit " +
                                     std::to_string(settings.bounceMs) + " ms)"};
    const std::string limit = " (settle limit " + std::to_string(settings.settleMs) + " ms)";
    if (*c.operateUs > settleUs)
        return {Verdict::Slow, relay + " took " + FormatMs(*c.operateUs) + " ms to raise " + input + limit};
    if (c.releaseUs && *c.releaseUs > settleUs)
        return {Verdict::Slow, input + " took " + FormatMs(*c.releaseUs) + " ms to fall after " + relay + " went off" + limit};
    // Past 80 % of the limit, in integers: time / limit > 4 / 5.
    const auto marginal = [&](std::optional<std::uint64_t> t) { return t && *t * 5 > settleUs * 4; };
    return {Verdict::Ok, "", marginal(c.operateUs) || marginal(c.releaseUs)};
}

TimeStats Stats(std::vector<std::uint64_t> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    const double median = values.size() % 2 ? double(values[mid]) : (double(values[mid - 1]) + double(values[mid])) / 2;
    return {double(values.front()), median, double(values.back())};
}

}  // namespace

bool NoCardAnswers(const Timeline& timeline)
{
    return !timeline.samples.empty() && timeline.samples.front().relays == 0 && timeline.samples.front().inputs == 0xFFFF;
}

std::vector<ChannelResult> Judge(const Timeline& timeline, const Settings& settings)
{
    if (!IsPermutation(settings.map))
        return {};
    const std::vector<Stretch> stretches = Stretches(timeline);
    // Inputs up with every relay off, before anything was switched on.
    const std::uint16_t stuck =
        !timeline.samples.empty() && timeline.samples.front().relays == 0 ? timeline.samples.front().inputs : 0;

    std::vector<ChannelResult> results;
    for (int n = 0; n < CHANNELS; ++n) {
        const int e = settings.map[n];
        ChannelResult result;
        result.channel = n;
        result.expectedInput = e;
        std::vector<std::uint64_t> operate, release, bounce;
        std::vector<CycleVerdict> verdicts;
        std::uint16_t seen = 0;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            if (stretches[i].relays != (1u << n))
                continue;
            const bool hasOff = i + 1 < stretches.size() && stretches[i + 1].relays == 0;
            const Cycle cycle = Measure(timeline, stretches[i], hasOff ? &stretches[i + 1] : nullptr, e, stuck);
            for (const auto& [value, into] : {std::pair{cycle.operateUs, &operate}, std::pair{cycle.releaseUs, &release},
                                              std::pair{cycle.bounceUs, &bounce}})
                if (value)
                    into->push_back(*value);
            seen |= cycle.seen;
            result.spentUs += cycle.spentUs;
            verdicts.push_back(JudgeCycle(cycle, n, e, settings));
        }
        result.operateUs = Stats(operate);
        result.releaseUs = Stats(release);
        result.bounceUs = Stats(bounce);
        for (int i = 0; i < CHANNELS; ++i)
            if (Bit(seen, i))
                result.inputsSeen.push_back(i);

        if (Bit(stuck, e)) {
            result.verdict = Verdict::StuckAt1;
            result.reason = "input " + std::to_string(e) + " reads 1 with every relay off";
        } else if (verdicts.empty()) {
            result.verdict = Verdict::NoResponse;
            result.reason = "relay " + std::to_string(n) + " was never switched on";
        } else {
            const auto worst = std::min_element(verdicts.begin(), verdicts.end(),
                                                [](const auto& a, const auto& b) { return a.verdict < b.verdict; });
            result.verdict = worst->verdict;
            result.reason = worst->reason;
            const auto count = std::count_if(verdicts.begin(), verdicts.end(),
                                             [&](const auto& v) { return v.verdict == worst->verdict; });
            if (worst->verdict != Verdict::Ok && verdicts.size() > 1)
                result.reason += " (in " + std::to_string(count) + " of " + std::to_string(verdicts.size()) + " cycles)";
            result.marginal = worst->verdict == Verdict::Ok &&
                              std::any_of(verdicts.begin(), verdicts.end(), [](const auto& v) { return v.marginal; });
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace check
