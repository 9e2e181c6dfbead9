#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The message queue in the store (SmsTable) as the agent sees it. The front desk inserts rows
// with State "未发送"; the agent sets State, and deletes rows on its operator's command.
namespace SmsQueue {

inline const QString Queued = QStringLiteral("未发送");
inline const QString Sent = QStringLiteral("已成功发送");
inline const QString Failed = QStringLiteral("发送失败");

struct Row {
    qint64 Auid = 0;
    QString SmsText;
    QString SmsTel;
    QString State;
    QString SmsDate;
    QString UserNo;
    QString ShopNo;
};

// Every row not yet sent (queued and failed), read whole and the query finished, in key order.
// Throws StoreError.
QList<Row> ReadQueue(const QSqlDatabase& db);

// Deletes one row by its key; returns the rows deleted.
int DeleteRow(const QSqlDatabase& db, qint64 auid);

enum class DeleteKind { Sent, Queued, Failed, All };
// Deletes the rows of one state, or every row; returns the rows deleted.
int DeleteRows(const QSqlDatabase& db, DeleteKind kind);

// How long a claim holds when its agent never marks the row (it died, or lost the store).
constexpr int ClaimMinutes = 5;

// Claims a row not yet sent for one agent: true when this agent may send it now. False when the
// row is gone, was sent meanwhile, or another agent's claim on it is still fresh.
bool Claim(const QSqlDatabase& db, qint64 auid, const QString& claimant);

// Sets the state of a row that this agent claimed and lets the claim go; false when no row
// changed (the row was deleted, or the claim expired and another agent took it).
bool Mark(const QSqlDatabase& db, qint64 auid, const QString& claimant, bool sent);

// Row 2 of OptionTable (a GSM modem is set up on the server), added with the flag true when it
// is missing; an existing row stays as it is, even with the flag false.
void AddModemFlag(const QSqlDatabase& db);

} // namespace SmsQueue
