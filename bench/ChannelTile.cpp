/*
 * Paints one channel of the card as a coloured box with two lamps and a verdict, all drawn by
 * paintEvent from the last result and the two lamp states. clear, setLive and setResult change
 * that state and ask for a repaint; clear and setResult also call describe, which rewrites the
 * tool tip and the accessible text from the same result. Verdict strings become words and colours
 * through the static wordFor and colourFor, so that the painted tile and its texts agree.
 */
#include "ChannelTile.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor PASS_COLOUR(0x2e, 0x7d, 0x32);
const QColor MARGINAL_COLOUR(0x9e, 0x7c, 0x00);
const QColor FAIL_COLOUR(0xc6, 0x28, 0x28);
const QColor IDLE_COLOUR(0x45, 0x4a, 0x50);
const QColor UNMEASURED_COLOUR(0x37, 0x47, 0x4f);
const QColor LAMP_ON(0xff, 0xd5, 0x4f);
const QColor LAMP_OFF(0x2a, 0x2d, 0x31);

struct VerdictWord {
    const char* verdict;
    const char* word;
};
constexpr VerdictWord WORDS[] = {
    {"ok", "OK"},
    {"unmeasured", "NOT MEASURED"},
    {"slow", "SLOW"},
    {"bouncy", "BOUNCY"},
    {"no-release", "NO RELEASE"},
    {"shorted", "SHORTED"},
    {"miswired", "MISWIRED"},
    {"no-response", "NO RESPONSE"},
    {"stuck-at-1", "STUCK AT 1"},
};

QString timesText(const ChannelResult& result)
{
    const auto line = [](const char* what, const TimeSpread& spread) {
        return QStringLiteral("%1: min %2, median %3, max %4")
            .arg(QLatin1String(what), formatMicroseconds(spread.min), formatMicroseconds(spread.median),
                 formatMicroseconds(spread.max));
    };
    return line("operate", result.operateUs) + QLatin1Char('\n') + line("release", result.releaseUs) +
           QLatin1Char('\n') + line("bounce", result.bounceUs);
}

}  // namespace

ChannelTile::ChannelTile(int channel, QWidget* parent) : QWidget(parent), m_channel(channel)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    describe();
}

QString ChannelTile::wordFor(const QString& verdict)
{
    for (const VerdictWord& entry : WORDS)
        if (verdict == QLatin1String(entry.verdict))
            return QLatin1String(entry.word);
    // A verdict missing from the table still shows, in capitals: "late-open" would read
    // "LATE-OPEN".
    return verdict.toUpper();
}

QColor ChannelTile::colourFor(const ChannelResult& result)
{
    // Tested before passed(), so that an unmeasured channel keeps its own colour whatever passed()
    // makes of it.
    if (result.verdict == QLatin1String("unmeasured"))
        return UNMEASURED_COLOUR;
    // Tested before marginal: a failed channel is red even when it is marginal too.
    if (!result.passed())
        return FAIL_COLOUR;
    return result.marginal ? MARGINAL_COLOUR : PASS_COLOUR;
}

void ChannelTile::clear()
{
    m_result.reset();
    m_relayOn = m_inputOn = false;
    describe();
    update();
}

void ChannelTile::setLive(bool relayOn, bool inputOn)
{
    // A sample that changes nothing costs no repaint.
    if (relayOn == m_relayOn && inputOn == m_inputOn)
        return;
    m_relayOn = relayOn;
    m_inputOn = inputOn;
    update();
}

void ChannelTile::setResult(const ChannelResult& result)
{
    m_result = result;
    // The lamps belong to a run in progress, so a verdict puts them out. A later setLive can light
    // them again and leaves the verdict in place.
    m_relayOn = m_inputOn = false;
    describe();
    update();
}

QString ChannelTile::verdictWord() const { return m_result ? wordFor(m_result->verdict) : QString(); }

void ChannelTile::describe()
{
    setAccessibleName(tr("Channel %1").arg(m_channel));
    if (!m_result) {
        // One argument fills all three places: channel 5 reads "Channel 5: relay 5, input 5".
        setToolTip(tr("Channel %1: relay %1, input %1").arg(m_channel));
        setAccessibleDescription(tr("no verdict yet"));
        return;
    }
    QString summary = verdictWord();
    if (m_result->marginal)
        summary += tr(" (marginal)");
    if (!m_result->reason.isEmpty())
        summary += QLatin1String(": ") + m_result->reason;
    setAccessibleDescription(summary);
    // The two strings go in with one arg call, which fills both in a single pass, so a "%4" inside
    // the reason is not taken for a placeholder.
    setToolTip(tr("Channel %1, expects input %2\n%3\n%4")
                   .arg(m_channel)
                   .arg(m_result->expectedInput)
                   .arg(summary, timesText(*m_result)));
}

QSize ChannelTile::sizeHint() const { return {150, 96}; }

QSize ChannelTile::minimumSizeHint() const { return {96, 64}; }

void ChannelTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QColor fill = m_result ? colourFor(*m_result) : IDLE_COLOUR;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);

    painter.setPen(Qt::white);
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 1.1);
    small.setBold(true);
    painter.setFont(small);
    const QRectF header = box.adjusted(8, 4, -8, 0);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignTop, tr("CH %1").arg(m_channel, 2, 10, QLatin1Char('0')));

    // The lamps: R for the relay's coil, I for the input; lit while on.
    const qreal lamp = qMin(box.height() / 5.0, 14.0);
    // right is the distance from the box's right edge to the circle's left edge; the label takes a
    // square of the lamp's size just left of the circle.
    const auto drawLamp = [&](qreal right, bool lit, const QString& label) {
        const QRectF circle(box.right() - right, box.top() + 6, lamp, lamp);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(lit ? LAMP_ON : LAMP_OFF);
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(circle.left() - lamp - 2, circle.top(), lamp, lamp), Qt::AlignCenter, label);
    };
    drawLamp(8 + lamp, m_inputOn, QStringLiteral("I"));
    drawLamp(8 + 3 * lamp + 8, m_relayOn, QStringLiteral("R"));

    QFont big = font();
    big.setBold(true);
    big.setPointSizeF(font().pointSizeF() * 1.5);
    painter.setFont(big);
    // The verdict starts 30% down, leaving the top to the channel number and the lamps.
    const QRectF body = box.adjusted(6, box.height() * 0.3, -6, -4);
    const QString word = m_result ? verdictWord() : QStringLiteral("—");
    painter.drawText(body, Qt::AlignCenter | Qt::TextWordWrap, word);
    if (m_result && m_result->marginal) {
        painter.setFont(small);
        painter.drawText(body, Qt::AlignHCenter | Qt::AlignBottom, tr("marginal"));
    }
}
