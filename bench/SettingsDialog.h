#pragma once
// The station's settings, edited: how the card is driven, where the history is, the
// station's name. Nothing is kept until OK, and OK refuses what cannot be used.

#include "StationSettings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Why settings, or a database text, cannot be used; empty when they can.
    using SettingsCheck = std::function<QString(const StationSettings&)>;
    using Check = std::function<QString(const QString&)>;

    SettingsDialog(const StationSettings& settings, SettingsCheck checkSettings, Check checkDatabase,
                   QWidget* parent = nullptr);

    StationSettings settings() const;
    // Why the fields cannot be kept as they are, or empty.
    QString problem() const;

    void accept() override;

private:
    StationSettings m_original;  // what the dialog does not edit is kept as it was
    SettingsCheck m_checkSettings;
    Check m_checkDatabase;
    QLineEdit* m_base;
    QLineEdit* m_map;
    QSpinBox* m_settle;
    QSpinBox* m_timeout;
    QSpinBox* m_cycles;
    QLineEdit* m_database;
    QLineEdit* m_station;
    QCheckBox* m_requireOperator;
};
