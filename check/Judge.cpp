#include "Check.h"
#include "Text.h"

#include <algorithm>
#include <bit>

namespace check {
namespace {

bool Bit(std::uint16_t bits, int n) { return (bits >> n) & 1; }

std::uint64_t Less(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A time known only to lie in [lo, hi].
struct Span {
    std::uint64_t lo = 0, hi = 0;
    bool Tight() const { return hi - lo <= GAP_US; }
};

// From the change samples[from] shows to the one samples[to] shows: each lies in its
// sample's (previousUs, us].
Span Between(const std::vector<Sample>& s, std::size_t from, std::size_t to)
{
    return {Less(s[to].previousUs, s[from].us), Less(s[to].us, s[from].previousUs)};
}

std::uint64_t Width(const Sample& sample) { return Less(sample.us, sample.previousUs); }

// Whether a time is past a limit: no, maybe (the limit lies inside its interval), yes.
enum class Past { No, Maybe, Yes };

// Past limit * numerator / denominator, in integers.
Past PastLimit(const Span& t, std::uint64_t limit, std::uint64_t numerator = 1, std::uint64_t denominator = 1)
{
    if (t.lo * denominator > limit * numerator)
        return Past::Yes;
    return t.hi * denominator > limit * numerator ? Past::Maybe : Past::No;
}

// The samples [first, last) of the timeline with the same relay bytes, from a write.
struct Stretch {
    std::size_t first = 0, last = 0;
};

Stretch StretchAt(const std::vector<Sample>& s, std::size_t first)
{
    std::size_t last = first + 1;
    while (last < s.size() && s[last].relays == s[first].relays)
        ++last;
    return {first, last};
}

// The inputs at rest: as the last sample before the first relay went on read them.
std::uint16_t Rest(const std::vector<Sample>& s)
{
    if (s.empty())
        return 0;
    std::size_t k = 0;
    while (k + 1 < s.size() && s[k + 1].relays == 0)
        ++k;
    return s[k].inputs;
}

// Follows input e through [from, last) of a stretch, from the sample that first showed
// it at its new level: the last change after that, where it ends, the widest gap in
// the window a hidden change would matter in, and the bounce.
struct Edge {
    std::size_t first = 0;
    std::optional<std::size_t> lastChange;
    bool endLevel = false;
    std::uint64_t gapUs = 0;
    Span bounce;
};

Edge Follow(const std::vector<Sample>& s, std::size_t first, std::size_t last, int e, std::uint64_t bounceUs,
            std::uint64_t earliestUs)
{
    Edge edge;
    edge.first = first;
    for (std::size_t k = first + 1; k < last; ++k)
        if (Bit(s[k].inputs, e) != Bit(s[k - 1].inputs, e))
            edge.lastChange = k;
    edge.endLevel = Bit(s[last - 1].inputs, e);
    edge.bounce = edge.lastChange ? Between(s, first, *edge.lastChange) : Span{};
    // Where the edge's first change is known only to lie in a gap (before the sample
    // that shows it, or in that sample's own interval), a chatter may have come and
    // gone unseen in it: the bounce may be as long as from the gap to the last change.
    if (Less(s[first].us, earliestUs) > GAP_US)
        edge.bounce.hi = std::max(edge.bounce.hi, Less(s[edge.lastChange.value_or(first)].us, earliestUs));
    // A change that came and went unseen in a gap after the last one seen would make
    // the bounce longer: the window up to the bounce limit past the last change counts.
    // Only the part of a gap inside the window counts: the pause of the next step may
    // begin just before its end.
    const std::uint64_t until = s[edge.lastChange.value_or(first)].us + bounceUs;
    for (std::size_t k = first + 1; k < last && s[k].previousUs < until; ++k)
        edge.gapUs = std::max(edge.gapUs, Less(std::min(s[k].us, until), s[k].previousUs));
    return edge;
}

// What one cycle of one channel showed and what it proves.
struct CycleVerdict {
    Verdict verdict = Verdict::Ok;
    std::string reason;
    bool marginal = false;
    bool tight = true;  // every time it measured is known within GAP_US
    std::optional<std::uint64_t> operateUs, releaseUs, bounceUs;
    std::uint16_t seen = 0;
    std::uint64_t spentUs = 0;
};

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

std::string Across(std::string_view what, const Span& t, std::string_view limit)
{
    return std::string(what) + " lies between " + FormatMs(double(t.lo)) + " and " + FormatMs(double(t.hi)) +
           " ms, across the " + std::string(limit);
}

// When the edge first seen at samples[seen] after the write at samples[from] may have
// begun at the earliest: a change can come and go unseen in a gap before it.
std::uint64_t EarliestChange(const std::vector<Sample>& s, std::size_t from, std::size_t seen)
{
    for (std::size_t k = from + 1; k < seen; ++k)
        if (Width(s[k]) > GAP_US)
            return s[k].previousUs;
    return s[seen].previousUs;
}

// From the write at samples[from] to the edge first seen at samples[seen].
Span EdgeTime(const std::vector<Sample>& s, std::size_t from, std::size_t seen)
{
    return {Less(EarliestChange(s, from, seen), s[from].us), Less(s[seen].us, s[from].previousUs)};
}

// The inputs that had not come to rest when the write at samples[on] began: off their
// rest level, or changed (or not watched) within the bounce limit before it.
std::uint16_t Unsettled(const std::vector<Sample>& s, std::size_t on, std::uint16_t rest, std::uint64_t bounceUs)
{
    if (on == 0)
        return 0;
    std::uint16_t unsettled = static_cast<std::uint16_t>(s[on - 1].inputs ^ rest);
    const std::uint64_t lookedUs = s[on - 1].us;
    const std::uint64_t fromUs = Less(lookedUs, bounceUs);
    for (std::size_t k = on - 1; k >= 1 && s[k].us > fromUs && bounceUs > 0; --k) {
        unsettled |= static_cast<std::uint16_t>(s[k].inputs ^ s[k - 1].inputs);
        if (Less(s[k].us, std::max(s[k].previousUs, fromUs)) > GAP_US)
            unsettled = 0xFFFF;
    }
    return unsettled;
}

CycleVerdict JudgeCycle(const Timeline& timeline, std::size_t on, int n, int e, std::uint16_t rest,
                        const Settings& settings)
{
    const auto& s = timeline.samples;
    const std::uint64_t settleUs = std::uint64_t(settings.settleMs) * 1000;
    const std::uint64_t timeoutUs = std::uint64_t(settings.timeoutMs) * 1000;
    const std::uint64_t bounceUs = std::uint64_t(settings.bounceMs) * 1000;
    const std::string relay = "relay " + std::to_string(n);
    const std::string input = "input " + std::to_string(e);
    const std::string timeout = std::to_string(settings.timeoutMs) + " ms";
    const std::string settle = std::to_string(settings.settleMs) + " ms settle limit";
    const std::string limit = "settle limit " + std::to_string(settings.settleMs) + " ms";

    CycleVerdict c;
    const Stretch onStretch = StretchAt(s, on);
    const bool hasOff = onStretch.last < s.size() && s[onStretch.last].relays == 0;
    const Stretch offStretch = hasOff ? StretchAt(s, onStretch.last) : Stretch{onStretch.last, onStretch.last};
    const std::uint64_t endUs = offStretch.last < s.size() ? s[offStretch.last].previousUs : timeline.endUs;
    c.spentUs = Less(endUs, s[on].previousUs);

    const auto unmeasured = [&](std::string why) {
        c.verdict = Verdict::Unmeasured;
        c.reason = std::move(why);
        return c;
    };
    const auto verdict = [&](Verdict v, std::string why) {
        c.verdict = v;
        c.reason = std::move(why);
        return c;
    };

    // What an input not yet at rest does is not this relay's doing.
    const std::uint16_t unsettled = Unsettled(s, on, rest, bounceUs);
    const std::uint16_t others = static_cast<std::uint16_t>(~(1u << e) & ~unsettled);
    std::uint16_t raised = 0;
    for (std::size_t k = on + 1; k < offStretch.last; ++k) {
        const auto changed = static_cast<std::uint16_t>((s[k].inputs ^ s[k - 1].inputs) & others);
        c.seen |= changed;
        raised |= changed & s[k].inputs & ~rest;
    }
    if (Bit(unsettled, e))
        return unmeasured(input + " had not come to rest when " + relay + " switched on");

    // The rise, and how long the input moved after it.
    std::optional<std::size_t> rise;
    for (std::size_t k = on + 1; k < onStretch.last && !rise; ++k)
        if (Bit(s[k].inputs, e))
            rise = k;
    const Sample& lastOn = s[onStretch.last - 1];
    Past lateRise = Past::Yes;  // no rise before the timeout passed
    Span operate;
    if (rise) {
        operate = EdgeTime(s, on, *rise);
        lateRise = PastLimit(operate, timeoutUs);
        c.tight = c.tight && operate.Tight();
        if (operate.Tight())
            c.operateUs = operate.lo;
    } else if (Less(lastOn.previousUs, s[on].us) < timeoutUs) {
        return unmeasured("the samples of " + input + " stopped before the " + timeout + " timeout");
    }
    if (lateRise == Past::Maybe)
        return unmeasured(Across(input + "'s rise", operate, timeout + " timeout"));
    if (lateRise == Past::Yes) {
        if (raised)
            return verdict(Verdict::Miswired, relay + " raised " + InputList(raised) + ", not " + input);
        return verdict(Verdict::NoResponse, rise ? input + " rose only " + FormatMs(double(operate.lo)) + " ms after " +
                                                       relay + " went on, past the " + timeout + " timeout"
                                                 : relay + " did not raise " + input + " within " + timeout);
    }
    if (raised)
        return verdict(Verdict::Shorted, relay + " raised " + input + " and also " + InputList(raised));

    const Edge up = Follow(s, *rise, onStretch.last, e, bounceUs, EarliestChange(s, on, *rise));
    std::optional<Edge> down;
    Span release;
    Past lateFall = Past::No;
    if (up.endLevel && hasOff) {
        std::optional<std::size_t> fall;
        for (std::size_t k = offStretch.first + 1; k < offStretch.last && !fall; ++k)
            if (!Bit(s[k].inputs, e))
                fall = k;
        if (fall) {
            release = EdgeTime(s, offStretch.first, *fall);
            lateFall = PastLimit(release, timeoutUs);
            c.tight = c.tight && release.Tight();
            if (release.Tight())
                c.releaseUs = release.lo;
            down = Follow(s, *fall, offStretch.last, e, bounceUs, EarliestChange(s, offStretch.first, *fall));
        } else if (Less(s[offStretch.last - 1].previousUs, s[offStretch.first].us) >= timeoutUs) {
            lateFall = Past::Yes;
        } else {
            return unmeasured("the samples of " + input + " stopped before the " + timeout + " timeout");
        }
    }
    if (lateFall == Past::Maybe)
        return unmeasured(Across(input + "'s fall", release, timeout + " timeout"));
    if (lateFall == Past::Yes)
        return verdict(Verdict::NoRelease, input + " did not fall within " + timeout + " after " + relay + " went off");
    if (!up.endLevel)
        return verdict(Verdict::Bouncy, input + " fell again while " + relay + " was on");
    if (down && down->endLevel)
        return verdict(Verdict::Bouncy, input + " rose again after " + relay + " went off");

    // The longer bounce of the two edges; a gap in its window leaves it open.
    Span bounce = up.bounce;
    std::uint64_t gapUs = up.gapUs;
    if (down) {
        bounce = {std::max(bounce.lo, down->bounce.lo), std::max(bounce.hi, down->bounce.hi)};
        gapUs = std::max(gapUs, down->gapUs);
    }
    const Past bouncy = PastLimit(bounce, bounceUs);
    c.tight = c.tight && bounce.Tight() && gapUs <= GAP_US;
    if (bounce.Tight() && gapUs <= GAP_US)
        c.bounceUs = bounce.lo;
    if (bouncy == Past::Maybe)
        return unmeasured(Across("the bounce", bounce, std::to_string(settings.bounceMs) + " ms bounce limit"));
    if (bouncy == Past::No && gapUs > GAP_US)
        return unmeasured(input + " went unwatched for " + FormatMs(double(gapUs)) +
                          " ms after it switched, long enough to hide a bounce");
    if (bouncy == Past::Yes)
        return verdict(Verdict::Bouncy, input + " changed again " + FormatMs(double(bounce.lo)) +
                                            " ms after it switched (limit " + std::to_string(settings.bounceMs) + " ms)");

    const Past slowOperate = PastLimit(operate, settleUs);
    if (slowOperate == Past::Maybe)
        return unmeasured(Across("operate", operate, settle));
    if (slowOperate == Past::Yes)
        return verdict(Verdict::Slow, relay + " took " + FormatMs(double(operate.lo)) + " ms to raise " + input + " (" +
                                          limit + ")");
    const Past slowRelease = down ? PastLimit(release, settleUs) : Past::No;
    if (slowRelease == Past::Maybe)
        return unmeasured(Across("release", release, settle));
    if (slowRelease == Past::Yes)
        return verdict(Verdict::Slow, input + " took " + FormatMs(double(release.lo)) + " ms to fall after " + relay +
                                          " went off (" + limit + ")");
    // Past 80 % of the limit; where the interval holds the 80 % mark, marked as well.
    const auto marginal = [&](const Span& t) { return PastLimit(t, settleUs, 4, 5) != Past::No; };
    c.marginal = marginal(operate) || (down && marginal(release));
    return c;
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

// The widest gap in the samples of the try whose write is samples[on], up to the next
// relay-on write.
std::uint64_t WidestGap(const std::vector<Sample>& s, std::size_t on)
{
    std::uint64_t widest = 0;
    for (std::size_t k = on + 1; k < s.size(); ++k) {
        if (s[k].relays != s[k - 1].relays && s[k].relays != 0)
            break;
        widest = std::max(widest, Width(s[k]));
    }
    return widest;
}

// Why the tries of an unmeasured cycle failed, in words a person can act on.
std::string Tries(const std::vector<std::uint64_t>& gaps)
{
    std::vector<std::uint64_t> paused;
    for (const std::uint64_t gap : gaps)
        if (gap > GAP_US)
            paused.push_back(gap);
    const std::string tries = std::to_string(gaps.size()) + " tries";
    if (paused.empty())
        return gaps.size() == 1 ? "in its one try" : "the same at each of " + tries;
    const auto [low, high] = std::minmax_element(paused.begin(), paused.end());
    const std::string how = FormatMs(double(*low)) == FormatMs(double(*high))
                                ? FormatMs(double(*low)) + " ms"
                                : FormatMs(double(*low)) + " to " + FormatMs(double(*high)) + " ms";
    if (gaps.size() == 1)
        return "the PC paused for " + how + " in its one try";
    return "the PC paused for " + how + (paused.size() == gaps.size() ? " at each of " + tries
                                                                       : " at " + std::to_string(paused.size()) +
                                                                             " of " + tries);
}

}  // namespace

bool NoCardAnswers(const Timeline& timeline)
{
    return !timeline.samples.empty() && timeline.samples.front().relays == 0 && timeline.samples.front().inputs == 0xFFFF;
}

bool CycleStands(const Timeline& timeline, std::size_t on, const Settings& settings)
{
    const auto& s = timeline.samples;
    if (on >= s.size() || std::popcount(s[on].relays) != 1)
        return false;
    const int n = std::countr_zero(s[on].relays);
    const std::uint16_t rest = Rest(s);
    if (Bit(rest, settings.map[n]))
        return true;  // stuck at 1: the rest says it all
    const CycleVerdict c = JudgeCycle(timeline, on, n, settings.map[n], rest, settings);
    return c.verdict != Verdict::Unmeasured && c.tight;
}

std::vector<ChannelResult> Judge(const Timeline& timeline, const Settings& settings)
{
    if (!IsPermutation(settings.map))
        return {};
    const auto& s = timeline.samples;
    const std::uint16_t rest = Rest(s);

    // Each channel's relay-on writes, in order, and which of them were tried again.
    std::array<std::vector<std::size_t>, CHANNELS> writes;
    for (std::size_t k = 1; k < s.size(); ++k)
        if (s[k].relays != s[k - 1].relays && std::popcount(s[k].relays) == 1)
            writes[std::countr_zero(s[k].relays)].push_back(k);
    // The driving adds them in order.
    const auto retried = [&](std::size_t k) {
        return std::binary_search(timeline.retried.begin(), timeline.retried.end(), k);
    };

    std::vector<ChannelResult> results;
    for (int n = 0; n < CHANNELS; ++n) {
        const int e = settings.map[n];
        ChannelResult result;
        result.channel = n;
        result.expectedInput = e;
        std::vector<std::uint64_t> operate, release, bounce;
        std::vector<CycleVerdict> verdicts;
        std::vector<std::uint64_t> gaps;  // of the tries of the cycle being followed
        std::uint16_t seen = 0;
        for (const std::size_t on : writes[n]) {
            gaps.push_back(WidestGap(s, on));
            CycleVerdict cycle = JudgeCycle(timeline, on, n, e, rest, settings);
            result.spentUs += cycle.spentUs;
            if (retried(on))
                continue;
            if (cycle.verdict == Verdict::Unmeasured)
                cycle.reason += "; " + Tries(gaps);
            gaps.clear();
            for (const auto& [value, into] : {std::pair{cycle.operateUs, &operate}, std::pair{cycle.releaseUs, &release},
                                              std::pair{cycle.bounceUs, &bounce}})
                if (value)
                    into->push_back(*value);
            seen |= cycle.seen;
            verdicts.push_back(std::move(cycle));
        }
        result.operateUs = Stats(operate);
        result.releaseUs = Stats(release);
        result.bounceUs = Stats(bounce);
        for (int i = 0; i < CHANNELS; ++i)
            if (Bit(seen, i) && i != e)
                result.inputsSeen.push_back(i);

        if (Bit(rest, e)) {
            result = ChannelResult{n, e, Verdict::StuckAt1, false, "input " + std::to_string(e) + " reads 1 with every relay off",
                                   {}, {}, {}, result.inputsSeen, result.spentUs};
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
