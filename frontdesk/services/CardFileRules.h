#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class Tdmm;

// The card file's edit and deletion of a member's card.
namespace CardFileRules {

// The record markers that a saved edit writes.
struct Markers {
    QString ModifyState;
    QString Restore1;
};
// ModifyState becomes "E" unless it is "N"; a card that was "停用" when the editor opened and now
// reads "已取卡" gets Restore1 "恢复"; a card that now reads "停用" gets an empty Restore1 (the
// second rule after the first).
Markers AfterEdit(const QString& openedCardState, const QString& cardState,
                  const QString& modifyState, const QString& restore1);

// The editable columns of a card as the editor holds them (the card number is never edited).
struct CardEdit {
    QString Pname;
    QString Psex;
    QString Tel;
    QString Paddr;
    QDate Birthday; // null: none
    QString ShenfenZheng;
    QDateTime RegisterDate; // null: none
    QString CardState;
    std::optional<int> LevelId;
    bool IsInvaildDate = false;
    QDate InvaildDate;
    bool IsPwd = false;
    // A new password, or nothing to keep the stored one. Stored one-way.
    std::optional<QString> NewPassword;
    QString Remark;
    Markers markers;
};
// Writes the edit to the card's row; false when no row has that number any more (deleted
// meanwhile at another workstation). Throws StoreError.
bool SaveEdit(const QSqlDatabase& db, const QString& cardNo, const CardEdit& edit);

enum class Deletion {
    Deleted,
    NotFound,
    // The card still has a balance or points (an empty sum counts as zero): deleting its row
    // would hand them to the next member registered on that number.
    HasBalanceOrPoints,
};
// Deletes the card's CardInfo row, only when its balance and points are zero; the journals and
// any BlackList row stay. Takes the card's lock (CardLock.h), so the check sees every committed
// top-up and none can slip in between the check and the deletion. Throws StoreError.
Deletion Delete(Tdmm& dmm, const QString& cardNo);

// The text of the refusal (caption "错误").
QString RefusalText();
// The text when an edit finds the card's row gone (caption "错误").
QString GoneText();

} // namespace CardFileRules
