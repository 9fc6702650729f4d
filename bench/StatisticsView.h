#pragma once
// What a line asks of its history every day, over a period and the filters: how many
// cards were tested, how many passed at their first test and in the end, per day,
// station and operator, and which channel fails how, so that a worn relay socket or a
// bad harness shows as one tall bar. Every figure is counted by the database.

#include "Station.h"

#include <QWidget>

#include <optional>

class QChartView;
class QLabel;
class QTableWidget;
class RunFilterBar;

class StatisticsView : public QWidget {
    Q_OBJECT

public:
    explicit StatisticsView(QWidget* parent = nullptr);

    // The history read from; nullptr when there is none. Figures it again when shown.
    void setSource(HistorySource* source);
    // Figures the runs the filters choose again; shown() follows.
    void refresh();

    RunFilterBar* filterBar() const { return m_filters; }
    // The last figures shown; nothing before the first or when the history could not
    // be read (problem() says why).
    const std::optional<history::Statistics>& statistics() const { return m_statistics; }
    QString problem() const { return m_problem; }
    // The big figures: "cards", "runs", "firstPassYield", "finalYield".
    QLabel* card(const QString& name) const;
    QTableWidget* stationTable() const { return m_stations; }
    QTableWidget* operatorTable() const { return m_operators; }
    QChartView* dayChart() const { return m_days; }
    QChartView* failureChart() const { return m_failures; }

    // "87.5 %", or "-" when there is no card.
    static QString yieldText(qint64 passed, qint64 cards);

signals:
    // The figures asked for are on screen, or the reason they are not.
    void shown();

private:
    void showFigures(const std::optional<history::Statistics>& statistics, const QString& problem);
    void showDays(const std::vector<history::Figures>& days);
    void showFailures(const std::vector<history::ChannelFailures>& failures);

    HistorySource* m_source = nullptr;
    quint64 m_asked = 0;
    std::optional<history::Statistics> m_statistics;
    QString m_problem;
    RunFilterBar* m_filters;
    QLabel* m_problemLabel;
    QChartView* m_days;
    QChartView* m_failures;
    QTableWidget* m_stations;
    QTableWidget* m_operators;
};
