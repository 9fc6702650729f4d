#include "Backend.h"

#include <charconv>

namespace queld32 {
namespace {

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
    const auto colon = text.find(':');
    return colon != std::string_view::npos && ParseNumber(text.substr(0, colon), a, 10) &&
           ParseNumber(text.substr(colon + 1), b, 10);
}

std::string ParseSimOption(std::string_view option, SimOptions& sim)
{
    const auto eq = option.find('=');
    const auto key = option.substr(0, eq);
    const auto value = eq == std::string_view::npos ? std::string_view{} : option.substr(eq + 1);
    const std::string quoted = "\"" + std::string(option) + "\"";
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
        if (!ParseNumber(value, sim.operateMs, 10) || sim.operateMs > 60000)
            return "operate_ms wants milliseconds 0..60000, not " + quoted;
    } else if (key == "stuck") {
        int input = 0, level = 0;
        if (!ParsePair(value, input, level) || input < 0 || input > 15 || level < 0 || level > 1)
            return "stuck wants INPUT:LEVEL with INPUT 0..15 and LEVEL 0 or 1, not " + quoted;
        sim.stuck.emplace_back(input, level);
    } else if (key == "swap") {
        int a = 0, b = 0;
        if (!ParsePair(value, a, b) || a < 0 || a > 15 || b < 0 || b > 15)
            return "swap wants A:B with inputs 0..15, not " + quoted;
        sim.swaps.emplace_back(a, b);
    } else {
        return "unknown sim option " + quoted;
    }
    return {};
}

}  // namespace

Setting ParseSetting(std::string_view text)
{
    Setting setting;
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
            if (option.empty() || (comma != std::string_view::npos && options.empty()))
                setting.error = "sim: empty option";
            else
                setting.error = ParseSimOption(option, setting.sim);
        }
    } else if (name == "granted") {
        setting.kind = Setting::Kind::Granted;
        setting.error = ParsePortList(rest, setting.granted);
    } else {
        setting.error = "unknown backend \"" + std::string(name) + "\" (ioperm, devport[:PATH], sim[:OPTIONS] or granted:PORTS)";
    }
    return setting;
}

}  // namespace queld32
