#pragma once
// The result in type large enough to read from across the bench: PASS or FAIL with
// the failed channels beneath, and a result that is not in the history shown so that
// nobody can take it for a stored PASS.

#include "RunRecord.h"
#include "Station.h"

#include <QFrame>

class QLabel;

class ResultBanner : public QFrame {
    Q_OBJECT

public:
    // What the banner shows; a stored PASS only in Pass.
    enum class State { Empty, Running, Pass, Fail, Unmeasured, NotStored, KeptNowhere, Error, Stopped };
    Q_ENUM(State)

    explicit ResultBanner(QWidget* parent = nullptr);

    void clear();
    void showRunning(const QString& serial);
    // The card's run has ended; its result is being stored.
    void showStoring(const QString& serial);
    // record's outcome as stored (Pass, Fail, Unmeasured for a card to test again, Error), or, when kept says it is not
    // stored, NotStored or KeptNowhere with the verdict and why.
    void showResult(const RunRecord& record, const Kept& kept);
    void showStopped();

    State state() const { return m_state; }
    QString headline() const;
    QString details() const;
    // The type of the reason lines beneath the headline.
    QFont reasonFont() const;

private:
    void show(State state, const QString& headline, const QString& details);

    State m_state = State::Empty;
    QLabel* m_headline;
    QLabel* m_details;
};
