#pragma once
// One stored run as a person reads it: who tested which card where and when, with
// what settings, and each channel's verdict, times and reason; the record's JSON,
// whole, behind a button for those who want it.

#include "History.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class RunDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { Channel, Input, Verdict, Operate, Release, Bounce, Reason, COLUMNS };

    RunDialog(const history::RunSummary& run, const QByteArray& record, QWidget* parent = nullptr);

    // The value shown beside a heading: "serial", "time", "station", "operator",
    // "outcome", "settings", "tool", "run"; nullptr for another name.
    QLabel* field(const QString& name) const;
    QTableWidget* channels() const { return m_channels; }
    QPushButton* jsonButton() const { return m_jsonButton; }
    QPlainTextEdit* recordText() const { return m_json; }

    // The settings of a record in one line: "3 cycles, settle 10 ms, ..., map identity".
    static QString settingsText(const QJsonObject& settings);

private:
    QTableWidget* m_channels;
    QPushButton* m_jsonButton;
    QPlainTextEdit* m_json;
};
