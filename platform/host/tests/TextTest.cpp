#include "Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The conversions follow the C library's locale; each case sets the one it needs.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_saved(std::setlocale(LC_CTYPE, nullptr))
    {
        m_active = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_CTYPE, m_saved.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool Active() const { return m_active; }

private:
    std::string m_saved;
    bool m_active = false;
};

TEST(Text, Utf8LocaleRoundTrip)
{
    const LocaleScope locale("C.UTF-8");
    ASSERT_TRUE(locale.Active());
    const std::string bytes = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x82\xAC";
    const QString text = host::ToQt(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Grüße €"));
    EXPECT_EQ(host::FromQt(text), bytes);
}

TEST(Text, BytesTheLocaleCannotDecodeBecomeReplacementCharacters)
{
    const LocaleScope locale("C.UTF-8");
    ASSERT_TRUE(locale.Active());
    // A lone lead byte and a lone continuation byte, each between ASCII.
    EXPECT_EQ(host::ToQt("a\xC3z\x80."), QString::fromUtf8("a\uFFFDz\uFFFD."));
}

TEST(Text, CharactersTheLocaleCannotHoldBecomeQuestionMarks)
{
    // The C locale is ASCII only.
    const LocaleScope locale("C");
    ASSERT_TRUE(locale.Active());
    EXPECT_EQ(host::FromQt(QString::fromUtf8("Grüße")), "Gr??e");
    EXPECT_EQ(host::ToQt("300"), QStringLiteral("300"));
}

}  // namespace
