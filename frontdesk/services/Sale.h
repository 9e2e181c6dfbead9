#pragma once

#include "Money.h"
#include "StoreSql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

class StoreQuery;
class Tdmm;

// The rules of a sale at the counter: the member check, goods lines and their prices, the
// amount and the change, points and levels. No widget here; the sale page and its dialogs ask
// the questions and show the messages. Recording a payment is SaleCheckout's.
namespace Sale {

// The card box text of a retail customer, who has no card.
QString RetailCardNo(); // "00"
bool IsRetail(const QString& cardBoxText);

// --- Amounts -----------------------------------------------------------------------------------

// An amount as typed: digits with at most one point and at most two decimals (the store keeps
// hundredths), blanks around it allowed; zero passes. Nothing for anything else: empty, a sign,
// a second point, a point alone, letters, a third decimal.
std::optional<Money> ParseAmount(const QString& typed);
QString AmountErrorText(); // "输入金额错误！"

// The change of the checkout window: paid - due, both read by ParseAmount; nothing when either is
// not an amount. Paid below due gives a negative change.
std::optional<Money> Change(const QString& due, const QString& paid);

// --- Member check ------------------------------------------------------------------------------

struct Member {
    QString CardNo;
    QString Pname;
    QString Tel;
    QString CardState;
    QString LevelName;
    int LevelId = 0;
    Money ZkRate;
    Money NeedToLevel;
    bool IsPwd = false;
    QString Pwd;                  // the stored one-way hash
    std::optional<Money> balance; // null without money rows
    std::optional<Money> points;  // null without points rows
};

enum class Check { NotFound, NotNormal, Expired, Accepted };

struct CheckResult {
    Check outcome = Check::NotFound;
    Member member;      // filled from NotNormal on
    QString expiryText; // the expiry date as shown in the refusal
    bool lowBalance = false;
};

// Looks the member up through aqyCheckMember (left open with the member's row), checks the state
// and the expiry against the server's date, and reads balance and points. lowBalance: the
// balance is below 30 and consumption without top-up is not allowed. Throws StoreError.
CheckResult CheckMember(Tdmm& dmm, const QString& cardNoOrTel, bool allowOverdraft);

// Whether a card with that expiry is refused on that date (it is still taken on the day itself).
bool IsExpired(bool hasExpiry, const QString& expiry, const QDate& today);

QString NotFoundText();                      // "没有该会员."
QString NotNormalText(const QString& state); // "该卡已经"<state>"!,请找主管..."
QString ExpiredText(const QString& expiry);  // "该卡超过有效期,..."
QString LowBalanceText();                    // "余额不足30元，请注意充值."
QString LowBalanceFrom();                    // "30"

// The bill number of a new ticket: "KF" + shop number + the next serial.
QString DrawBill(Tdmm& dmm, int shopNo);

// --- Goods lines -------------------------------------------------------------------------------

struct Goods {
    QString barcode;
    QString goodsname;
    QString unit;
    std::optional<Money> price;
    std::optional<Money> mprice;
    bool userMprice = false;
};

// The goods whose barcode is exactly this one. Throws StoreError.
std::optional<Goods> FindGoods(const QSqlDatabase& db, const QString& barcode);
QString NoGoodsText(); // "没有该产品."

// The price charged per unit: for a member the member price when the goods use one, else the
// list price times the level's discount rounded to hundredths; for the retail customer (no
// zkRate) the list price.
std::optional<Money> LinePrice(const Goods& goods, std::optional<Money> zkRate);

// Appends one open line for the goods to the ticket (aqySale).
void AppendLine(StoreQuery& ticket, const Goods& goods, std::optional<Money> zkRate);

// The staff name of a menu caption: every "&" removed, cut before the first "(".
QString EmployeeName(const QString& menuCaption);

// The fields the operator types into a line, and the check of a typed value: the message shown
// when it is refused (a negative number or more than two decimals), empty when it is taken.
QStringList EditableLineFields(); // Qty, Price, Ticheng
QString LineEditError(const QString& field, const QVariant& value);

// The sum of the lines' Amt.
Money LinesTotal(const StoreQuery& ticket);

// --- Goods picker ------------------------------------------------------------------------------

// A statement over Base_table for the goods query, every typed text a parameter.
struct GoodsFilter {
    QString sql;
    StoreParams params;
};
// Every goods row, by barcode (the sale page's list).
GoodsFilter AllGoods();
// The goods of a category and its sub-categories (ProKindId begins with its selfid).
GoodsFilter GoodsOfKind(const QString& selfid);
// The goods whose name, or whose initials, contain the typed text, without regard to case; "%"
// and "_" are taken as themselves.
GoodsFilter GoodsNamed(const QString& text);
GoodsFilter GoodsWithInitials(const QString& text);
QString NothingPickedText(); // "没人选择任何产品."

// --- Payment checks ----------------------------------------------------------------------------

enum class Refusal { None, Empty, NotAnAmount, BelowLines, OverBalance };

struct PaymentCheck {
    QString amountText; // the box's text
    bool hasLines = false;
    Money linesTotal;
    bool retail = false;
    bool allowOverdraft = false;
    Money balance; // as shown
};

// The checks before any window opens, in order: empty, not an amount, below the lines' total,
// above the balance (members only, unless consumption without top-up is allowed).
Refusal CheckPayment(const PaymentCheck& check);
QString RefusalText(Refusal refusal);

QString NoPasswordText();    // "没密码，无法结账，请输入会员密码."
QString WrongPasswordText(); // "会员卡密码错误!"
QString NotSavedText();      // "无法保存，请检查相关数据."

// --- Points and levels -------------------------------------------------------------------------

// Points earned: amount / rate rounded to hundredths; nothing for a rate of zero.
std::optional<Money> PointsEarned(Money amount, Money rate);
// The remark of the points row: the rate as text + "元积1分,消费自动累加的积分".
QString PointsRemark(Money rate);

struct Level {
    int Auid = 0;
    Money NeedToLevel;
};

// The level a new points total reaches: of the levels above the current threshold, ordered by
// threshold then Auid, the last whose threshold the total reaches; nothing when the total
// reaches none of them (a sale never lowers a level).
std::optional<int> LevelReached(Money currentThreshold, Money total, const QList<Level>& levels);

// --- After the payment -------------------------------------------------------------------------

QString LastTicketText(const QString& amountText, const QString& changeText); // "上单:..."

// The text message to a member after a payment.
QString MessageText(const QString& name, const QString& cardNo, const QString& time,
                    const QString& amountText, Money balanceAfter, const QString& tail);

QString StartLog();  // "准备进行进行消费结账操作"
QString DoneLog();   // "消费结账操作，完成."
QString FailedLog(); // "消费结账操作，失败."

} // namespace Sale
