/*
 * Turns the text of QUELD32_PORTS into a Setting: a backend name, then whatever that backend takes
 * after the first colon. ParseSetting picks the backend and hands each comma-separated sim option
 * to ParseSimOption, which fills SimOptions. Faults travel as text, an empty string meaning
 * success, and the first one stops the parse. Fields filled before a fault keep their values, so a
 * caller must look at error before using the rest.
 */
#include "Backend.h"

#include <charconv>

namespace queld32 {
namespace {

// True only if the whole text is one number that fits T; blanks, trailing characters and overflow
// fail. The 0x is cut off first because from_chars does not know it: it would read "0x300" as 0
// and stop at the x.
template <class T>
bool ParseNumber(std::string_view text, T& value, int base)
{
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc{} && end == text.data() + text.size();
}

// "A:B" with both parts decimal.
bool ParsePair(std::string_view text, int& a, int& b)
{
    // Splits at the first colon, so "1:2:3" leaves "2:3" for b, which fails as a number.
    const auto colon = text.find(':');
    return colon != std::string_view::npos && ParseNumber(text.substr(0, colon), a, 10) &&
           ParseNumber(text.substr(colon + 1), b, 10);
}

// The faults written KEY=A:B, each repeatable: what A and B may be, and where they go.
struct PairOption {
    std::string_view key;
    // Names the SimOptions list that takes the pair, so one loop can serve every row of the table.
    std::vector<std::pair<int, int>> SimOptions::*into;
    int highA, highB;  // both from 0
    bool distinct;     // A and B must differ
    const char* wants;
};

// The error texts and the table spell out 60000 themselves and must change with this.
constexpr int MAX_MS = 60000;

const PairOption PAIR_OPTIONS[] = {
    {"stuck", &SimOptions::stuck, 15, 1, false, "INPUT:LEVEL with INPUT 0..15 and LEVEL 0 or 1"},
    {"swap", &SimOptions::swaps, 15, 15, false, "A:B with inputs 0..15"},
    {"bounce", &SimOptions::bounce, 15, MAX_MS, false, "INPUT:MS with INPUT 0..15 and MS 0..60000"},
    {"short", &SimOptions::shorts, 15, 15, true, "A:B with two different inputs 0..15"},
};

std::string ParseSimOption(std::string_view option, SimOptions& sim)
{
    const auto eq = option.find('=');
    const auto key = option.substr(0, eq);
    const auto value = eq == std::string_view::npos ? std::string_view{} : option.substr(eq + 1);
    const std::string quoted = "\"" + std::string(option) + "\"";
    // A value is not allowed here: "absent=1" falls through to the unknown option error.
    if (key == "absent" && eq == std::string_view::npos) {
        sim.absent = true;
    } else if (key == "base") {
        if (!ParseNumber(value, sim.base, 16))
            return "base wants a hexadecimal port 0..FFFF, not " + quoted;
    } else if (key == "wiring") {
        if (value != "loopback" && value != "open")
            return "wiring is loopback or open, not " + quoted;
        sim.loopback = value == "loopback";
    } else if (key == "operate_ms") {
        if (!ParseNumber(value, sim.operateMs, 10) || sim.operateMs > MAX_MS)
            return "operate_ms wants milliseconds 0..60000, not " + quoted;
    } else if (key == "slow") {
        // RELAY:MS for both ways, or RELAY:OPERATE:RELEASE.
        int relay = 0, operate = 0, release = 0;
        // Two different colons mean three parts: "3:20:5" is relay 3, operate 20, release 5, while
        // "3:20" uses 20 both ways. With a third colon the front part no longer reads as a pair
        // and is refused.
        const auto second = value.rfind(':');
        const bool both = second != std::string_view::npos && value.find(':') != second;
        const bool parsed = both ? ParsePair(value.substr(0, second), relay, operate) &&
                                       ParseNumber(value.substr(second + 1), release, 10)
                                 : ParsePair(value, relay, operate);
        if (!both)
            release = operate;
        if (!parsed || relay < 0 || relay > 15 || operate < 0 || operate > MAX_MS || release < 0 || release > MAX_MS)
            return "slow wants RELAY:MS or RELAY:OPERATE_MS:RELEASE_MS with RELAY 0..15 and times 0..60000, not " + quoted;
        sim.slow.push_back({relay, operate, release});
    } else {
        for (const PairOption& pair : PAIR_OPTIONS) {
            if (key != pair.key)
                continue;
            int a = 0, b = 0;
            // The simulated card uses these inputs as array indexes and shift counts without
            // checking them again, so the limits must hold here.
            if (!ParsePair(value, a, b) || a < 0 || a > pair.highA || b < 0 || b > pair.highB || (pair.distinct && a == b))
                return std::string(pair.key) + " wants " + pair.wants + ", not " + quoted;
            (sim.*pair.into).emplace_back(a, b);
            return {};
        }
        return "unknown sim option " + quoted;
    }
    return {};
}

}  // namespace

Setting ParseSetting(std::string_view text)
{
    Setting setting;
    // Only the first colon separates, so a device path may contain more: "devport:/tmp/a:b" gives
    // "/tmp/a:b".
    const auto colon = text.find(':');
    const auto name = text.substr(0, colon);
    const bool hasRest = colon != std::string_view::npos;
    const auto rest = hasRest ? text.substr(colon + 1) : std::string_view{};

    if (name == "ioperm" && !hasRest) {
        setting.kind = Setting::Kind::IoPerm;
    } else if (name == "devport") {
        setting.kind = Setting::Kind::DevPort;
        if (hasRest) {
            if (rest.empty())
                setting.error = "devport: wants a path after the colon";
            setting.devPortPath = std::string(rest);
        }
    } else if (name == "sim") {
        setting.kind = Setting::Kind::Sim;
        if (hasRest && rest.empty())
            setting.error = "sim: wants options after the colon";
        for (std::string_view options = rest; setting.error.empty() && !options.empty();) {
            const auto comma = options.find(',');
            const auto option = options.substr(0, comma);
            options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
            // The second test catches a trailing comma: after "absent," nothing is left, and the
            // loop would end without noticing.
            if (option.empty() || (comma != std::string_view::npos && options.empty()))
                setting.error = "sim: empty option";
            else
                setting.error = ParseSimOption(option, setting.sim);
        }
    } else if (name == "granted") {
        setting.kind = Setting::Kind::Granted;
        // A bare "granted" arrives as an empty rest and is refused like "granted:", so a parsed
        // list has at least one range, which the backend relies on.
        setting.error = ParsePortList(rest, setting.granted);
    } else {
        setting.error = "unknown backend \"" + std::string(name) + "\" (ioperm, devport[:PATH], sim[:OPTIONS] or granted:PORTS)";
    }
    return setting;
}

}  // namespace queld32
