#pragma once

#include "Money.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class Tdmm;

// Cancelling a top-up or a deduction by its bill number ("冲红"). The cancelled row is never
// changed: an UnRecharge row that carries its bill number moves the card's balance back. A
// cancelled deduction also takes back the points the sale earned and deletes the sale's ticket
// lines. No widget here; the two cancellation pages ask and show.
namespace Cancellation {

enum class Kind { TopUp = 1, Deduction = 2 }; // RType of the cancelled row, UType of the new one

// The money row a look-up found; everything after the look-up works on it, not on the boxes.
struct Bill {
    Kind kind = Kind::TopUp;
    QString Rsn;
    QString CardNo;
    Money Rvalue;
    QString GUIDSTR;
};

// The bill box's text as it is looked up: without blanks around it, in upper case.
QString BillNoOf(const QString& typed);

// The money row of that kind and bill number (the first when several). Throws StoreError.
std::optional<Bill> FindBill(const QSqlDatabase& db, Kind kind, const QString& billNo);

// Whether the check number typed (blanks around it ignored) is the bill's card.
bool CardMatches(const Bill& bill, const QString& typed);

// Why a cancellation was refused; nothing was written.
enum class Refusal {
    None,
    BillGone,         // the cancelled row is no longer in the journal
    NotEnoughBalance, // a top-up whose amount exceeds the card's balance
    AlreadyCancelled, // an UnRecharge row of this kind carries the bill number
};

// The checks in the order the operator meets them (for a top-up the balance comes first).
// Throws StoreError.
Refusal Check(const QSqlDatabase& db, const Bill& bill, Money balance);
bool IsCancelled(const QSqlDatabase& db, const Bill& bill);

struct Who {
    int userNo = 0;
    int shopNo = 0;
    QString cipherKey;
};

// Points a test can hold a cancellation at: the card locked and the checks passed (nothing
// written yet), every row written but not committed.
enum class Stage { Checked, Written };
using Hook = std::function<void(Stage)>;

struct Outcome {
    Refusal refusal = Refusal::None;
    QString Usn;         // the new "ZC"/"ZK" bill number
    QString Udate;       // its server time text
    Money balanceBefore; // the card's balance read under its lock (0.00 without money rows)
    Money balanceAfter;  // after the cancellation: what the page shows and the receipt prints
    std::optional<Money> pointsTaken; // a deduction whose sale earned points
};

// One cancellation as one transaction: the card locked (the retail customer "00" has no card
// row), the bill's row read again by its GUIDSTR, the balance read afresh and the checks made on
// it, the new bill number drawn, the UnRecharge row written and, for a deduction, the points
// taken back and the ticket's lines deleted; then the commit. A refusal writes nothing. Throws
// StoreError when the store fails; the transaction is rolled back and nothing remains. A second
// workstation that cancelled the same bill first makes this one a refusal, not an error.
Outcome Run(Tdmm& dmm, const Bill& bill, const Who& who, const Hook& hook = {});

// Messages and log lines, as the operator sees them.
QString UnknownBillText();      // "不存在的单号!"
QString NoBillYetText();        // "请先输入单号"
QString CardMismatchText();     // "该卡号和该单充值卡号不一致!"
QString NotEnoughBalanceText(); // "无法撤消，因为余额不足去抵消撤消金额!"
QString AlreadyCancelledText(); // "该单已经撤销过!"
QString RefusalText(Refusal refusal);
QString DoneText(Kind kind);
QString StartLog(Kind kind, const QString& billNo);
QString DoneLog(Kind kind, const QString& billNo);
QString ReceiptTemplate(Kind kind); // "UnRecharge_z_Pager.rmf", "UnRecharge_k_Pager.rmf"
QString ReceiptTitle(Kind kind);    // "撤消充值小票", "撤消扣费小票"
// Beizhu of the points row a cancelled deduction writes.
QString PointsRemark(); // "撤销扣费时撤销的积分."

} // namespace Cancellation
