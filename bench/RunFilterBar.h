#pragma once
// The choice of runs a quality engineer reads: a period (today, this week, from one
// day to another), an outcome, a station and an operator.

#include "History.h"

#include <QDate>
#include <QWidget>

class QComboBox;
class QDateEdit;

class RunFilterBar : public QWidget {
    Q_OBJECT

public:
    enum Period { AnyTime, Today, ThisWeek, Days };

    explicit RunFilterBar(QWidget* parent = nullptr);

    // The runs chosen, on the local calendar as of today (the serial is not this bar's).
    history::RunFilter filter(const QDate& today = QDate::currentDate()) const;

    // What the lists offer besides "any"; the choices made stay where still offered.
    void setNames(const history::RunNames& names);
    // The same choices as other's, without a changed() for each.
    void copyFrom(const RunFilterBar& other);

    QComboBox* periodBox() const { return m_period; }
    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QComboBox* outcomeBox() const { return m_outcome; }
    QComboBox* stationBox() const { return m_stationBox; }
    QComboBox* operatorBox() const { return m_operatorBox; }

signals:
    void changed();

private:
    QComboBox* m_period;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_outcome;
    QComboBox* m_stationBox;
    QComboBox* m_operatorBox;
    bool m_quiet = false;
};
