#include "History.h"

namespace history {
namespace {

// C0, DEL and C1: the characters a terminal may take as a command.
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

}  // namespace

QString Printable(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': shown += QLatin1String("\\\\"); break;
        case u'\t': shown += QLatin1String("\\t"); break;
        case u'\n': shown += QLatin1String("\\n"); break;
        case u'\r': shown += QLatin1String("\\r"); break;
        default:
            if (!IsControl(u))
                shown += c;
            else if (u < 0x80)
                shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
            else
                shown += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

QByteArray PrintableJson(const QByteArray& json)
{
    const QString text = QString::fromUtf8(json);
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, line feed and carriage return can only be white space between tokens
        // in a valid document; every other control can only be inside a string, where
        // its escape means the same character.
        if (IsControl(u) && u != u'\t' && u != u'\n' && u != u'\r')
            shown += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown.toUtf8();
}

}  // namespace history
