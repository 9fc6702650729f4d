#include "ResultBanner.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

struct Look {
    ResultBanner::State state;
    const char* background;
    const char* text;
};
// A result not in the history is black on yellow: the colours of a warning, far from
// both the green of a pass and the red of a failure.
constexpr Look LOOKS[] = {
    {ResultBanner::State::Empty, "#eceff1", "#455a64"},
    {ResultBanner::State::Running, "#1565c0", "#ffffff"},
    {ResultBanner::State::Pass, "#2e7d32", "#ffffff"},
    {ResultBanner::State::Fail, "#c62828", "#ffffff"},
    // Neither a pass nor a failure: the blue-grey of a state to act on, far from both.
    {ResultBanner::State::Unmeasured, "#37474f", "#ffffff"},
    {ResultBanner::State::NotStored, "#ffd600", "#000000"},
    {ResultBanner::State::KeptNowhere, "#ffd600", "#000000"},
    {ResultBanner::State::Error, "#6a1b9a", "#ffffff"},
    {ResultBanner::State::Stopped, "#616161", "#ffffff"},
};

constexpr qsizetype MAX_FAILURE_LINES = 4;

QString outcomeWord(const RunRecord& record)
{
    if (record.unmeasured())
        return ResultBanner::tr("COULD NOT MEASURE");
    if (record.outcome == QLatin1String("pass"))
        return ResultBanner::tr("PASS");
    if (record.outcome == QLatin1String("fail"))
        return ResultBanner::tr("FAIL");
    return ResultBanner::tr("ERROR");
}

QString outcomeDetails(const RunRecord& record)
{
    if (record.unmeasured()) {
        // The check's own words run long; they go in the tool tip.
        QStringList unmeasured;
        for (const ChannelResult& channel : record.channels)
            if (channel.verdict == QLatin1String("unmeasured"))
                unmeasured.append(QString::number(channel.channel));
        return ResultBanner::tr("Serial %1: could not measure: test again").arg(record.serial) + QLatin1Char('\n') +
               (unmeasured.size() == 1 ? ResultBanner::tr("Not measured: channel %1")
                                       : ResultBanner::tr("Not measured: channels %1"))
                   .arg(unmeasured.join(QStringLiteral(", ")));
    }
    if (record.outcome == QLatin1String("error"))
        return record.error;
    QStringList failures = failureLines(record);
    if (failures.isEmpty())
        return ResultBanner::tr("Serial %1: all %2 channels good").arg(record.serial).arg(record.channels.size());
    const QString count =
        ResultBanner::tr("Serial %1: %2 of %3 channels failed").arg(record.serial).arg(failures.size()).arg(record.channels.size());
    // A card with nothing wired fails every channel: the banner keeps its size, the
    // tiles and the details say the rest.
    if (failures.size() > MAX_FAILURE_LINES) {
        const qsizetype more = failures.size() - (MAX_FAILURE_LINES - 1);
        failures.resize(MAX_FAILURE_LINES - 1);
        failures.append(ResultBanner::tr("and %1 more: see the channels below").arg(more));
    }
    return count + QLatin1Char('\n') + failures.join(QLatin1Char('\n'));
}

}  // namespace

ResultBanner::ResultBanner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("resultBanner"));
    setAccessibleName(tr("Result"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setAlignment(Qt::AlignCenter);
    QFont huge = font();
    huge.setPointSizeF(font().pointSizeF() * 5);
    huge.setBold(true);
    m_headline->setFont(huge);
    m_headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setAlignment(Qt::AlignCenter);
    // Its lines are short and broken by hand. Whatever they hold (a serial scanned
    // from a long label), they are cut rather than widen the window past the screen
    // and push the headline out of sight.
    m_details->setWordWrap(false);
    m_details->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_details->setTextFormat(Qt::PlainText);
    QFont large = font();
    large.setPointSizeF(font().pointSizeF() * 1.6);
    large.setBold(true);
    m_details->setFont(large);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_headline);
    layout->addWidget(m_details);
    clear();
}

void ResultBanner::clear() { show(State::Empty, tr("Scan a serial"), tr("Type or scan the card's serial, then Enter")); }

void ResultBanner::showRunning(const QString& serial)
{
    show(State::Running, tr("TESTING"), tr("Serial %1: keep hands off the card").arg(serial));
}

void ResultBanner::showStoring(const QString& serial)
{
    show(State::Running, tr("STORING"), tr("Serial %1: tested; the card may be taken off").arg(serial));
}

void ResultBanner::showResult(const RunRecord& record, const Kept& kept)
{
    if (kept.where == Kept::Stored) {
        const State state = record.outcome == QLatin1String("pass")   ? State::Pass
                            : record.outcome == QLatin1String("fail") ? State::Fail
                            : record.unmeasured()                     ? State::Unmeasured
                                                                       : State::Error;
        show(state, outcomeWord(record), outcomeDetails(record));
        if (state == State::Unmeasured)
            setToolTip(record.error);
        return;
    }
    const QString verdict = tr("Card: %1, but it is not in the history").arg(outcomeWord(record));
    if (kept.where == Kept::Spooled)
        show(State::NotStored, tr("NOT STORED"),
             verdict + QLatin1Char('\n') + tr("Kept on this station; stored when the database is back") +
                 QLatin1Char('\n') + outcomeDetails(record));
    else
        show(State::KeptNowhere, tr("KEPT NOWHERE"),
             verdict + QLatin1Char('\n') + tr("Not even kept on this station: test the card again") +
                 QLatin1Char('\n') + outcomeDetails(record));
    // The database's own words can run long: they go in the tool tip (and the status
    // bar), not into the banner's lines.
    setToolTip(tr("The database: %1").arg(kept.reason));
}

void ResultBanner::showStopped() { show(State::Stopped, tr("STOPPED"), tr("The run was stopped: no result, every relay off")); }

QString ResultBanner::headline() const { return m_headline->text(); }

QString ResultBanner::details() const { return m_details->text(); }

void ResultBanner::show(State state, const QString& headline, const QString& details)
{
    m_state = state;
    setToolTip(QString());
    m_headline->setText(headline);
    m_details->setText(details);
    setAccessibleDescription(headline + QLatin1String(". ") + details);
    for (const Look& look : LOOKS) {
        if (look.state != state)
            continue;
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(QLatin1String(look.background)));
        colours.setColor(QPalette::WindowText, QColor(QLatin1String(look.text)));
        setPalette(colours);
    }
}

QFont ResultBanner::reasonFont() const
{
    return m_details->font();
}
