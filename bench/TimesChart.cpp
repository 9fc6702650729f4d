/*
 * Draws a run's worst operate and release times as paired bars over 16 channels, with a dashed
 * line at the settle limit. The constructor builds the series and axes once; setRecord() and
 * clear() then change only the bar values, the line's points and the vertical range. No separate
 * copy of the figures is kept: the reading methods return what the chart holds.
 */
#include "TimesChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

namespace {

constexpr int CHANNELS = 16;

// An unmeasured time becomes 0, so its bar has no height; 2900 µs gives 2.9.
qreal milliseconds(const std::optional<double>& microseconds) { return microseconds ? *microseconds / 1000.0 : 0.0; }

QList<qreal> values(const QBarSet* set)
{
    QList<qreal> out;
    for (int i = 0; i < set->count(); ++i)
        out.append(set->at(i));
    return out;
}

}  // namespace

TimesChart::TimesChart(QWidget* parent) : QChartView(parent)
{
    setAccessibleName(tr("Operate and release times"));
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(360, 220);
    // Nothing in it takes keys: the Tab key passes it by.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);

    auto* chart = new QChart;
    chart->setTitle(tr("Worst operate and release time per channel (ms)"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));

    m_operate = new QBarSet(tr("operate"));
    m_release = new QBarSet(tr("release"));
    m_operate->setColor(QColor(0x1e, 0x88, 0xe5));
    m_release->setColor(QColor(0x8e, 0x24, 0xaa));
    auto* bars = new QBarSeries;
    bars->append(m_operate);
    bars->append(m_release);
    chart->addSeries(bars);

    m_limit = new QLineSeries;
    m_limit->setName(tr("settle limit"));
    m_limit->setPen(QPen(QColor(0xc6, 0x28, 0x28), 2, Qt::DashLine));
    chart->addSeries(m_limit);

    auto* axisX = new QBarCategoryAxis;
    for (int channel = 0; channel < CHANNELS; ++channel)
        axisX->append(QString::number(channel));
    QFont labels = axisX->labelsFont();
    labels.setPointSizeF(labels.pointSizeF() * 0.8);
    axisX->setLabelsFont(labels);
    chart->addAxis(axisX, Qt::AlignBottom);
    // Attaching works only once the chart holds both the series and the axis, so addSeries() and
    // addAxis() come first.
    bars->attachAxis(axisX);

    // The limit runs across the whole width: a value axis over the categories' span.
    auto* lineX = new QValueAxis;
    // Each category is centred on its index, so 16 of them span -0.5 to 15.5.
    lineX->setRange(-0.5, CHANNELS - 0.5);
    lineX->setVisible(false);
    chart->addAxis(lineX, Qt::AlignBottom);
    m_limit->attachAxis(lineX);

    m_axisY = new QValueAxis;
    m_axisY->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(m_axisY, Qt::AlignLeft);
    bars->attachAxis(m_axisY);
    m_limit->attachAxis(m_axisY);

    // The view takes ownership of the chart, which owns the series and axes the members point to.
    setChart(chart);
    clear();
}

// Leaves 16 zeros in each set, not empty sets, and a limit line without points.
void TimesChart::clear()
{
    m_operate->remove(0, m_operate->count());
    m_release->remove(0, m_release->count());
    for (int channel = 0; channel < CHANNELS; ++channel) {
        m_operate->append(0);
        m_release->append(0);
    }
    m_limit->clear();
    m_axisY->setRange(0, 10);
}

void TimesChart::setRecord(const RunRecord& record)
{
    // Indexed by channel number, so the record's order does not matter, a channel it lacks stays 0
    // and a repeated one keeps its last times.
    QList<qreal> operate(CHANNELS, 0.0), release(CHANNELS, 0.0);
    for (const ChannelResult& channel : record.channels) {
        if (channel.channel < 0 || channel.channel >= CHANNELS)
            continue;
        operate[channel.channel] = milliseconds(channel.operateUs.max);
        release[channel.channel] = milliseconds(channel.releaseUs.max);
    }
    m_operate->remove(0, m_operate->count());
    m_release->remove(0, m_release->count());
    m_operate->append(operate);
    m_release->append(release);

    const qreal limit = record.settleMs;
    m_limit->replace({QPointF(-0.5, limit), QPointF(CHANNELS - 0.5, limit)});
    const qreal highest = std::max({limit, *std::max_element(operate.begin(), operate.end()),
                                    *std::max_element(release.begin(), release.end())});
    // Leaves 15 % above the tallest bar or the limit: a limit of 10 with a worst time of 12 gives
    // 13.8. All zeros would give an empty range, hence the 10.
    m_axisY->setRange(0, highest > 0 ? highest * 1.15 : 10);
}

QList<qreal> TimesChart::operateMs() const { return values(m_operate); }

QList<qreal> TimesChart::releaseMs() const { return values(m_release); }

// Both points share one height, so the first is enough; after clear() there is none.
qreal TimesChart::settleLimitMs() const { return m_limit->count() > 0 ? m_limit->at(0).y() : 0; }
