#pragma once

#include "Money.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

// One card, one writer.
//
// Every operation that checks a card and then writes for it (top-up, sale, cancellation, points,
// gift, card change, deletion) opens a StoreTransaction, takes the card with LockCard, applies
// its own checks to the values LockCard read (state, expiry, limits) and writes inside that same
// transaction. A label or a box read before the lock is for display only: limits, the balance a
// receipt shows and every message use the locked values. A second workstation that wants the
// same card waits until the first commits or rolls back, and then reads what the first wrote.
//
// - PostgreSQL: the card's CardInfo row is taken SELECT ... FOR UPDATE. At READ COMMITTED every
//   later statement of the transaction sees what the previous holder committed. The wait is
//   bounded by the connection's lock_timeout (StoreLockTimeoutMs); running out of it gives a
//   StoreError, shown to the operator.
// - SQLite: StoreTransaction's BEGIN IMMEDIATE already serialises writers over the whole file;
//   the busy timeout of the connection bounds the wait.
//
// The lock only locks and reads; callers take any state they accept. The retail customer "00"
// has no card row and is never locked.

// A card as it stands inside the transaction that holds its lock.
struct LockedCard {
    QString CardNo, Pname, Tel, CardState, InvaildDate, Pwd; // Pwd: the stored one-way hash
    int LevelId = 0;
    bool IsInvaildDate = false;
    bool IsPwd = false;
    std::optional<Money> balance; // null without money rows
    std::optional<Money> points;  // null without points rows
};

// Inside an open StoreTransaction on db: locks the card (PostgreSQL: its CardInfo row
// SELECT ... FOR UPDATE; SQLite: the transaction's BEGIN IMMEDIATE already serialises writers),
// then reads the card, its balance and points afresh. nullopt when no card has that number.
// Throws StoreError (a lock_timeout on PostgreSQL gives a StoreError too).
std::optional<LockedCard> LockCard(const QSqlDatabase& db, const QString& cardNo);
