/*
 * Lets a person narrow the list of runs by period, outcome, station and operator, and turns the
 * choice into a history::RunFilter on request. Each name box keeps the stored name as item data,
 * and an item without data means no restriction; filling, copying and filtering all rest on that.
 * A change by hand emits changed(), while refilling the names or copying another bar stays silent.
 */
#include "RunFilterBar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>

namespace {

// Offers "any" (no data) and then names, keeping the one chosen if it is still there.
void Offer(QComboBox* box, const QString& any, const QStringList& names, bool upperCase = false)
{
    // The choice is remembered by its data, since clear() drops it and its index may shift: with B
    // chosen and A, B, C offered anew, B is found at index 2.
    const QVariant chosen = box->currentData();
    // Clearing and refilling move the current index several times; unblocked, each move would pass
    // for a choice by hand.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(any);
    // Only the text is altered for display. The data stays the name as stored, and an empty name
    // is still valid data, so "(none)" differs from "any".
    for (const QString& name : names)
        box->addItem(upperCase ? name.toUpper() : name.isEmpty() ? RunFilterBar::tr("(none)") : name, name);
    const int again = chosen.isValid() ? box->findData(chosen) : 0;
    if (again >= 0) {
        box->setCurrentIndex(again);
    } else {
        // A name gone from the history stays chosen: the choice is the person's.
        box->addItem(upperCase ? chosen.toString().toUpper() : chosen.toString(), chosen);
        box->setCurrentIndex(box->count() - 1);
    }
}

// Gives box the same choice as like, matched by data, adding the entry if box does not offer it.
// The box's signals still fire, so the caller has to silence them.
void Choose(QComboBox* box, const QComboBox* like)
{
    const QVariant chosen = like->currentData();
    int index = chosen.isValid() ? box->findData(chosen) : 0;
    if (index < 0) {
        box->addItem(like->currentText(), chosen);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

QDateTime StartOf(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

}  // namespace

RunFilterBar::RunFilterBar(QWidget* parent) : QWidget(parent)
{
    m_period = new QComboBox(this);
    m_period->setAccessibleName(tr("Period"));
    // The order must match the constants that filter() and the handler below compare the index
    // with.
    m_period->addItems({tr("Any time"), tr("Today"), tr("This week"), tr("From - to")});
    m_from = new QDateEdit(QDate::currentDate(), this);
    m_from->setAccessibleName(tr("First day"));
    m_to = new QDateEdit(QDate::currentDate(), this);
    m_to->setAccessibleName(tr("Last day"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
    }
    m_outcome = new QComboBox(this);
    m_outcome->setAccessibleName(tr("Outcome"));
    m_stationBox = new QComboBox(this);
    m_stationBox->setAccessibleName(tr("Station"));
    m_operatorBox = new QComboBox(this);
    m_operatorBox->setAccessibleName(tr("Operator"));
    // Gives each box its "any" item, so that filter() works before any names are known.
    setNames({});

    auto* period = new QLabel(tr("&Period:"), this);
    period->setBuddy(m_period);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(period);
    layout->addWidget(m_period);
    layout->addWidget(m_from);
    layout->addWidget(new QLabel(QStringLiteral("-"), this));
    layout->addWidget(m_to);
    layout->addSpacing(12);
    for (QComboBox* box : {m_outcome, m_stationBox, m_operatorBox}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        layout->addWidget(box);
    }
    layout->addStretch(1);

    const auto changedByHand = [this] {
        if (!m_quiet)
            emit changed();
    };
    // The date fields are switched even while m_quiet is set, so a copied period leaves them
    // enabled or disabled correctly.
    connect(m_period, &QComboBox::currentIndexChanged, this, [this, changedByHand](int index) {
        m_from->setEnabled(index == Days);
        m_to->setEnabled(index == Days);
        changedByHand();
    });
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, [this, changedByHand] {
            // The dates count only under "From - to"; otherwise changing them would not alter the
            // filter.
            if (m_period->currentIndex() == Days)
                changedByHand();
        });
    for (QComboBox* box : {m_outcome, m_stationBox, m_operatorBox})
        connect(box, &QComboBox::currentIndexChanged, this, changedByHand);
}

history::RunFilter RunFilterBar::filter(const QDate& today) const
{
    history::RunFilter filter;
    switch (m_period->currentIndex()) {
    case Today:
        filter.from = StartOf(today);
        filter.to = StartOf(today.addDays(1));
        break;
    case ThisWeek: {
        // Days since the week began by the locale; the 7 added keeps it from going negative. On a
        // Wednesday (3) with weeks from Sunday (7), (3 - 7 + 7) % 7 = 3 days back, and the end is
        // 4 days ahead.
        const int back = (today.dayOfWeek() - int(QLocale().firstDayOfWeek()) + 7) % 7;
        filter.from = StartOf(today.addDays(-back));
        filter.to = StartOf(today.addDays(7 - back));
        break;
    }
    case Days:
        // Both days whole, in either order.
        filter.from = StartOf(std::min(m_from->date(), m_to->date()));
        // The end is the midnight after the last day: the 10th and the 8th give the 8th 0:00 to
        // the 11th 0:00.
        filter.to = StartOf(std::max(m_from->date(), m_to->date()).addDays(1));
        break;
    // "Any time" leaves both ends unset.
    default:
        break;
    }
    if (const QVariant outcome = m_outcome->currentData(); outcome.isValid())
        filter.outcomes = {outcome.toString()};
    if (const QVariant station = m_stationBox->currentData(); station.isValid())
        filter.station = station.toString();
    if (const QVariant person = m_operatorBox->currentData(); person.isValid())
        filter.operatorName = person.toString();
    return filter;
}

void RunFilterBar::setNames(const history::RunNames& names)
{
    // Outcomes are shown in upper case, but the filter gets them as stored.
    Offer(m_outcome, tr("Any outcome"), names.outcomes, true);
    Offer(m_stationBox, tr("Any station"), names.stations);
    Offer(m_operatorBox, tr("Any operator"), names.operators);
}

void RunFilterBar::copyFrom(const RunFilterBar& other)
{
    // Keeps changed() from firing for each control set below; a caller that needs the new filter
    // has to ask for it.
    m_quiet = true;
    m_from->setDate(other.m_from->date());
    m_to->setDate(other.m_to->date());
    m_period->setCurrentIndex(other.m_period->currentIndex());
    Choose(m_outcome, other.m_outcome);
    Choose(m_stationBox, other.m_stationBox);
    Choose(m_operatorBox, other.m_operatorBox);
    m_quiet = false;
}
