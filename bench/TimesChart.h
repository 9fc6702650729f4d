#pragma once
// Operate and release times of each channel against the settle limit, so that a relay
// that is getting slow shows before it fails.

#include "RunRecord.h"

#include <QChartView>
#include <QList>

class QBarSet;
class QLineSeries;

class TimesChart : public QChartView {
    Q_OBJECT

public:
    explicit TimesChart(QWidget* parent = nullptr);

    void clear();
    // The worst (max) operate and release time of each channel, in milliseconds; a
    // time that was not measured is drawn as 0.
    void setRecord(const RunRecord& record);

    QList<qreal> operateMs() const;
    QList<qreal> releaseMs() const;
    qreal settleLimitMs() const;

private:
    QBarSet* m_operate;
    QBarSet* m_release;
    QLineSeries* m_limit;
    class QValueAxis* m_axisY;
};
