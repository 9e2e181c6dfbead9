#pragma once

#include "Money.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class Tdmm;

// Points kept by hand: the member look-up of the points-by-hand and gift pages, points added or
// taken by hand, and the points rate that the sale divides a payment by. No widget here.
namespace Points {

// Called with the card locked and every row written, just before the commit (tests hold another
// workstation there).
using WhileLocked = std::function<void()>;

// --- Member look-up ----------------------------------------------------------------------------

// A member as the points and gift pages show him.
struct Member {
    QString CardNo;
    QString Pname;
    QString Tel;
    Money points; // 0 without points rows
};

// The card whose number is the typed text (trimmed), joined with its level: a card whose level
// row is gone is not found. State, expiry and retired numbers are not consulted: lost, returned
// and expired cards get points and gifts like any other. Leaves aqyCheckMember open on the card.
// Throws StoreError.
std::optional<Member> FindMember(Tdmm& dmm, const QString& typed);

// --- Typed values ------------------------------------------------------------------------------

// Points, a quantity: a number of at least 0 with at most two decimals (the columns keep
// hundredths), blanks around it allowed. A sign is refused, so that a negative value never turns
// a subtraction into an addition.
std::optional<Money> ParseValue(const QString& typed);
// The same form with an optional leading "-" (the points rate, a level's threshold).
std::optional<Money> ParseNumber(const QString& typed);
// The messages for a value that is not in these forms; `what` names the box or column.
QString ValueErrorText(const QString& what);
QString NumberErrorText(const QString& what);

// --- Points by hand ----------------------------------------------------------------------------

enum class Operation { Add, Subtract };
QString OperationWord(Operation op); // "增加", "减少"

// The question before the row is written: 你确定要给会员"<name>"操作:"<word>"积分,<value>积分.
QString ByHandQuestion(const QString& name, Operation op, const QString& valueText);
// Beizhu of the row: "手工增加积分. 操作员:" or "手工减去积分. 操作员:" + the operator number.
QString ByHandRemark(Operation op, int userNo);

struct ByHand {
    QString cardNo;
    Operation op = Operation::Add;
    Money value;
    int userNo = 0;
    int shopNo = 0;
};

// Writes the one points row (type 2 to add, 3 to subtract; a subtraction may leave the total
// below zero) with the card taken through the per-card lock, and reads the total again. nullopt
// when no card has that number any more (renumbered or deleted since the look-up): nothing is
// written. Throws StoreError; nothing is written then either.
std::optional<Money> ApplyByHand(Tdmm& dmm, const ByHand& request,
                                 const WhileLocked& whileLocked = {});

QString NoValueText();  // "请输入要增加或减少的积分数."
QString CardGoneText(); // the card is no longer in the store
QString DoneText();     // "操作成功,已经成功处理了积分."
QString DoneLog();      // "成功操作添加或减少会员积分操作."

// --- Points rate -------------------------------------------------------------------------------

// The money amount that earns one point: the first JifenRate row; nothing without a row.
std::optional<Money> ReadRate(const QSqlDatabase& db);

enum class RateCheck { Accepted, Empty, NotANumber, NotPositive };
// The check of a typed rate, in order: empty, not a number (at most two decimals), not above 0.
// `rate` receives the value when it is accepted.
RateCheck CheckRate(const QString& typed, Money* rate);
QString RateCheckText(RateCheck check); // "不能为空.", ..., "不能小于或者等于0."

// Stores the rate. Without a row (no member could pay: the sale's points step would fail) it
// inserts the row. Throws StoreError.
void SaveRate(const QSqlDatabase& db, Money rate);

QString RateSavedText(); // "保存成功"
QString RateSavedLog();  // "修改了会员“每元积分设置”."

} // namespace Points
