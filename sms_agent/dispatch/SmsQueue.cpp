/*
 * SQL for SmsTable and OptionTable, written for both PostgreSQL and SQLite; the helpers below
 * supply each store's time expressions. A sender calls ReadQueue, then Claim on each row, then
 * Mark once the modem answers. Claim and Mark share ClaimedBy and ClaimedAt, so a claim lasts
 * until Mark clears it or ClaimMinutes pass. Failed rows are not State Sent, so the next ReadQueue
 * returns them again.
 */
#include "SmsQueue.h"

#include "StoreSql.h"

namespace SmsQueue {

namespace {

QString nowExpression(const QSqlDatabase& db) {
    return IsPostgres(db) ? QStringLiteral("LOCALTIMESTAMP(0)")
                          : QStringLiteral("datetime('now', 'localtime')");
}

QString expiredExpression(const QSqlDatabase& db) {
    // With ClaimMinutes at 5, this gives LOCALTIMESTAMP(0) - interval '5 minutes' on PostgreSQL. A
    // claim stamped before that moment counts as expired.
    return IsPostgres(db)
               ? QStringLiteral("LOCALTIMESTAMP(0) - interval '%1 minutes'").arg(ClaimMinutes)
               : QStringLiteral("datetime('now', 'localtime', '-%1 minutes')").arg(ClaimMinutes);
}

} // namespace

QList<Row> ReadQueue(const QSqlDatabase& db) {
    QSqlQuery q = ExecStatement(db,
                                QStringLiteral("SELECT Auid, SmsText, SmsTel, State, SmsDate, "
                                               "UserNo, ShopNo FROM SmsTable "
                                               "WHERE State <> :sent ORDER BY Auid"),
                                {{QStringLiteral("sent"), Sent}});
    QList<Row> rows;
    while (q.next()) {
        Row r;
        r.Auid = q.value(0).toLongLong();
        r.SmsText = q.value(1).toString();
        r.SmsTel = q.value(2).toString();
        r.State = q.value(3).toString();
        r.SmsDate = StoreText(q.value(4));
        r.UserNo = q.value(5).toString();
        r.ShopNo = q.value(6).toString();
        rows.append(r);
    }
    // An open read would hold SQLite's snapshot and make the marks fail.
    q.finish();
    return rows;
}

int DeleteRow(const QSqlDatabase& db, qint64 auid) {
    return ExecChange(db, QStringLiteral("DELETE FROM SmsTable WHERE Auid = :id"),
                      {{QStringLiteral("id"), auid}});
}

int DeleteRows(const QSqlDatabase& db, DeleteKind kind) {
    switch (kind) {
    case DeleteKind::All:
        // All returns here. The three state kinds fall through to the single filtered delete
        // below.
        return ExecChange(db, QStringLiteral("DELETE FROM SmsTable"));
    case DeleteKind::Sent:
    case DeleteKind::Queued:
    case DeleteKind::Failed:
        break;
    }
    const QString state = kind == DeleteKind::Sent     ? Sent
                          : kind == DeleteKind::Queued ? Queued
                                                       : Failed;
    return ExecChange(db, QStringLiteral("DELETE FROM SmsTable WHERE State = :state"),
                      {{QStringLiteral("state"), state}});
}

bool Claim(const QSqlDatabase& db, qint64 auid, const QString& claimant) {
    // One statement decides: of two agents that claim the same row, only one changes it.
    const QString sql =
        QStringLiteral("UPDATE SmsTable SET ClaimedBy = :me, ClaimedAt = %1 "
                       "WHERE Auid = :id AND State <> :sent "
                       "AND (ClaimedBy IS NULL OR ClaimedBy = :me OR ClaimedAt < %2)")
            .arg(nowExpression(db), expiredExpression(db));
    // Re-claiming one's own row refreshes ClaimedAt. For example, another agent's claim stamped
    // 10:00:00 blocks this agent until 10:05:01, when the stamp falls before the current time
    // minus five minutes.
    return ExecChange(db, sql,
                      {{QStringLiteral("me"), claimant},
                       {QStringLiteral("id"), auid},
                       {QStringLiteral("sent"), Sent}}) == 1;
}

bool Mark(const QSqlDatabase& db, qint64 auid, const QString& claimant, bool sent) {
    // Matching on ClaimedBy stops an agent whose claim was taken over from overwriting the state
    // written by the new claimant.
    return ExecChange(db,
                      QStringLiteral("UPDATE SmsTable SET State = :state, ClaimedBy = NULL, "
                                     "ClaimedAt = NULL WHERE Auid = :id AND ClaimedBy = :me"),
                      {{QStringLiteral("state"), sent ? Sent : Failed},
                       {QStringLiteral("id"), auid},
                       {QStringLiteral("me"), claimant}}) == 1;
}

void AddModemFlag(const QSqlDatabase& db) {
    // When a row with olnyId 2 already exists, the statement inserts nothing and does not fail.
    ExecChange(db, QStringLiteral("INSERT INTO OptionTable (olnyId, boolValue) VALUES (2, 1) "
                                  "ON CONFLICT (olnyId) DO NOTHING"));
}

} // namespace SmsQueue
