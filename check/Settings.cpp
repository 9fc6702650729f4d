/*
 * Turns verdicts, outcomes and relay wirings into text or back, checks settings, and picks
 * channels out of a result by verdict. The name tables are indexed by the numeric value of an
 * enumerator, so their order is part of the contract. Wiring text is cut into pairs at blanks, and
 * each pair must pass the number, range and duplicate tests before it is stored. ValidateSettings
 * applies the same one-to-one rule to a finished map through IsPermutation. Nothing here keeps
 * state between calls.
 */
#include "Check.h"
#include "Text.h"

#include <algorithm>
#include <charconv>

namespace check {
namespace {

// Names in one place, in the order of the enumeration.
constexpr std::array<std::string_view, 9> VERDICT_NAMES = {
    "stuck-at-1", "no-response", "miswired", "shorted", "no-release", "bouncy", "slow", "unmeasured", "ok"};

// Indexed by the value of Outcome, so an entry must move whenever its enumerator does.
constexpr std::array<std::string_view, 4> OUTCOME_NAMES = {"pass", "fail", "error", "cancelled"};

bool ParseInt(std::string_view text, int& value)
{
    // from_chars takes neither leading blanks nor a plus sign, and reports overflow in ec.
    // Comparing end with the end of the text rejects a partly read number: "12x" stores 12 in
    // value but returns false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

// The comma counts as a blank, so "0:1,1:0" splits into two pairs.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// LF, CR LF and a lone CR each end a line.
bool EndsLine(char c) { return c == '\n' || c == '\r'; }

}  // namespace

// at() throws std::out_of_range for a value beyond the table.
std::string_view VerdictName(Verdict verdict) { return VERDICT_NAMES.at(static_cast<std::size_t>(verdict)); }

std::optional<Verdict> VerdictFromName(std::string_view name)
{
    // The match is exact and case-sensitive, and the index found is the enumerator's value.
    for (std::size_t i = 0; i < VERDICT_NAMES.size(); ++i)
        if (VERDICT_NAMES[i] == name)
            return static_cast<Verdict>(i);
    return std::nullopt;
}

std::string_view OutcomeName(Outcome outcome) { return OUTCOME_NAMES.at(static_cast<std::size_t>(outcome)); }

Wiring IdentityWiring()
{
    Wiring wiring{};
    for (int n = 0; n < CHANNELS; ++n)
        wiring[n] = n;
    return wiring;
}

bool IsPermutation(const Wiring& wiring)
{
    unsigned seen = 0;
    for (const int input : wiring) {
        // The range test comes first because shifting by a negative or too large count is
        // undefined.
        if (input < 0 || input >= CHANNELS || (seen >> input & 1))
            return false;
        seen |= 1u << input;
    }
    return true;
}

// Pairs may come in any order, and error is written only on failure.
std::optional<Wiring> ParseWiring(std::string_view text, std::string& error)
{
    Wiring wiring{};
    unsigned relays = 0, inputs = 0;
    int line = 1;
    std::size_t i = 0;
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    while (i < text.size()) {
        const char c = text[i];
        // In CR LF only the LF counts, so the pair of characters advances the line number once.
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++line;
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        // Stops on the line end without consuming it, so the next turn of the outer loop counts
        // that line.
        if (c == '#') {
            while (i < text.size() && !EndsLine(text[i]))
                ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsBlank(text[end]) && text[end] != '#')
            ++end;
        const std::string_view pair = text.substr(i, end - i);
        i = end;
        const auto colon = pair.find(':');
        int relay = -1, input = -1;
        // The colon test must come first: npos + 1 wraps to 0, and the whole text would be read as
        // the input. A second colon, as in "1:2:3", fails because "2:3" is no integer.
        if (colon == std::string_view::npos || !ParseInt(pair.substr(0, colon), relay) ||
            !ParseInt(pair.substr(colon + 1), input) || relay < 0 || relay >= CHANNELS || input < 0 ||
            input >= CHANNELS)
            return fail(QuoteLine(pair) + " is not RELAY:INPUT with both 0..15");
        if (relays >> relay & 1)
            return fail("relay " + std::to_string(relay) + " is given twice");
        if (inputs >> input & 1)
            return fail("input " + std::to_string(input) + " is given twice");
        relays |= 1u << relay;
        inputs |= 1u << input;
        wiring[relay] = input;
    }
    // Inputs need no such test, since each accepted relay brought an input not used before. With
    // relays at 0xFFF7 the loop stops at 3, the lowest clear bit.
    if (relays != 0xFFFF) {
        int missing = 0;
        while (relays >> missing & 1)
            ++missing;
        error = "relay " + std::to_string(missing) + " is missing: every relay 0..15 needs its input";
        return std::nullopt;
    }
    return wiring;
}

// Returns the message for the first rule broken, or an empty string if all hold.
std::string ValidateSettings(const Settings& settings)
{
    struct Limit {
        const char* name;
        int value, low, high;
    };
    // Both ends of each range are allowed.
    const Limit limits[] = {{"cycles", settings.cycles, 1, 100000},
                            {"settle", settings.settleMs, 0, 60000},
                            {"timeout", settings.timeoutMs, 1, 60000},
                            {"bounce", settings.bounceMs, 0, 60000},
                            {"hold", settings.holdMs, 0, 60000}};
    for (const auto& limit : limits)
        if (limit.value < limit.low || limit.value > limit.high)
            return std::string(limit.name) + " must be " + std::to_string(limit.low) + ".." +
                   std::to_string(limit.high) + ", not " + std::to_string(limit.value);
    if (settings.base > 0xFFFF - INPUT_HIGH)
        return "the base leaves no room for the card's registers below port 0xFFFF";
    if (settings.base < LOWEST_BASE)
        return "the base must be 100 or above: ports 0..FF are the PC's own (DMA, timer, keyboard)";
    if (settings.settleMs > settings.timeoutMs)
        return "the settle limit (" + std::to_string(settings.settleMs) + " ms) is above the timeout (" +
               std::to_string(settings.timeoutMs) + " ms): no channel could be slow";
    if (settings.bounceMs > settings.timeoutMs)
        return "the bounce limit (" + std::to_string(settings.bounceMs) + " ms) is above the timeout (" +
               std::to_string(settings.timeoutMs) + " ms): an input could never be seen at rest";
    // Needed for maps that did not come from ParseWiring, which already refuses duplicates and
    // gaps.
    if (!IsPermutation(settings.map))
        return "the map must give every relay its own input 0..15";
    return {};
}

// Unmeasured channels are included, because everything but Ok counts here.
std::vector<int> FailedChannels(const Result& result)
{
    std::vector<int> failed;
    for (const auto& channel : result.channels)
        if (channel.verdict != Verdict::Ok)
            failed.push_back(channel.channel);
    return failed;
}

std::vector<int> UnmeasuredChannels(const Result& result)
{
    std::vector<int> unmeasured;
    for (const auto& channel : result.channels)
        if (channel.verdict == Verdict::Unmeasured)
            unmeasured.push_back(channel.channel);
    return unmeasured;
}

int MarginalChannels(const Result& result)
{
    return static_cast<int>(std::count_if(result.channels.begin(), result.channels.end(),
                                          [](const ChannelResult& c) { return c.verdict == Verdict::Ok && c.marginal; }));
}

}  // namespace check
