/*
 * Shows the figures of the runs chosen in a filter bar: four large numbers, two charts, and a
 * table each for stations and operators. refresh() sends the filter to the HistorySource and
 * numbers the question with m_asked; the answer comes back through a callback and goes to
 * showFigures, which redraws all parts from one Statistics. A missing answer takes the same path
 * with an empty Statistics, so old figures do not stay on screen. The charts are built anew each
 * time, while the tables and number labels are kept and refilled.
 */
#include "StatisticsView.h"

#include "RunFilterBar.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace {

// More days than this and a day is no longer marked by a point.
constexpr size_t MAX_MARKED_DAYS = 31;

// name becomes the object name of the value label, which card() searches for; title is the source
// text, translated in the constructor.
struct Card {
    const char* name;
    const char* title;
};
// showFigures looks the labels up by these names and uses the result without a null test, so a
// name has to be changed in both places. The context "StatisticsView" must match the class whose
// tr() translates the titles.
constexpr Card CARDS[] = {{"cards", QT_TRANSLATE_NOOP("StatisticsView", "Cards tested")},
                          {"runs", QT_TRANSLATE_NOOP("StatisticsView", "Runs")},
                          {"firstPassYield", QT_TRANSLATE_NOOP("StatisticsView", "First-pass yield")},
                          {"finalYield", QT_TRANSLATE_NOOP("StatisticsView", "Final yield")}};

// A verdict keeps its colour from chart to chart; one the check adds later gets grey.
QColor VerdictColour(const QString& verdict)
{
    static const std::map<QString, QColor> COLOURS = {
        {QStringLiteral("stuck-at-1"), QColor(0xc6, 0x28, 0x28)}, {QStringLiteral("no-response"), QColor(0x6a, 0x1b, 0x9a)},
        {QStringLiteral("miswired"), QColor(0x15, 0x65, 0xc0)},   {QStringLiteral("shorted"), QColor(0xef, 0x6c, 0x00)},
        {QStringLiteral("no-release"), QColor(0x00, 0x83, 0x8f)}, {QStringLiteral("bouncy"), QColor(0x9e, 0x9d, 0x24)},
        {QStringLiteral("slow"), QColor(0x8d, 0x6e, 0x63)}};
    const auto found = COLOURS.find(verdict);
    return found == COLOURS.end() ? QColor(0x75, 0x75, 0x75) : found->second;
}

QChartView* NewChartView(const QString& name, QWidget* parent)
{
    auto* view = new QChartView(parent);
    view->setAccessibleName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 220);
    // Nothing in it takes keys: the Tab key passes it by.
    view->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own inside the view, with its own focus policy.
    view->viewport()->setFocusPolicy(Qt::NoFocus);
    return view;
}

// A count axis from 0 with whole-number ticks, about five of them.
QValueAxis* CountAxis(qreal most, const QString& title)
{
    auto* axis = new QValueAxis;
    // The least of 1, 2, 5, 10, 20, 50, ... that reaches the top in five steps.
    qreal step = 1;
    // For a top of 37 the step goes 1, 2, 5 (reaches 25) and then 10 (reaches 50), where it stops;
    // the axis ends at 40, the first multiple of 10 not below 37. The inner test keeps a step that
    // already suffices from growing further.
    for (qreal decade = 1; step * 5 < most; decade *= 10)
        for (const qreal factor : {1.0, 2.0, 5.0})
            if (step * 5 < most)
                step = factor * decade;
    // With nothing to count the rounded top is 0, and the step of 1 keeps the axis from having no
    // length.
    axis->setRange(0, std::max<qreal>(step, std::ceil(most / step) * step));
    // Dynamic ticks stand at multiples of the interval from the anchor, so labels fall on whole
    // counts; a fixed number of ticks would divide the range evenly instead.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTitleText(title);
    return axis;
}

// Puts chart in view and ends the one it showed before.
void Replace(QChartView* view, QChart* chart)
{
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // setChart hands the earlier chart back to the caller to delete. It is deleted after the
    // exchange, so the view never holds a deleted chart; its series and axes go with it.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

QTableWidget* NewTable(const QString& name, const QString& first, QWidget* parent)
{
    // Five columns, in the order in which Fill lists its cells.
    auto* table = new QTableWidget(0, 5, parent);
    table->setAccessibleName(name);
    table->setHorizontalHeaderLabels({first, StatisticsView::tr("Runs"), StatisticsView::tr("Cards"),
                                      StatisticsView::tr("First-pass yield"), StatisticsView::tr("Final yield")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then moves on to the next widget instead of from cell to cell.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void Fill(QTableWidget* table, const std::vector<history::Figures>& groups)
{
    // Drops rows left over from a longer list; in the rows that stay, setItem deletes the item it
    // replaces.
    table->setRowCount(int(groups.size()));
    for (int row = 0; row < int(groups.size()); ++row) {
        const history::Figures& f = groups[size_t(row)];
        // Both yields are shares of the cards, not of the runs: a card tested three times counts
        // once below the line. A group without a name shows as "(none)".
        const QStringList cells = {f.name.isEmpty() ? StatisticsView::tr("(none)") : f.name, QString::number(f.runs),
                                   QString::number(f.cards), StatisticsView::yieldText(f.firstPass, f.cards),
                                   StatisticsView::yieldText(f.finalPass, f.cards)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
}

}  // namespace

StatisticsView::StatisticsView(QWidget* parent) : QWidget(parent)
{
    m_filters = new RunFilterBar(this);
    auto* again = new QPushButton(tr("&Refresh"), this);
    again->setAccessibleName(tr("Count the figures again"));
    // Lets Return press the button when it has the focus; outside a dialog a push button does not
    // do so by default.
    again->setAutoDefault(true);

    auto* cards = new QHBoxLayout;
    for (const Card& card : CARDS) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* title = new QLabel(tr(card.title), frame);
        auto* value = new QLabel(QStringLiteral("-"), frame);
        value->setObjectName(QLatin1String(card.name));
        value->setAccessibleName(tr(card.title));
        QFont big = value->font();
        big.setPointSizeF(big.pointSizeF() * 2.4);
        big.setBold(true);
        value->setFont(big);
        auto* box = new QVBoxLayout(frame);
        box->addWidget(title);
        box->addWidget(value);
        cards->addWidget(frame, 1);
    }

    m_problemLabel = new QLabel(this);
    m_problemLabel->setAccessibleName(tr("Why the history cannot be read"));
    // The text's width is ignored in the layout, so a long database message cannot force the
    // window wider; showFigures puts the whole message in the tool tip.
    m_problemLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_problemLabel->setStyleSheet(QStringLiteral("color: #c62828"));
    m_problemLabel->hide();

    m_days = NewChartView(tr("Cards and yields per day"), this);
    m_failures = NewChartView(tr("Failures by channel and verdict"), this);
    m_stations = NewTable(tr("Figures per station"), tr("Station"), this);
    m_operators = NewTable(tr("Figures per operator"), tr("Operator"), this);

    auto* charts = new QSplitter(Qt::Vertical, this);
    charts->addWidget(m_days);
    charts->addWidget(m_failures);
    auto* tables = new QSplitter(Qt::Vertical, this);
    tables->addWidget(m_stations);
    tables->addWidget(m_operators);
    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(charts);
    lower->addWidget(tables);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(m_filters, 1);
    top->addWidget(again);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(cards);
    layout->addWidget(m_problemLabel);
    layout->addWidget(lower, 1);

    // A changed filter and the button both ask the history anew; nothing is filtered from figures
    // already held.
    connect(m_filters, &RunFilterBar::changed, this, &StatisticsView::refresh);
    connect(again, &QPushButton::clicked, this, &StatisticsView::refresh);
    // Comes last because it writes to the labels, tables and charts made above; it gives them
    // their empty state before a source is set.
    showFigures({}, {});
}

void StatisticsView::setSource(HistorySource* source)
{
    m_source = source;
    // Figured when looked at (the window asks as its tab is shown): a station's
    // history reader has the operator's questions to answer first.
    if (isVisible() || !m_source)
        refresh();
    else
        showFigures(std::nullopt, {});
}

void StatisticsView::refresh()
{
    // Raised before the test for a source, so that taking the history away also makes an answer
    // still under way out of date.
    const quint64 asked = ++m_asked;
    if (!m_source) {
        showFigures(std::nullopt, tr("no history open"));
        emit shown();
        return;
    }
    // What the filters offer, as the history holds it now.
    m_source->names([this, source = m_source](const history::RunNames& names, const QString&) {
        // The names do not depend on the filter, so an answer to an earlier refresh is still good;
        // only one from a source since replaced is dropped.
        if (source == m_source)
            m_filters->setNames(names);
    });
    // Only the last question's answer is shown: an earlier one may come after it.
    m_source->statistics(m_filters->filter(), [this, asked](const std::optional<history::Statistics>& statistics,
                                                            const QString& problem) {
        if (asked != m_asked)
            return;
        showFigures(statistics, problem);
        // Sent after the widgets are filled, so a listener finds the new figures in place.
        emit shown();
    });
}

QLabel* StatisticsView::card(const QString& name) const
{
    // Searches the whole tree below this widget, as the labels sit inside their frames; an unknown
    // name gives a null pointer.
    return findChild<QLabel*>(name);
}

QString StatisticsView::yieldText(qint64 passed, qint64 cards)
{
    // Without cards there is no share to give, and the division is avoided; 47 of 50 cards read
    // "94.0 %".
    if (cards <= 0)
        return QStringLiteral("-");
    return QStringLiteral("%1 %").arg(100.0 * double(passed) / double(cards), 0, 'f', 1);
}

void StatisticsView::showFigures(const std::optional<history::Statistics>& statistics, const QString& problem)
{
    m_statistics = statistics;
    m_problem = problem;
    m_problemLabel->setText(tr("The history cannot be read: %1").arg(problem));
    m_problemLabel->setToolTip(problem);
    m_problemLabel->setVisible(!problem.isEmpty());
    // Stands in when there is no answer, so that the calls that fill the tables and charts also
    // empty them. It is declared here because shown may refer to it until the end of the method.
    const history::Statistics none;
    const history::Statistics& shown = statistics ? *statistics : none;
    const history::Figures& total = shown.total;
    card(QStringLiteral("cards"))->setText(QString::number(total.cards));
    card(QStringLiteral("runs"))->setText(QString::number(total.runs));
    card(QStringLiteral("firstPassYield"))->setText(yieldText(total.firstPass, total.cards));
    card(QStringLiteral("finalYield"))->setText(yieldText(total.finalPass, total.cards));
    Fill(m_stations, shown.stations);
    Fill(m_operators, shown.operators);
    showDays(shown.days);
    showFailures(shown.failures);
}

void StatisticsView::showDays(const std::vector<history::Figures>& days)
{
    auto* chart = new QChart;
    chart->setTitle(tr("Cards tested and yields per day"));
    // A time axis, so that a hundred days read as well as three; each day at its noon.
    const auto line = [&](const QString& name, const QColor& colour, Qt::PenStyle style) {
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(QPen(colour, 3, style));
        series->setPointsVisible(days.size() <= MAX_MARKED_DAYS);
        series->setMarkerSize(8);
        // A series has to be in the chart before an axis can be attached to it, which happens
        // further down.
        chart->addSeries(series);
        return series;
    };
    QLineSeries* cards = line(tr("cards"), QColor(0x54, 0x6e, 0x7a), Qt::SolidLine);
    QLineSeries* firstPass = line(tr("first-pass yield %"), QColor(0x1e, 0x88, 0xe5), Qt::SolidLine);
    QLineSeries* final = line(tr("final yield %"), QColor(0x2e, 0x7d, 0x32), Qt::DashLine);
    qint64 most = 0;
    QDate first, last;
    for (const history::Figures& day : days) {
        const QDate date = QDate::fromString(day.name, Qt::ISODate);
        // Noon in local time puts the point midway between the midnights that bound its day on the
        // axis.
        const qreal x = qreal(QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch());
        cards->append(x, qreal(day.cards));
        // Multiplied by 100 for the right-hand axis, which runs from 0 to 100.
        firstPass->append(x, 100.0 * day.FirstPassYield());
        final->append(x, 100.0 * day.FinalYield());
        most = std::max(most, day.cards);
        // An invalid date means no day seen yet. Taking the least and greatest makes the axis
        // independent of the order of days.
        first = first.isValid() ? std::min(first, date) : date;
        last = last.isValid() ? std::max(last, date) : date;
    }
    // Without days the axis still needs a valid range, so it shows today.
    if (!first.isValid())
        first = last = QDate::currentDate();
    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("MM-dd"));
    // Runs to the midnight after the last day, so that its noon is inside. Three days have four
    // midnights: daysTo gives 2, and 2 more make the four ticks. Eight days reach the limit of
    // nine ticks, and longer periods are cut into eight equal parts.
    axisX->setRange(QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0)));
    // A tick each midnight while they fit, else about eight evenly.
    axisX->setTickCount(int(std::min<qint64>(first.daysTo(last) + 2, 9)));
    chart->addAxis(axisX, Qt::AlignBottom);
    QValueAxis* axisCards = CountAxis(qreal(most), tr("cards"));
    chart->addAxis(axisCards, Qt::AlignLeft);
    auto* axisYield = new QValueAxis;
    axisYield->setRange(0, 100);
    axisYield->setLabelFormat(QStringLiteral("%d %%"));
    // Leaves the grid to the cards axis; two grids with different steps would cross.
    axisYield->setGridLineVisible(false);
    chart->addAxis(axisYield, Qt::AlignRight);
    for (QLineSeries* series : {cards, firstPass, final})
        series->attachAxis(axisX);
    // Counts are read on the left and yields on the right, so a few cards are not flattened by a
    // scale up to 100.
    cards->attachAxis(axisCards);
    firstPass->attachAxis(axisYield);
    final->attachAxis(axisYield);
    Replace(m_days, chart);
}

void StatisticsView::showFailures(const std::vector<history::ChannelFailures>& failures)
{
    constexpr int CHANNELS = 16;
    auto* chart = new QChart;
    chart->setTitle(failures.empty() ? tr("No channel failed") : tr("Failures by channel and verdict"));
    std::map<QString, QList<qreal>> byVerdict;
    qreal tallest = 0;
    // Sums all verdicts of a channel, because stacked bars reach that sum: 4 miswired and 2 slow
    // make a bar of 6, and an axis made for 4 would cut it off.
    QList<qreal> perChannel(CHANNELS, 0);
    for (const history::ChannelFailures& failure : failures) {
        // The channel is used as an index into lists of 16, so a number outside 0 to 15 is left
        // out.
        if (failure.channel < 0 || failure.channel >= CHANNELS)
            continue;
        QList<qreal>& counts = byVerdict[failure.verdict];
        // A verdict met for the first time has an empty list, which this fills with 16 zeros; on
        // later rounds the size is already right and the counts stay.
        counts.resize(CHANNELS, 0);
        counts[failure.channel] += qreal(failure.runs);
        perChannel[failure.channel] += qreal(failure.runs);
        tallest = std::max(tallest, perChannel[failure.channel]);
    }
    auto* stacked = new QStackedBarSeries;
    // The map is sorted by verdict, so the bars are stacked in the same order after each refresh.
    for (const auto& [verdict, counts] : byVerdict) {
        auto* set = new QBarSet(verdict);
        // A value's position in the set is its category, so the list must hold all 16 channels,
        // zeros included.
        set->append(counts);
        set->setColor(VerdictColour(verdict));
        stacked->append(set);
    }
    chart->addSeries(stacked);
    auto* axisX = new QBarCategoryAxis;
    // Appended from 0 upwards to match the positions in the bar sets; channels without failures
    // keep their place.
    for (int channel = 0; channel < CHANNELS; ++channel)
        axisX->append(QString::number(channel));
    axisX->setTitleText(tr("channel"));
    chart->addAxis(axisX, Qt::AlignBottom);
    stacked->attachAxis(axisX);
    QValueAxis* axisY = CountAxis(tallest, tr("runs"));
    chart->addAxis(axisY, Qt::AlignLeft);
    stacked->attachAxis(axisY);
    Replace(m_failures, chart);
}
