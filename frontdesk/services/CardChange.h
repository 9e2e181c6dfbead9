#pragma once

#include "CardLock.h"
#include "Messages.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Replacing a member's card by a new number: his row and every journal row of the old number
// move to the new one in one unit, and the old number is retired (BlackList). His name, level,
// state, expiry, password, balance and points stay his.
namespace CardChange {

// The width of every card-number column.
constexpr int MaxCardNoLength = 100;

// The new number as it is checked and written: without blanks around it.
QString NewNumber(const QString& typed);

// The checks of a new number ("核对卡"), in this order.
enum class Problem {
    None,
    OldEmpty,   // "原卡号不能为空!"
    NewEmpty,   // "新卡号不能为空!"
    TooLong,    // longer than the column
    Retired,    // BlackList holds it
    MemberCard, // a member's card, or the retail customer "00"
    InJournals, // rows of a money or points journal carry it
};

// newNo as NewNumber gives it. Throws StoreError.
Problem CheckNewNumber(const QSqlDatabase& db, const QString& oldNo, const QString& newNo);

// How a message is shown: a box with caption and icon, or a plain message (caption empty,
// icon None).
struct Notice {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    bool plain = false;
};
Notice NoticeOf(Problem problem, const QString& newNo);

// The member the search found, for the page's labels.
struct Member {
    QString Pname;
    QString Tel;
    std::optional<Money> balance; // null without money rows
    bool retired = false;         // BlackList holds the number
};
// Nothing when no card has that number. Throws StoreError.
std::optional<Member> FindMember(const QSqlDatabase& db, const QString& cardNo);

// The search found a retired number.
QString RetiredOldText();
QString NegativeBalanceText(); // "检查发现余额不正确!"
QString SameNumberText();      // "不能自己换自己!"
QString DoneText();            // "已经成功换卡!"
// The old number no longer has its member (changed or deleted on another workstation).
QString OldCardGoneText();

enum class Result { Done, SameNumber, OldCardGone, OldRetired, NegativeBalance, NewRefused };

struct Outcome {
    Result result = Result::OldCardGone;
    Problem problem = Problem::None; // for NewRefused
    LockedCard card;                 // the member as locked (name and phone for his message)
    QString newNo;                   // as written
};

// One unit: takes the old card through the per-card lock, checks it again as it stands (it
// exists, is not retired, its balance is not negative) and the new number again (every check of
// CheckNewNumber), then retires the old number and moves CardInfo, RechargeRecords, UnRecharge
// and Jifentable to the new one. Anything short of Done has written nothing. Throws StoreError
// (the unit is then rolled back).
Outcome Change(const QSqlDatabase& db, const QString& oldNo, const QString& typedNewNo);

// The log line of a change; serverTime as the store's clock gave it.
QString LogText(const QDateTime& serverTime, const QString& oldNo, const QString& newNo,
                const QString& shopName);

} // namespace CardChange
