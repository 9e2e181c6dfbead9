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
// The top-up failed: its unit was rolled back, or its row never showed in the journal.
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

// Whether the row of that GUIDSTR is in the journal.
bool RowExists(const QSqlDatabase& db, const QString& guid);

// Why a top-up was refused under the card's lock: the card as it stands when the row would be
// written, not as a box showed it earlier. Nothing was written.
enum class Refusal { None, NoSuchCard, NotNormal, Retired, Ceiling };

// The log lines of a top-up.
QString StartLog(const Amount& amount, const QString& cardNo);   // "开始充值操作, ..."
QString WrittenLog(const Amount& amount, const QString& cardNo); // "成功充值操作, ..."
QString ConfirmedLog(const Amount& amount, const QString& cardNo); // "核对正确,成功充值操作, ..."
QString FailedLog(const Amount& amount, const QString& cardNo); // "充值操作失败, ..."

// --- One whole top-up --------------------------------------------------------------------------

struct Outcome {
    bool confirmed = false;
    // The row may have been stored, but reading it back failed: the operator checks the card's
    // journal before trying again (never reported as a failure, which would invite a second
    // top-up of the same money).
    bool unknown = false;
    Refusal refusal = Refusal::None;
    QString state;    // the card's state, for Refusal::NotNormal
    Money oldBalance; // the balance read under the card's lock (0.00 without money rows)
    Row row;          // as drawn (empty when nothing was drawn)
    QString reason;   // why it failed
};

// Logs the start; then, inside one transaction that holds the card's lock (CardLock.h), checks
// the card as it stands (it exists, "正常", not retired, the ceiling on its fresh balance), draws
// the row with the fresh balance in Remark and writes it. A failed unit is rolled back and tried
// once more after 100 ms (skipping the insert when the row is there after all). Logs the write,
// confirms the row by its GUIDSTR (up to 11 looks 200 ms apart, each missing row written again
// under the lock), and logs the confirmation or the failure. Store errors become a failed or an
// unknown outcome. `log` writes one operation-log line; `drawn` is told the row before it is
// written (the page shows the new balance then).
Outcome Run(Tdmm& dmm, const Who& who, const QString& cardNo, const Amount& amount,
            const std::function<void(const QString&)>& log, const Sleeper& sleep,
            const std::function<void(const Row&)>& drawn = {});

// The outcome could not be confirmed either way.
QString UnknownText(); // "充值结果无法确认,请核对该卡的充值记录后再操作."

} // namespace TopUp
