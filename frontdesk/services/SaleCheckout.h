#pragma once

#include "Money.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class StoreQuery;
class Tdmm;

// Recording one paid ticket as one unit: the deduction, the ticket's lines, the points and the
// level. A member's card is taken through the per-card lock first, and its state, balance,
// points and level are read afresh under that lock: what the page showed at the member check is
// for display only.
namespace SaleCheckout {

// One ticket line as the page holds it.
struct Line {
    QString Barcode;
    QString Goodsname;
    QString Danwei;
    QString Employee;
    std::optional<Money> Qty;
    std::optional<Money> OldPrice;
    std::optional<Money> Price;
    std::optional<Money> Ticheng;
};

// The lines of the open ticket (aqySale).
QList<Line> LinesOf(const StoreQuery& ticket);

struct Payment {
    QString cardNo;     // "00" for the retail customer
    Money amount;       // the amount paid from the card
    QString amountText; // as the amount box shows it: vkr enciphers it
    QString memo;
    QString bill; // drawn at the member check
    int shopNo = 0;
    int userNo = 0;
    QString cipherKey;
    bool allowOverdraft = false; // consumption without top-up allowed (the balance may go negative)
    QList<Line> lines;
};

// Points a test can hold the payment at: the card locked and checked, every row written but not
// committed, the commit done.
enum class Stage { Locked, Written, Committed };
using Hook = std::function<void(Stage)>;

enum class Result { Recorded, NotFound, NotNormal, Expired, OverBalance, Failed };

struct Outcome {
    Result result = Result::Failed;
    QString guid; // GUIDSTR of the deduction
    QString time; // its Rdate, the server's time
    bool member = false;
    Money balanceBefore; // as read under the lock (0 for the retail customer)
    Money balanceAfter;  // the deduction's Remark
    Money pointsBefore;
    Money pointsEarned;
    Money rate;
    std::optional<int> newLevel; // the level reached, when it changed
    QString state;               // NotNormal: the card's state
    QString expiry;              // Expired: the expiry date
    QString reason;              // Failed: the driver's text
};

// Records the payment in one transaction on the data module's connection. A refusal or a failure
// leaves the store as it was. A commit whose reply was lost is settled by looking the deduction
// up by its GUIDSTR. Never throws.
Outcome Record(Tdmm& dmm, const Payment& payment, const Hook& hook = {});

// Whether a deduction with that GUIDSTR is stored.
bool DeductionExists(Tdmm& dmm, const QString& guid);

} // namespace SaleCheckout
