#pragma once
// Text the reports share: times in milliseconds and escaping for each format. Private
// to check/.

#include <cstdint>
#include <string>
#include <string_view>

namespace check {

// Microseconds as milliseconds with two decimals: 2540 -> "2.54".
std::string FormatMs(double us);

// text as valid UTF-8: each byte that does not begin or continue a well-formed
// sequence becomes U+FFFD, so no report can be made unreadable by one.
std::string ValidUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

// The inside of a JSON string (RFC 8259), without the quotes.
std::string EscapeJson(std::string_view text);

// Text for XML 1.0 character data and attribute values alike: markup characters and
// line breaks as references; characters XML cannot hold at all become U+FFFD.
std::string EscapeXml(std::string_view text);

// A double-quoted string with C-like escapes (\" \\ \n \t \xNN, the C1 controls as
// \x80..\x9f): one line whatever it holds, safe on a terminal, and valid in YAML's
// double-quoted form as well.
std::string QuoteLine(std::string_view text);

// value in lowercase hexadecimal without a prefix: 0x300 -> "300".
std::string HexDigits(unsigned value);

// A number in the shortest fixed notation that reads back to the same double.
std::string FormatNumber(double value);

}  // namespace check
