#pragma once
// The operator's station: scan a serial, the card is checked in a thread of its own,
// the verdict is stored and then shown; the history of every card beside it.

#include "LiveLamps.h"
#include "SettingsDialog.h"
#include "Station.h"
#include "StationSettings.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class ChannelTile;
class HistoryView;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTabWidget;
class QTableWidget;
class ResultBanner;
class ResultKeeper;
class StatisticsView;
class TimesChart;

class BenchWindow : public QMainWindow {
    Q_OBJECT

public:
    using StationFactory = std::function<std::unique_ptr<Station>()>;
    using HistoryFactory = std::function<std::unique_ptr<HistorySource>(const QString& database)>;

    // makeStation is called once, in the run's thread; openHistory in this one, again
    // whenever the database changes. databaseOverride, when not empty, is used instead
    // of the settings' database for this session.
    BenchWindow(StationFactory makeStation, HistoryFactory openHistory, QSettings& settings,
                const QString& databaseOverride = QString(), QWidget* parent = nullptr);
    ~BenchWindow() override;

    // How the settings dialog tells settings or a database it cannot use; each returns
    // why, or empty.
    void setChecks(SettingsDialog::SettingsCheck checkSettings, SettingsDialog::Check checkDatabase);

    // A run is going: its card is tested, or its result is being kept.
    bool running() const { return m_running; }
    // The card's run has ended and its result is being stored.
    bool storing() const { return m_storing; }
    QString database() const;

    // For tests and the benchmark: the widgets as a person sees them.
    QLineEdit* serialField() const { return m_serial; }
    QLineEdit* operatorField() const { return m_operator; }
    QLineEdit* stationField() const { return m_station; }
    QPushButton* startButton() const { return m_start; }
    ResultBanner* banner() const { return m_banner; }
    TimesChart* chart() const { return m_chart; }
    ChannelTile* tile(int channel) const { return m_tiles.value(channel); }
    HistoryView* history() const { return m_history; }
    StatisticsView* statistics() const { return m_statistics; }
    QLabel* earlierTests() const { return m_earlier; }
    QTabWidget* tabs() const { return m_tabs; }
    // How many runs wait in the station's spool, and since when; hidden when none.
    QLabel* spoolLabel() const { return m_spoolLabel; }
    ResultKeeper* keeper() const { return m_keeper.get(); }
    // The last result in one line, for the station's log: "SERIAL: PASS, stored in ...".
    QString resultLine() const { return m_resultLine; }
    // The record of the last finished run, if it made one.
    const std::optional<RunRecord>& lastRecord() const { return m_last; }

public slots:
    void startRun();
    void stopRun();
    void showSettings();

signals:
    // A run ended and its result is on screen.
    void runShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void showOutcome(const RunOutcome& outcome);
    void showKept(const RunOutcome& outcome);
    void showSpool(int waiting, const QDateTime& oldest);
    bool refusesKey(QObject* watched, const QKeyEvent& key);
    void keepOperatorAndStation();
    void showLamps();
    void showDetails(const RunRecord& record);
    void showEarlierTests(const QString& serial);
    void setRunning(bool running);
    void serialEdited();
    void reopenHistory();
    void shutDownRun();

    QSettings& m_settings;
    StationSettings m_stationSettings;
    QString m_databaseOverride;
    HistoryFactory m_openHistory;
    std::unique_ptr<HistorySource> m_historySource;

    QThread m_runThread;
    QObject* m_runContext = nullptr;  // lives in m_runThread; runs are posted to it
    std::unique_ptr<Station> m_runStation;  // made and used in m_runThread only
    StationFactory m_makeStation;
    SettingsDialog::SettingsCheck m_checkSettings;
    SettingsDialog::Check m_checkDatabase;
    std::atomic<bool> m_cancel{false};
    LiveLamps m_lamps;
    QTimer m_lampTimer;
    bool m_running = false;
    bool m_storing = false;
    std::unique_ptr<ResultKeeper> m_keeper;
    bool m_refusingScan = false;  // a scan came during the run: the rest of it goes too
    QElapsedTimer m_refusedAt;
    std::optional<RunRecord> m_last;
    QString m_resultLine;

    QLineEdit* m_serial;
    QLineEdit* m_operator;
    QLineEdit* m_station;
    QLabel* m_earlier;
    QPushButton* m_start;
    ResultBanner* m_banner;
    QList<ChannelTile*> m_tiles;
    TimesChart* m_chart;
    QTableWidget* m_details;
    QTabWidget* m_tabs;
    QLabel* m_spoolLabel;
    HistoryView* m_history;
    StatisticsView* m_statistics;
};
