#pragma once
// Keeps the record of every finished run: stored in the history by a thread of its
// own, or, when the history has not taken it within the store bound, in the station's
// spool, so that the window never waits on a database. What waits in the spool is
// stored at start and every DRAIN_INTERVAL while runs wait.

#include "Station.h"

#include "History.h"

#include <QDateTime>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class ResultKeeper : public QObject {
    Q_OBJECT

public:
    // How long a store may take before its run is spooled instead: a connection's 10 s
    // and a statement or two.
    static constexpr std::chrono::milliseconds STORE_BOUND{15000};
    static constexpr std::chrono::milliseconds DRAIN_INTERVAL{30000};
    // How long keepNow waits for stores in hand before it spools them.
    static constexpr std::chrono::milliseconds CLOSING_GRACE{250};

    using Done = std::function<void(const Kept& kept)>;

    explicit ResultKeeper(QString spoolFolder = history::DefaultSpoolFolder(), QObject* parent = nullptr);
    // Spools what is not kept yet, then waits for the store in hand: a database that
    // hangs holds this, so the program's end does not wait for it (see main).
    ~ResultKeeper() override;

    // The history to store in, as a person gives it: empty for the default file, a
    // path, or a URI. Stores what waits in the spool there.
    void setDatabase(const QString& database);
    // Keeps the check's record json with context. done is called in this thread once
    // it is stored, spooled (the database refused it or did not answer within the
    // bound) or kept nowhere (then the record is also on standard error).
    void keep(const QByteArray& json, const history::RunContext& context, Done done);
    // Spools every record whose store has not answered within CLOSING_GRACE, and
    // calls its done: for the end of the program, which must not wait on the database.
    void keepNow();
    // Records handed to keep whose done has not been called.
    int outstanding() const { return int(m_pending.size()); }
    // Stores what waits in the spool, in the store's thread, unless a drain is going.
    void drain();

    // For tests: a bound other than STORE_BOUND, and the drain's period.
    void setStoreBound(std::chrono::milliseconds bound) { m_bound = bound; }
    QTimer& drainTimer() { return m_drainTimer; }

    // The spool as last seen: runs waiting, and when the oldest of them went in.
    int waiting() const { return m_waiting; }
    QDateTime oldestWaiting() const { return m_oldest; }
    const QString& spoolFolder() const { return m_spool.folder(); }

signals:
    void spoolChanged(int waiting, const QDateTime& oldest);

private:
    struct Pending {
        QByteArray json;
        history::Record record;
        history::RunContext context;
        Done done;
        std::shared_ptr<std::atomic<bool>> dropped;  // the store's thread leaves it be
        QTimer* bound = nullptr;
    };

    // In the store's thread.
    history::StoreResult store(const history::Record& record, const history::RunContext& context);
    void useDatabase(const QString& database);
    void flushSpool();
    void reportSpool();

    // In this thread.
    void post(std::function<void()> job, bool isDrain);
    void answered(quint64 job);
    bool stuck() const;
    void finish(quint64 id, const Kept& kept);
    Kept spoolNow(Pending& pending, const QString& why);
    void showSpool(int waiting, const QDateTime& oldest);

    history::Spool m_spool;
    std::chrono::milliseconds m_bound = STORE_BOUND;
    QThread m_thread;
    QObject* m_worker;  // lives in m_thread
    QObject m_replies;  // lives in this thread; replies die with it

    // The store's thread's own.
    std::unique_ptr<history::Database> m_database;
    QString m_databaseText;
    QString m_databaseProblem;
    bool m_databaseChosen = false;
    std::atomic<int> m_storesQueued{0};
    std::atomic<bool> m_stopping{false};

    // This thread's own.
    std::map<quint64, Pending> m_pending;
    quint64 m_nextId = 0;
    std::deque<std::pair<quint64, std::chrono::steady_clock::time_point>> m_unanswered;
    quint64 m_nextJob = 0;
    quint64 m_drainJob = 0;  // the drain not answered yet, or 0
    bool m_givenUp = false;  // a store outlived its bound and nothing has answered since
    QTimer m_drainTimer;
    int m_waiting = 0;
    QDateTime m_oldest;
    std::function<void()> m_allKept;  // while keepNow waits
};
