/*
 * Gives gifts for points. Pending gift lines are kept in a StoreQuery under a placeholder mid, are
 * editable only in their quantity, and are turned into Line values. Give then, in one transaction
 * under the card's lock, checks the points held, inserts a type-3 Jifentable row under a new GUID,
 * writes every line to LipinTable under that GUID, runs the caller's hook and commits. An AppError
 * comes back as a Failed outcome carrying its message, not as an exception.
 */
#include "Gifts.h"

#include "CardLock.h"
#include "StoreQuery.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Gifts {

// The placeholder mid of pending lines; the gift's real GUID is bound only when WriteLines stores
// them.
QString PendingMid() {
    return QStringLiteral("guid");
}

void AppendLine(StoreQuery& pending, const Sale::Goods& goods) {
    const int row = pending.appendRow();
    pending.setValue(row, QStringLiteral("mid"), PendingMid());
    pending.setValue(row, QStringLiteral("barcode"), goods.barcode);
    pending.setValue(row, QStringLiteral("GoodsName"), goods.goodsname);
    // A new line starts with a quantity of one, which Money holds as 100 cents.
    pending.setValue(row, QStringLiteral("Qty"), QVariant::fromValue(Money::fromCents(100)));
    pending.setValue(row, QStringLiteral("Danwei"), goods.unit);
    pending.setValue(row, QStringLiteral("Price"),
                     goods.price ? QVariant::fromValue(*goods.price) : QVariant());
}

QStringList EditableFields() {
    return {QStringLiteral("Qty")};
}

QString QtyEditError(const QString& field, const QVariant& value) {
    Q_UNUSED(field);
    // A Money value is turned into its text first, so the same parser checks it as it would typed
    // text.
    const QString text = value.metaType() == QMetaType::fromType<Money>()
                             ? value.value<Money>().toString()
                             : value.toString();
    // Quantities follow the rules for points values; an empty return means the value is accepted.
    if (!Points::ParseValue(text)) {
        return Points::ValueErrorText(QStringLiteral("数量"));
    }
    return QString();
}

QList<Line> LinesOf(const StoreQuery& pending) {
    QList<Line> lines;
    for (int row = 0; row < pending.recordCount(); ++row) {
        Line l;
        l.barcode = pending.text(row, QStringLiteral("barcode"));
        l.GoodsName = pending.text(row, QStringLiteral("GoodsName"));
        l.Danwei = pending.text(row, QStringLiteral("Danwei"));
        l.Qty = pending.money(row, QStringLiteral("Qty"));
        l.Price = pending.money(row, QStringLiteral("Price"));
        lines.append(l);
    }
    return lines;
}

namespace {

QVariant Bind(const std::optional<Money>& m) {
    // A missing amount is bound as a null of string type, so the statement still gets a typed
    // NULL.
    return m ? m->toBindValue() : QVariant(QMetaType::fromType<QString>());
}

// Every line under the gift's GUID, one prepared statement run once per line.
void WriteLines(const QSqlDatabase& db, const QString& guid, const QList<Line>& lines) {
    // With no lines nothing is prepared.
    if (lines.isEmpty()) {
        return;
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO LipinTable (mid, barcode, GoodsName, Qty, danwei, "
                                  "Price) VALUES (?, ?, ?, ?, ?, ?)"))) {
        throw StoreError(q.lastError().text());
    }
    for (const Line& l : lines) {
        // The values are bound by position in the INSERT's column order, once for each line.
        q.addBindValue(guid);
        q.addBindValue(l.barcode);
        q.addBindValue(l.GoodsName);
        q.addBindValue(Bind(l.Qty));
        q.addBindValue(l.Danwei);
        q.addBindValue(Bind(l.Price));
        if (!q.exec()) {
            // The error text is kept before finish() releases the query, then thrown.
            const QString text = q.lastError().text();
            q.finish();
            throw StoreError(text);
        }
    }
    q.finish();
}

} // namespace

Outcome Give(Tdmm& dmm, const Gift& gift, const Points::WhileLocked& whileLocked) {
    Outcome out;
    const QSqlDatabase db = dmm.cnn;
    try {
        StoreTransaction tx(db);
        // The lock makes the points read below current and keeps other changes to the card out
        // until the commit.
        const std::optional<LockedCard> card = LockCard(db, gift.cardNo);
        if (!card) {
            out.result = Result::CardGone;
            return out;
        }
        // A card with no points counts as holding zero.
        out.pointsHeld = card->points.value_or(Money());
        // For example, 500 points held and a 600-point gift give NotEnough, and nothing is written
        // or committed.
        if (gift.points > out.pointsHeld) {
            out.result = Result::NotEnough;
            return out;
        }
        out.guid = Tdmm::NewGuidStr();
        ExecChange(db,
                   QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, JifenType, "
                                  "JifenNoStr, Beizhu, ShopNo) VALUES (:d, :c, :j, 3, :n, :b, "
                                  ":s)"),
                   {{QStringLiteral("d"), DateTimeText(dmm.ServerNow(db))},
                    {QStringLiteral("c"), gift.cardNo},
                    {QStringLiteral("j"), gift.points.toBindValue()},
                    {QStringLiteral("n"), out.guid},
                    {QStringLiteral("b"), Remark(gift.userNo)},
                    {QStringLiteral("s"), gift.shopNo}});
        WriteLines(db, out.guid, gift.lines);
        // The caller's work runs after the rows are written and before the commit, still under the
        // lock.
        if (whileLocked) {
            whileLocked();
        }
        // If the commit reports failure, a lookup of the points row by GUID decides: a row found
        // means the commit went through and the gift counts as given, and none rethrows.
        try {
            tx.commit();
        } catch (const StoreError&) {
            // The commit may have been done with its reply lost: the points row tells.
            if (!ExecScalar(db, QStringLiteral("SELECT 1 FROM Jifentable WHERE JifenNoStr = :n"),
                            {{QStringLiteral("n"), out.guid}})
                     .isValid()) {
                throw;
            }
        }
        out.result = Result::Given;
    } catch (const AppError& e) {
        // An AppError from any step ends as Failed, with its message as the reason and the GUID
        // cleared.
        out.result = Result::Failed;
        out.reason = e.message();
        out.guid.clear();
    }
    return out;
}

QString Remark(int userNo) {
    // The operator's number goes into the remark of the points row.
    return QStringLiteral("积分赠送礼品. 操作员:") + QString::number(userNo);
}

QString EmptyText() {
    return QStringLiteral("不能为空.");
}

QString NotEnoughText() {
    return QStringLiteral("你的积分不足!");
}

QString GivenText() {
    return QStringLiteral("成功,赠送礼品成功!");
}

QString FailedText() {
    return QStringLiteral("保存时出错，请检查数据.");
}

} // namespace Gifts
