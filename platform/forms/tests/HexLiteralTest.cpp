#include "HexLiteral.h"
#include "RunTimeError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Names a row by its literal in test listings: shortened, blanks and bytes that are
// not printable ASCII written as escapes.
std::string Shown(const std::string& literal)
{
    std::string shown;
    for (const char c : literal.size() <= 16 ? literal : literal.substr(0, 12)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7F) {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    if (literal.size() > 16)
        shown += "...(" + std::to_string(literal.size()) + ")";
    return shown;
}

struct Converts {
    std::string literal;
    std::int32_t value;
    friend void PrintTo(const Converts& row, std::ostream* out) { *out << '"' << Shown(row.literal) << '"'; }
};

class HexLiteralConverts : public testing::TestWithParam<Converts> {};

TEST_P(HexLiteralConverts, ToItsValue) { EXPECT_EQ(forms::HexLiteralToLong(GetParam().literal), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Literals, HexLiteralConverts,
                         testing::Values(Converts{"&H300", 0x300}, Converts{"&H0300", 0x300},
                                         Converts{"&h300", 0x300}, Converts{"&Hab", 0xAB}, Converts{"&HaB", 0xAB},
                                         Converts{"&H0", 0}, Converts{"&H00000000000", 0},
                                         // Leading zeros are not digits of the value.
                                         Converts{"&H000000000300", 0x300},
                                         Converts{"&H" + std::string(1000, '0') + "7", 7},
                                         // Fewer than eight digits: the value itself, never negative.
                                         Converts{"&HFFFF", 0xFFFF}, Converts{"&HFFFFFFF", 0x0FFFFFFF},
                                         // Eight digits: a two's-complement pattern.
                                         Converts{"&H7FFFFFFF", 0x7FFFFFFF}, Converts{"&HFFFFFFFF", -1},
                                         Converts{"&H80000000", INT32_MIN}, Converts{"&H0FFFFFFFF", -1},
                                         // Blanks around the literal and after "&H" are ignored.
                                         Converts{" &H300", 0x300}, Converts{"&H300 \t", 0x300},
                                         Converts{"&H  300  ", 0x300}, Converts{"\t&H\t300", 0x300}));

forms::RunTimeError ErrorOf(const std::string& literal)
{
    try {
        forms::HexLiteralToLong(literal);
    } catch (const forms::RunTimeError& error) {
        return error;
    }
    ADD_FAILURE() << '"' << literal << "\" converted";
    return forms::RunTimeError(forms::ErrorCode::LibraryNotFound, "");
}

struct Fails {
    std::string literal;
    forms::ErrorCode code;
    friend void PrintTo(const Fails& row, std::ostream* out) { *out << '"' << Shown(row.literal) << '"'; }
};

class HexLiteralFails : public testing::TestWithParam<Fails> {};

TEST_P(HexLiteralFails, WithItsError)
{
    const auto error = ErrorOf(GetParam().literal);
    EXPECT_EQ(error.Code(), GetParam().code) << error.what();
}

using forms::ErrorCode;
INSTANTIATE_TEST_SUITE_P(
    Literals, HexLiteralFails,
    testing::Values(Fails{"", ErrorCode::TypeMismatch}, Fails{"&H", ErrorCode::TypeMismatch},
                    Fails{"&H   ", ErrorCode::TypeMismatch}, Fails{"300", ErrorCode::TypeMismatch},
                    Fails{"&300", ErrorCode::TypeMismatch}, Fails{"&H3G0", ErrorCode::TypeMismatch},
                    Fails{"&H30 0", ErrorCode::TypeMismatch}, Fails{"&H0x300", ErrorCode::TypeMismatch},
                    // A literal has no sign: its top bit is its sign.
                    Fails{"&H-1", ErrorCode::TypeMismatch}, Fails{"&H+300", ErrorCode::TypeMismatch},
                    Fails{"-&H300", ErrorCode::TypeMismatch},
                    // Digits of other scripts are not hexadecimal digits.
                    Fails{"&H\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90", ErrorCode::TypeMismatch},
                    Fails{"&H300\xC3\xA9", ErrorCode::TypeMismatch},
                    Fails{"&H123456789", ErrorCode::Overflow}, Fails{"&H100000000", ErrorCode::Overflow},
                    Fails{"&H" + std::string(1000, 'F'), ErrorCode::Overflow},
                    // A bad character is a mismatch however many digits come before it.
                    Fails{"&H123456789G", ErrorCode::TypeMismatch}));

TEST(HexLiteralError, QuotesTheLiteralCutShortWithoutSplittingACharacter)
{
    EXPECT_EQ(ErrorOf("&H3G0").Message(), "Type mismatch\n\n\"&H3G0\" is not a hexadecimal number.");
    EXPECT_EQ(ErrorOf("&H123456789").Message(), "Overflow\n\n\"&H123456789\" does not fit in 32 bits.");
    // 39 ASCII bytes and then a two-byte character across the 40-byte cut.
    const std::string longText = "&H" + std::string(37, 'G') + "\xC3\xA9" + std::string(100, 'G');
    EXPECT_EQ(ErrorOf(longText).Detail(), "\"&H" + std::string(37, 'G') + "...\" is not a hexadecimal number.");
}

}  // namespace
