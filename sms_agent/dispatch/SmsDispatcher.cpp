#include "SmsDispatcher.h"

#include "DatabaseSettings.h"
#include "GsmModem.h"
#include "SmsQueue.h"
#include "StoreSql.h"

#include <QSqlDatabase>
#include <QSysInfo>
#include <QUuid>

namespace {

QSqlDatabase openStore(const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen()) {
        QString error;
        if (!OpenStoreConnection(db, &error)) {
            throw StoreError(error);
        }
    }
    return db;
}

} // namespace

SmsDispatcher::SmsDispatcher(QString connectionName, GsmModem& modem)
    : m_connectionName(std::move(connectionName)), m_modem(modem),
      // Fits ClaimedBy (100 characters): the computer's name, then a key of this agent.
      m_claimant(QSysInfo::machineHostName().left(60) + QLatin1Char('/') +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

SmsDispatcher::PassEnd SmsDispatcher::RunPass(const Hooks& hooks) {
    PassEnd end = PassEnd::Finished;
    try {
        runRows(hooks, &end);
    } catch (const std::exception& e) {
        // The next pass starts on a new connection; the window keeps dispatching.
        hooks.log(QString::fromUtf8(e.what()));
        QSqlDatabase::database(m_connectionName, false).close();
        return PassEnd::Failed;
    }
    return end;
}

void SmsDispatcher::runRows(const Hooks& hooks, PassEnd* end) {
    QSqlDatabase db = openStore(m_connectionName);

    // A message already sent is never sent again: its state is written before anything else.
    for (auto it = m_unmarked.begin(); it != m_unmarked.end();) {
        SmsQueue::Mark(db, it.key(), m_claimant, it.value());
        it = m_unmarked.erase(it);
    }

    const QList<SmsQueue::Row> rows = SmsQueue::ReadQueue(db);
    for (const SmsQueue::Row& row : rows) {
        if (hooks.stopRequested()) {
            *end = PassEnd::Stopped;
            return;
        }
        const QString number = row.SmsTel.trimmed();
        if (number.isEmpty()) {
            continue;
        }
        hooks.log(QStringLiteral("正在发送短信,该号码:") + row.SmsTel);
        hooks.processEvents();
        // A pause or exit while events were processed: the modem may be closed by now.
        if (hooks.stopRequested()) {
            *end = PassEnd::Stopped;
            return;
        }
        // Deleted since the queue was read, sent by another agent, or being sent by one.
        if (!SmsQueue::Claim(db, row.Auid, m_claimant)) {
            continue;
        }
        const bool sent = m_modem.Sms_Send(row.SmsTel, row.SmsText) == 1;
        m_unmarked.insert(row.Auid, sent);
        hooks.log((sent ? QStringLiteral("发送成功,该号码:") : QStringLiteral("发送失败,该号码:")) +
                  row.SmsTel);
        SmsQueue::Mark(db, row.Auid, m_claimant, sent);
        m_unmarked.remove(row.Auid);
    }
}
