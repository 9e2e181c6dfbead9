#pragma once

// What the tests of the sending pass share: an agent with its modem on a pseudo-terminal, and
// rows queued as the front desk queues them.
#include "GammuModem.h"
#include "ModemSim.h"
#include "SmsDispatcher.h"
#include "SmsQueue.h"
#include "StoreSql.h"

#include <QStringList>
#include <functional>
#include <memory>

using Delivered = QList<QPair<QString, QString>>;

// One agent: its modem on a pseudo-terminal, a store connection of its own and the pass.
struct Agent {
    ModemSim sim;
    GammuModem modem;
    QStringList log;
    std::unique_ptr<SmsDispatcher> dispatcher;
    std::function<void()> onEvents = [] {};
    std::function<bool()> stop = [] { return false; };

    explicit Agent(const QString& connectionName) {
        if (!modem.connectDevice(sim.path(), 9600)) {
            qFatal("modem did not connect: %s", qPrintable(modem.lastError()));
        }
        dispatcher = std::make_unique<SmsDispatcher>(connectionName, modem);
    }

    SmsDispatcher::PassEnd pass() {
        SmsDispatcher::Hooks hooks;
        hooks.log = [this](const QString& line) { log << line; };
        hooks.processEvents = [this] { onEvents(); };
        hooks.stopRequested = [this] { return stop(); };
        return dispatcher->RunPass(hooks);
    }
};

// A row as the front desk queues it.
inline qint64 queue(const QSqlDatabase& db, const QString& number, const QString& text,
                    const QString& state = SmsQueue::Queued) {
    return ExecScalar(db,
                      QStringLiteral("INSERT INTO SmsTable (SmsText, SmsTel, State, SmsDate, "
                                     "UserNo, ShopNo) VALUES (:t, :n, :s, :d, '1001', '1') "
                                     "RETURNING Auid"),
                      {{QStringLiteral("t"), text},
                       {QStringLiteral("n"), number},
                       {QStringLiteral("s"), state},
                       {QStringLiteral("d"), QStringLiteral("2026-12-14 10:00:00")}})
        .toLongLong();
}

inline QString stateOf(const QSqlDatabase& db, qint64 auid) {
    return ExecScalar(db, QStringLiteral("SELECT State FROM SmsTable WHERE Auid = :id"),
                      {{QStringLiteral("id"), auid}})
        .toString();
}

// Sends like the modem it wraps, then runs an action (a fault of the store between the send and
// the mark).
class AfterSend : public GsmModem {
public:
    AfterSend(GsmModem& inner, std::function<void()> action)
        : m_inner(inner), m_action(std::move(action)) {}
    bool Sms_Connection(int port, int baud) override { return m_inner.Sms_Connection(port, baud); }
    int Sms_Send(const QString& number, const QString& text) override {
        const int result = m_inner.Sms_Send(number, text);
        if (m_action) {
            std::exchange(m_action, nullptr)();
        }
        return result;
    }
    void Sms_Disconnection() override { m_inner.Sms_Disconnection(); }

private:
    GsmModem& m_inner;
    std::function<void()> m_action;
};

inline const QString longText = QStringLiteral("尊敬的会员，您本次消费已成功。").repeated(10);
