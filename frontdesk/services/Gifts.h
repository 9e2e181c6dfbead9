#pragma once

#include "Money.h"
#include "Points.h"
#include "Sale.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class StoreQuery;
class Tdmm;

// Goods given to a member for his points. The pending lines live in aqyZengSong, in memory only,
// until the give writes them with the gift's points row in one transaction. No widget here.
namespace Gifts {

// The mid of a pending line; the give replaces it by the gift's GUID.
QString PendingMid(); // "guid"

// Appends a pending line for the goods: quantity 1 at the list price (one unit's price).
void AppendLine(StoreQuery& pending, const Sale::Goods& goods);

// The one field the operator types into a pending line, and the check of a typed quantity (at
// least 0, at most two decimals): the message when it is refused, empty when it is taken.
QStringList EditableFields(); // Qty
QString QtyEditError(const QString& field, const QVariant& value);

struct Line {
    QString barcode;
    QString GoodsName;
    QString Danwei;
    std::optional<Money> Qty;
    std::optional<Money> Price;
};
// The pending lines as held.
QList<Line> LinesOf(const StoreQuery& pending);

struct Gift {
    QString cardNo;
    Money points; // the points to deduct, as typed
    QList<Line> lines;
    int userNo = 0;
    int shopNo = 0;
};

enum class Result { Given, NotEnough, CardGone, Failed };

struct Outcome {
    Result result = Result::Failed;
    QString guid;     // the gift's key: JifenNoStr of its points row, mid of its lines
    Money pointsHeld; // the card's points read under the lock
    QString reason;   // Failed: the driver's text
};

// Gives in one transaction: the card taken through the per-card lock and its points read again
// (the points shown at the look-up may have been spent meanwhile); refused when the deduction is
// greater than they are (equal passes); then the points row (type 3) and every line under a new
// GUID. A refusal or a failure writes nothing, and the caller's pending lines stay as they are:
// the next try writes them once, with its own points row. Never throws.
Outcome Give(Tdmm& dmm, const Gift& gift, const Points::WhileLocked& whileLocked = {});

QString Remark(int userNo); // "积分赠送礼品. 操作员:" + the operator number

QString EmptyText();     // "不能为空."
QString NotEnoughText(); // "你的积分不足!"
QString GivenText();     // "成功,赠送礼品成功!"
QString FailedText();    // "保存时出错，请检查数据."

} // namespace Gifts
