/*
 * Turns the command line into an Options value plus an error text, where an empty text means
 * success. ParseOptions walks the arguments once and splits each into a name and, where the name
 * takes one, a value. Apply then checks the value and stores it, reading a wiring file from disk
 * when the map value is not a list of pairs. Errors travel back as plain sentences, and the first
 * one ends the walk. Limits that depend on each other are compared only after the last argument.
 */
#include "Options.h"

#include "Text.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace check {
namespace {

// The whole text must be one number: "12" passes, but "12ms", "+5", " 5" and "" fail. A minus sign
// is accepted, so callers check the lower bound themselves. On "12ms" value is already 12 when
// false comes back, so it must not be used then.
bool ParseInt(std::string_view text, int& value, int base = 10)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

std::string Quoted(std::string_view text) { return QuoteLine(text); }

// A list is made of pairs only; anything else names a file of them.
bool LooksLikeList(std::string_view text)
{
    // A file whose name has only these characters, such as 300, is taken for a list; ./300 reaches
    // the file. Empty text counts as a file name.
    return !text.empty() && text.find_first_not_of("0123456789:, ") == std::string_view::npos;
}

// A map is a few lines; anything larger is not one.
constexpr off_t MAX_MAP_BYTES = 64 * 1024;

// A regular file only: a device would never end and a pipe might never answer. Opened
// without waiting, then looked at through the one descriptor read.
std::string ReadWiringFile(const std::string& path, std::string& text)
{
    text.clear();
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging before its type can be
    // checked. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st{};
    std::string why;
    // Asking the descriptor rather than the path means the file checked is the file read, even if
    // the name is replaced in between.
    if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a folder, not a file";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else if (st.st_size > MAX_MAP_BYTES)
        why = "it is larger than 64 KiB";
    char buffer[4096];
    // Skipped when a check above has set why. Inside, a failed read sets why and leaves, while end
    // of file leaves it empty, which is success.
    while (why.empty()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            why = std::strerror(errno);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is checked again because a file can grow after fstat, or report a size of 0 and
        // still have content. Exactly 64 KiB passes.
        if (text.size() > std::size_t(MAX_MAP_BYTES))
            why = "it is larger than 64 KiB";
    }
    close(fd);
    return why;
}

// Text a report can carry as it is: UTF-8, and no control characters (C0, DEL, C1)
// but line breaks and tabs.
bool IsSerialText(std::string_view text)
{
    // C1 controls are two bytes in UTF-8, C2 80 to C2 9F, so they are recognised by the pair. A
    // byte 80 to 9F alone proves nothing: it also ends ordinary letters, as in C3 89.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') || byte == 0x7F ||
            (byte == 0xC2 && next >= 0x80 && next <= 0x9F))
            return false;
    }
    return IsValidUtf8(text);
}

// An option holding a whole number: where it is stored, and its bounds, both inclusive.
struct Number {
    std::string_view name;
    int Settings::*field;
    int low, high;
};

// Both Apply and TakesValue read this table, so a new row is enough to make a numeric option work.
constexpr Number NUMBERS[] = {
    {"cycles", &Settings::cycles, 1, 100000},  {"settle", &Settings::settleMs, 0, 60000},
    {"timeout", &Settings::timeoutMs, 1, 60000}, {"bounce", &Settings::bounceMs, 0, 60000},
    {"hold", &Settings::holdMs, 0, 60000},
};

struct Format {
    std::string_view name;
    ReportFormat format;
};

constexpr Format FORMATS[] = {{"text", ReportFormat::Text},
                              {"json", ReportFormat::Json},
                              {"junit", ReportFormat::Junit},
                              {"tap", ReportFormat::Tap}};

// Sets the option name from value; the error in words, or "".
std::string Apply(std::string_view name, const std::string& value, Options& o)
{
    for (const Number& n : NUMBERS) {
        if (name != n.name)
            continue;
        int number = 0;
        if (!ParseInt(value, number) || number < n.low || number > n.high)
            return "--" + std::string(name) + " wants a whole number " + std::to_string(n.low) + ".." +
                   std::to_string(n.high) + (name == "cycles" ? "" : " (milliseconds)") + ", not " + Quoted(value);
        o.settings.*n.field = number;
        return {};
    }
    if (name == "base") {
        std::string_view digits = value;
        if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.remove_prefix(2);
        // With the prefix gone, "0x300" and "300" both give 768. "-300" parses, but falls below
        // LOWEST_BASE. The upper bound keeps base + INPUT_HIGH within 16 bits. The message spells
        // the range out, so it must change along with these constants.
        int base = 0;
        // Ports 0..FF are the PC's own (DMA, timer, keyboard), as the launcher's list says.
        if (digits.size() > 4 || !ParseInt(digits, base, 16) || base < LOWEST_BASE || base > 0xFFFF - INPUT_HIGH)
            return "--base wants a hexadecimal port 100..FFFA, not " + Quoted(value);
        o.settings.base = static_cast<std::uint16_t>(base);
    } else if (name == "map") {
        // Holds the list itself, or is overwritten with the file's contents; ParseWiring handles
        // both alike.
        std::string text = value, error;
        if (!LooksLikeList(value)) {
            const std::string why = ReadWiringFile(value, text);
            if (!why.empty())
                return "--map: cannot read " + Quoted(value) + ": " + why;
        }
        const auto wiring = ParseWiring(text, error);
        if (!wiring)
            return "--map: " + (LooksLikeList(value) ? std::string() : Quoted(value) + ": ") + error;
        o.settings.map = *wiring;
    } else if (name == "serial") {
        if (!IsSerialText(value))
            return "--serial wants UTF-8 text without control characters";
        o.serial = value;
    } else if (name == "report") {
        for (const Format& f : FORMATS)
            if (value == f.name) {
                o.report = f.format;
                return {};
            }
        return "--report is text, json, junit or tap, not " + Quoted(value);
    } else if (name == "output") {
        if (value.empty())
            return "--output wants a file name";
        o.output = value;
    }
    // An unknown name would also end here as a success, so ParseOptions asks TakesValue first.
    return {};
}

// Limits that cannot hold together, whatever order they were given in.
std::string Contradiction(const Settings& s)
{
    const auto above = [&](const char* name, int ms, const char* why) {
        return "--" + std::string(name) + " " + std::to_string(ms) + " is above --timeout " +
               std::to_string(s.timeoutMs) + ": " + why;
    };
    // Equal limits pass. A default can clash too: with settle left at 10, "--timeout 5" alone is
    // refused.
    if (s.settleMs > s.timeoutMs)
        return above("settle", s.settleMs, "a rise later than the timeout is no-response, so no channel could be slow");
    if (s.bounceMs > s.timeoutMs)
        return above("bounce", s.bounceMs, "no input could be seen at rest within the timeout");
    return {};
}

// Must list the same names as Apply: one missing here is reported as unknown, one missing there is
// accepted and ignored.
bool TakesValue(std::string_view name)
{
    for (const Number& n : NUMBERS)
        if (name == n.name)
            return true;
    return name == "base" || name == "map" || name == "serial" || name == "report" || name == "output";
}

}  // namespace

// On an error the options are only partly filled, so the caller must look at error first. A
// repeated option overwrites the earlier value, and --help does not stop later arguments from
// being checked.
ParsedOptions ParseOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    Options& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--") || arg == "--") {
            parsed.error = "unexpected argument " + Quoted(arg);
            return parsed;
        }
        const auto eq = arg.find('=');
        // For "--map=0:1" eq is 5, so three characters are taken: "map". The leading dashes
        // guarantee eq is at least 2, so the subtraction cannot wrap.
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        if (!TakesValue(name)) {
            bool* flag = name == "quiet" ? &o.quiet : name == "help" ? &o.help : name == "version" ? &o.version : nullptr;
            if (!flag)
                parsed.error = "unknown option " + Quoted("--" + name);
            else if (eq != std::string::npos)
                parsed.error = "--" + name + " takes no value";
            else
                *flag = true;
            if (!parsed.error.empty())
                return parsed;
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            // Only the first equals sign splits, so the value may contain more of them, or be
            // empty.
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // Taken whatever it looks like, even with leading dashes; the increment keeps the loop
            // from reading it as an option.
            value = args[++i];
        } else {
            parsed.error = "--" + name + " wants a value";
            return parsed;
        }
        parsed.error = Apply(name, value, o);
        if (!parsed.error.empty())
            return parsed;
    }
    // Inside the loop, "--settle 80 --timeout 100" would fail at its first option against the
    // default timeout of 50.
    parsed.error = Contradiction(o.settings);
    return parsed;
}

std::string UsageText()
{
    // The ranges and defaults are typed in by hand here, so a change to the tables or the defaults
    // needs one here as well.
    return R"(Usage: novr16-check [OPTION]...
Checks a KL-NOVR-16 card: switches each relay on alone, watches every input, and
gives each channel a verdict (ok, unmeasured, slow, bouncy, no-release, shorted,
miswired, no-response, stuck-at-1) with its operate, release and bounce times.

  --base HEX         the card's base port, 100..FFFA (300)
  --cycles N         passes over the 16 channels; the worst counts (1)
  --settle MS        operate or release slower than this is "slow", at most the
                     timeout (10)
  --timeout MS       how long a rise, a fall or the inputs' rest is waited for (50)
  --bounce MS        an input changing again later than this is "bouncy"; one
                     unchanged this long is at rest; at most the timeout (1)
  --hold MS          how long each relay stays on after the rise, and off, at
                     least; a hold lasts until the inputs are at rest (5)
  --map LIST|FILE    the expected wiring: RELAY:INPUT pairs, comma-separated, or a
                     file of them, "#" comments; every relay and input once
                     (identity)
  --serial TEXT      the card's serial, into every report
  --report FORMAT    text, json, junit or tap (text)
  --output FILE      write the report to FILE, replaced whole once complete
                     (standard output)
  --quiet            no progress on standard error
  --help             show this help and exit
  --version          show the version and exit

The card is reached through libQUELD32: QUELD32_PORTS chooses real ports (ioperm,
the default, or devport) or the simulated card (sim), QUELD32_TRACE=PATH records
every port access.

Exit status: 0 every channel passed, 1 a channel failed (or no card answers),
2 usage error, 3 no port access, 4 the report could not be written, 5 a channel
could not be measured (test again), 128+N stopped by signal N. See novr16-check(1).
)";
}

}  // namespace check
