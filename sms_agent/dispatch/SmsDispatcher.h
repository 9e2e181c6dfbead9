#pragma once

#include <QMap>
#include <QString>
#include <functional>

class GsmModem;

// One sending pass over the queue: every row not yet sent goes out through the modem and is
// marked. Runs on the thread that owns its connection; the agent's window drives it from its
// timer, tests run it on threads of their own.
class SmsDispatcher {
public:
    struct Hooks {
        std::function<void(const QString&)> log; // one line of the activity log
        std::function<void()> processEvents;     // before each send: the window stays live
        std::function<bool()> stopRequested;     // checked at each row and right before a send
    };

    enum class PassEnd { Finished, Stopped, Failed };

    // connectionName: the store connection, opened again when it is closed (after a failed
    // pass). Each dispatcher claims rows under a name of its own.
    SmsDispatcher(QString connectionName, GsmModem& modem);

    PassEnd RunPass(const Hooks& hooks);

    const QString& claimant() const { return m_claimant; }
    // Rows sent or refused whose state could not be written yet: written first by the next pass.
    int unmarkedCount() const { return static_cast<int>(m_unmarked.size()); }

private:
    void runRows(const Hooks& hooks, PassEnd* end);

    QString m_connectionName;
    GsmModem& m_modem;
    QString m_claimant;
    QMap<qint64, bool> m_unmarked; // key -> sent
};
