/*
 * Turns the text of a port trace back into Call values and picks the writes out of them. Read
 * loads the file whole, cuts it at line feeds and passes each piece to ParseLine, which takes the
 * fields off the front one at a time and gives up at the first that breaks the form.
 */
#include "TraceReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace trace {

namespace {

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Takes the field up to the next blank (or the end) off the front of text.
std::string_view TakeField(std::string_view& text)
{
    // Without a blank, end is npos and the whole text is the field. Two blanks in a row give an
    // empty field, so "5  W" fails at the kind.
    const std::size_t end = text.find(' ');
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return field;
}

// "0x" and lower-case digits, at least minDigits of them, no more than fit.
template <typename T>
std::optional<T> ParseHex(std::string_view field, std::size_t minDigits)
{
    if (!field.starts_with("0x"))
        return std::nullopt;
    field.remove_prefix(2);
    // The cap of two digits per byte, 8 for 32 bits, means from_chars below cannot overflow, so
    // its result needs no check.
    if (field.size() < minDigits || field.size() > 2 * sizeof(T) ||
        !std::all_of(field.begin(), field.end(), IsLowerHex))
        return std::nullopt;
    T value{};
    std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return value;
}

}  // namespace

// std::hex would show a negative port as its two's complement, so the sign is written apart: -5
// gives "-0x5".
void PrintTo(const Call& call, std::ostream* out)
{
    *out << call.microseconds << ' ' << call.kind << ' ' << (call.port < 0 ? "-" : "") << "0x" << std::hex
         << (call.port < 0 ? -call.port : call.port) << " 0x" << call.value << std::dec;
}

std::optional<Call> ParseLine(std::string_view line)
{
    Call call;
    const std::string_view stamp = TakeField(line);
    // from_chars would take a minus sign for this signed field, so only digits are let through.
    if (stamp.empty() || !std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (std::from_chars(stamp.data(), stamp.data() + stamp.size(), call.microseconds).ec != std::errc{})
        return std::nullopt;

    const std::string_view kind = TakeField(line);
    if (kind != "R" && kind != "W")
        return std::nullopt;
    call.kind = kind[0];

    std::string_view port = TakeField(line);
    const bool negative = port.starts_with('-');
    if (negative)
        port.remove_prefix(1);
    const auto magnitude = ParseHex<std::uint32_t>(port, 1);
    if (!magnitude || (port.size() > 3 && port[2] == '0'))
        return std::nullopt;
    // Widened before negating, so that even 0xffffffff keeps its magnitude.
    call.port = negative ? -static_cast<std::int64_t>(*magnitude) : *magnitude;

    const std::string_view valueField = TakeField(line);
    const auto value = ParseHex<std::uint32_t>(valueField, 2);
    // A value of two digits or more has no leading zero but in its two-digit form.
    if (!value || !line.empty() || (valueField.size() > 4 && valueField[2] == '0'))
        return std::nullopt;
    call.value = *value;
    return call;
}

std::vector<Call> Read(const std::filesystem::path& path)
{
    // If the file cannot be opened, the text is empty and no calls result. Binary mode leaves a
    // '\r' in place for ParseLine to reject.
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Call> calls;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(text.data() + start, end - start);
        if (const auto call = ParseLine(line))
            calls.push_back(*call);
        else
            ADD_FAILURE() << path.filename().string() << ": not a traced call: \"" << line << "\"";
    }
    return calls;
}

bool IsWrite(const Call& call) { return call.kind == 'W'; }

std::vector<Call> Writes(const std::vector<Call>& calls)
{
    std::vector<Call> writes;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(writes), IsWrite);
    return writes;
}

}  // namespace trace
