/*
 * Locks one card inside a transaction the caller has opened, then reads it. First comes its
 * CardInfo row, taken FOR UPDATE on PostgreSQL. Then come its balance and points through Tdmm's
 * sum statement, which runs only after the lock is held.
 */
#include "CardLock.h"

#include "StoreSql.h"
#include "Tdmm.h"

std::optional<LockedCard> LockCard(const QSqlDatabase& db, const QString& cardNo) {
    const bool pg = IsPostgres(db);
    LockedCard card;
    {
        QSqlQuery q = ExecStatement(
            db,
            QStringLiteral("SELECT CardNo, Pname, Tel, CardState, InvaildDate, Pwd, LevelId, "
                           "IsInvaildDate, IsPwd FROM CardInfo WHERE CardNo = :CNo") +
                (pg ? QStringLiteral(" FOR UPDATE") : QString()),
            {{QStringLiteral("CNo"), cardNo}});
        // With no such card, the query is finished before nullopt is returned, just as on the path
        // that finds the card.
        if (!q.next()) {
            q.finish();
            return std::nullopt;
        }
        card.CardNo = StoreText(q.value(0));
        card.Pname = StoreText(q.value(1));
        card.Tel = StoreText(q.value(2));
        card.CardState = StoreText(q.value(3));
        card.InvaildDate = StoreText(q.value(4));
        card.Pwd = StoreText(q.value(5));
        card.LevelId = q.value(6).toInt();
        card.IsInvaildDate = q.value(7).toInt() != 0;
        card.IsPwd = q.value(8).toInt() != 0;
        q.finish();
    }
    // Read after the lock: these statements see every top-up or sale the previous holder
    // committed.
    const StoreParams params = {{QStringLiteral("CNo"), card.CardNo}};
    QSqlQuery sums = ExecStatement(db, Tdmm::BalanceAndPointsSql(), params);
    // With no sums row, balance and points stay null. A null sum also gives null, since
    // fromVariant returns nothing for null.
    if (sums.next()) {
        card.balance = Money::fromVariant(sums.value(0));
        card.points = Money::fromVariant(sums.value(1));
    }
    sums.finish();
    return card;
}
