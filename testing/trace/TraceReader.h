#pragma once
// The driver library's trace as tests read it back. The library appends one line per
// call, "<CLOCK_MONOTONIC microseconds> <R|W> <port> 0x<value>", the port in hex with
// "0x" and a '-' before it when negative, the value in at least two hex digits.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace trace {

// One call: for R, value is what the read returned; for W, what was written.
struct Call {
    std::int64_t microseconds = 0;
    char kind = '?';
    std::int64_t port = 0;
    unsigned value = 0;

    friend bool operator==(const Call&, const Call&) = default;
    friend void PrintTo(const Call& call, std::ostream* out);
};

// A line (without its line break) exactly as the library writes it; nothing for any
// other text, so a test that parses a line also checks its form.
std::optional<Call> ParseLine(std::string_view line);

// The calls of a trace file, oldest first; none if it does not exist. Only whole
// lines count: a last line without its line break is still being written. A whole
// line that is not a call fails the running test (it names the line) and is skipped.
std::vector<Call> Read(const std::filesystem::path& path);

// Whether call is a write: what a walk sends to the card.
bool IsWrite(const Call& call);
// The writes among calls, in order.
std::vector<Call> Writes(const std::vector<Call>& calls);

}  // namespace trace
