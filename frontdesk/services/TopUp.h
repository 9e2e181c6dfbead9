#pragma once

#include "Money.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class Tdmm;

// The rules of a top-up: finding the member, reading the amount, the limits, and writing the one
// journal row (RechargeRecords, RType 1) that adds the money. No widget here; the top-up page and
// the top-up dialog ask the questions and show the messages.
namespace TopUp {

// --- Amount --------------------------------------------------------------------------------------

// A top-up amount as typed, rounded to one decimal place (half away from zero).
struct Amount {
    QString text; // "12.3": the box shows it, the log and vkr carry it
    Money value;  // 12.30
};

// The amount box's text without surrounding blanks.
QString StripAmount(const QString& typed);

// Reads a stripped amount: digits with at most one decimal point, an optional leading "+", and
// at least one digit. Rounded to one place, it must be above zero. Anything else (empty, sign
// "-", exponent, separators, letters, zero) gives nothing.
std::optional<Amount> ParseAmount(const QString& stripped);

// From this amount on the operator confirms the amount (2000).
Money ConfirmFrom();
// The balance after a top-up may not exceed this (50000; equal passes).
Money BalanceCeiling();
// Above this amount the top-up page asks for the manager password (10000; equal needs none).
Money ManagerAbove();

bool NeedsConfirmation(const Amount& amount);
bool ExceedsCeiling(Money oldBalance, const Amount& amount);
bool NeedsManager(const Amount& amount);

// Messages of the checks, as the operator sees them.
QString EmptyCardText();   // "卡号不能为空"
QString EmptyAmountText(); // "充值金额不能为空"
QString NotANumberText();  // "充值金额"请输入数字!
QString ConfirmText(const Amount& amount);
QString CeilingText();
QString NoManagerText(); // "你没有权限操作大额充值!"
QString SucceededText(); // "充值成功!"
// The top-up could not be confirmed: nothing (or an unknown state) was written.
QString FailedText(const QString& reason);

// --- Member ------------------------------------------------------------------------------------

enum class LookUp { NotFound, NotNormal, Retired, Accepted };

struct Member {
    QString cardNo;
    QString name;
    QString tel;
    QString state;
    Money balance; // 0.00 when the card has no money rows
};

struct LookUpResult {
    LookUp outcome = LookUp::NotFound;
    Member member; // filled from NotNormal on
};

// Finds the card whose number, or else whose phone, is the text (a number match wins; among
// several phones the smallest card number). Checks the state ("正常" only) and the retired
// numbers (BlackList). Throws StoreError.
LookUpResult FindMember(Tdmm& dmm, const QString& cardNoOrTel);

QString NotFoundText(); // "不是本公司发的卡,无法充值!"
QString NotNormalText(const QString& state);
QString RetiredText();
// Whether a card of exactly this number exists (the last check before writing).
bool CardExists(const QSqlDatabase& db, const QString& cardNo);
QString NoSuchCardText(); // "没有此卡号!不是本公司的授权卡!"

// --- Writing -----------------------------------------------------------------------------------

// The row of one top-up, drawn once and used by every attempt to write it.
struct Row {
    QString CardNo;
    Money Rvalue;
    QString Rdate; // "yyyy-MM-dd HH:mm:ss", the server's clock
    QString Rsn;   // "CZ" + shop number + six-digit serial
    int ShopNo = 0;
    int UserNo = 0;
    QString GUIDSTR;
    QString Remark; // balance after the top-up, "0.00"
    QString vkr;    // DES-hex of the amount's one-decimal text
};

struct Who {
    int userNo = 0;
    int shopNo = 0;
    QString cipherKey;
};

// Draws the bill number, the server's time and the GUID, and computes the new balance. Throws
// AppError (StoreError when the store fails, or when the amount cannot be enciphered).
Row Draw(Tdmm& dmm, const Who& who, const QString& cardNo, const Amount& amount, Money oldBalance);

// How long to wait between attempts; tests replace it.
using Sleeper = std::function<void(int milliseconds)>;
void DefaultSleep(int milliseconds);

// Writes the row once. A failed insert is retried once after 100 ms, unless the row (found by its
// own GUIDSTR) is there after all, so a row is never written twice. Throws StoreError when the
// row could not be written.
void Write(const QSqlDatabase& db, const Row& row, const Sleeper& sleep);

// Confirms the row by its GUIDSTR: up to 11 looks 200 ms apart, writing it again when it is
// missing. True once it is there; false when it never shows. Throws StoreError.
bool Confirm(const QSqlDatabase& db, const Row& row, const Sleeper& sleep);

// Whether the row of that GUIDSTR is in the journal.
bool RowExists(const QSqlDatabase& db, const QString& guid);

// The log lines of a top-up.
QString StartLog(const Amount& amount, const QString& cardNo);   // "开始充值操作, ..."
QString WrittenLog(const Amount& amount, const QString& cardNo); // "成功充值操作, ..."
QString ConfirmedLog(const Amount& amount, const QString& cardNo); // "核对正确,成功充值操作, ..."
QString FailedLog(const Amount& amount, const QString& cardNo); // "充值操作失败, ..."

// --- One whole top-up --------------------------------------------------------------------------

struct Outcome {
    bool confirmed = false;
    Row row;        // as drawn (empty when drawing failed)
    QString reason; // why it failed
};

// Logs the start, draws, writes, logs the write, confirms, and logs the confirmation or the
// failure. Every store error is caught and turned into a failed outcome. `log` writes one
// operation-log line; `drawn` is told the row before it is written (the page shows the new
// balance then).
Outcome Run(Tdmm& dmm, const Who& who, const QString& cardNo, const Amount& amount,
            Money oldBalance, const std::function<void(const QString&)>& log, const Sleeper& sleep,
            const std::function<void(const Row&)>& drawn = {});

} // namespace TopUp
