/*
 * Records a paid ticket inside one database transaction. For a member, the card is first locked
 * and its state, expiry, level, balance and points are checked again. Then come the deduction row,
 * one SaleTable row per ticket line (keyed by the deduction's GUIDSTR), the points row and, if a
 * new level is reached, the level update, followed by the commit. Every statement goes through
 * Run, First or Change. These bind positional values to the data module's prepared statements and
 * finish each query so the statement can be run again. The optional hook is told when the card is
 * locked, when every row is written and when the commit is done.
 */
#include "SaleCheckout.h"

#include "CardLock.h"
#include "DesCipher.h"
#include "Sale.h"
#include "StoreQuery.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SaleCheckout {

// Reads the ticket row by row by column name, so the column order of the query does not matter;
// the money columns stay optional, so an empty cell stays empty here.
QList<Line> LinesOf(const StoreQuery& ticket) {
    QList<Line> lines;
    for (int row = 0; row < ticket.recordCount(); ++row) {
        Line l;
        l.Barcode = ticket.text(row, QStringLiteral("Barcode"));
        l.Goodsname = ticket.text(row, QStringLiteral("Goodsname"));
        l.Danwei = ticket.text(row, QStringLiteral("Danwei"));
        l.Employee = ticket.text(row, QStringLiteral("Employee"));
        l.Qty = ticket.money(row, QStringLiteral("Qty"));
        l.OldPrice = ticket.money(row, QStringLiteral("OldPrice"));
        l.Price = ticket.money(row, QStringLiteral("Price"));
        l.Ticheng = ticket.money(row, QStringLiteral("Ticheng"));
        lines.append(l);
    }
    return lines;
}

// RType 2 is the type Record gives its deduction row; ExecScalar's value is invalid when no row
// matches.
bool DeductionExists(Tdmm& dmm, const QString& guid) {
    return ExecScalar(dmm.cnn,
                      QStringLiteral("SELECT 1 FROM RechargeRecords WHERE GUIDSTR = :g AND "
                                     "RType = 2"),
                      {{QStringLiteral("g"), guid}})
        .isValid();
}

namespace {

// An absent amount is bound as a null string-typed QVariant, so the column receives NULL rather
// than zero.
QVariant Bind(const std::optional<Money>& m) {
    return m ? m->toBindValue() : QVariant(QMetaType::fromType<QString>());
}

// The checkout's statements are prepared once on the data module's connection: each run is one
// trip to the server.
QSqlQuery& Run(Tdmm& dmm, const QString& sql, const QVariantList& values) {
    // The query is the data module's shared prepared statement for this text, and values are bound
    // by position. On failure it is finished before throwing so the next run finds it idle; on
    // success the caller must finish it.
    QSqlQuery& q = dmm.Prepared(sql);
    for (int i = 0; i < values.size(); ++i) {
        q.bindValue(i, values.at(i));
    }
    if (!q.exec()) {
        const QString text = q.lastError().text();
        q.finish();
        throw StoreError(text);
    }
    return q;
}

// Gives the first column of the first row, or an invalid QVariant when there is no row.
QVariant First(Tdmm& dmm, const QString& sql, const QVariantList& values) {
    QSqlQuery& q = Run(dmm, sql, values);
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

// The count decides whether the level update took: Record requires exactly one row.
int Change(Tdmm& dmm, const QString& sql, const QVariantList& values) {
    QSqlQuery& q = Run(dmm, sql, values);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

} // namespace

Outcome Record(Tdmm& dmm, const Payment& p, const Hook& hook) {
    Outcome out;
    const QSqlDatabase db = dmm.cnn;
    // The retail customer skips every card check, so the balances and points stay at zero.
    const bool retail = Sale::IsRetail(p.cardNo);
    out.member = !retail;
    // The GUIDSTR is drawn before anything is written: it links the lines to the deduction and
    // lets a lost commit reply be settled.
    out.guid = Tdmm::NewGuidStr();
    const auto at = [&hook](Stage stage) {
        if (hook) {
            hook(stage);
        }
    };
    try {
        // The amount is enciphered before the transaction opens; if that fails, Failed is returned
        // and nothing has been written.
        const std::optional<QString> vkr = DesEncryptHex(p.amountText, p.cipherKey);
        if (!vkr) {
            throw AppError(QStringLiteral("消费金额无法加密。"));
        }
        StoreTransaction tx(db);
        // The server's clock gives the Rdate and the date the expiry is judged against, so the
        // counter's own clock plays no part.
        const QDateTime now = dmm.ServerNow(db);
        out.time = DateTimeText(now);
        Money threshold;
        if (!retail) {
            const std::optional<LockedCard> card = LockCard(db, p.cardNo);
            if (!card) {
                out.result = Result::NotFound;
                return out;
            }
            if (card->CardState != QStringLiteral("正常")) {
                out.result = Result::NotNormal;
                out.state = card->CardState;
                return out;
            }
            if (Sale::IsExpired(card->IsInvaildDate, card->InvaildDate, now.date())) {
                out.result = Result::Expired;
                // Only the date part (the first ten characters) of the stored expiry is reported.
                out.expiry = card->InvaildDate.left(10);
                return out;
            }
            // A card whose level row is gone is not found, as at the member check.
            QSqlQuery& level =
                Run(dmm, QStringLiteral("SELECT NeedToLevel FROM ctLevel WHERE Auid = ?"),
                    {card->LevelId});
            const bool levelExists = level.next();
            const std::optional<Money> need =
                levelExists ? Money::fromVariant(level.value(0)) : std::nullopt;
            level.finish();
            if (!levelExists) {
                out.result = Result::NotFound;
                return out;
            }
            // A level row whose NeedToLevel is null counts as a threshold of zero.
            threshold = need.value_or(Money());
            out.balanceBefore = card->balance.value_or(Money());
            out.pointsBefore = card->points.value_or(Money());
            // Example: balance 20 and amount 25 without overdraft is refused; with overdraft
            // allowed, balanceAfter becomes -5.
            if (!p.allowOverdraft && p.amount > out.balanceBefore) {
                out.result = Result::OverBalance;
                return out;
            }
        }
        at(Stage::Locked);

        out.balanceAfter = out.balanceBefore - p.amount;
        // The Remark column carries the balance after the payment as text, and vkr carries the
        // enciphered amount text.
        Change(dmm,
               QStringLiteral(
                   "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                   "UserNo, GUIDSTR, ModifyState, Remark, BrovoGUID, vkr, ctmemo) "
                   "VALUES (?, ?, 2, ?, ?, ?, ?, ?, 'N', ?, '', ?, ?)"),
               {p.cardNo, p.amount.toBindValue(), out.time, p.bill, p.shopNo, p.userNo, out.guid,
                out.balanceAfter.toString(), *vkr, p.memo});
        // Each line's Mid is the deduction's GUIDSTR, which ties the ticket's lines to this
        // payment.
        for (const Line& l : p.lines) {
            Change(dmm,
                   QStringLiteral("INSERT INTO SaleTable (Mid, Barcode, Goodsname, Qty, Danwei, "
                                  "OldPrice, Price, Employee, Ticheng, IsPrinted) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"),
                   {out.guid, l.Barcode, l.Goodsname, Bind(l.Qty), l.Danwei, Bind(l.OldPrice),
                    Bind(l.Price), l.Employee, Bind(l.Ticheng)});
        }

        if (!retail) {
            const std::optional<Money> rate = Money::fromVariant(
                First(dmm, QStringLiteral("SELECT JifenRate FROM JifenRate LIMIT 1"), {}));
            const std::optional<Money> earned =
                rate ? Sale::PointsEarned(p.amount, *rate) : std::nullopt;
            // A missing or null rate row and a rate of zero both end here with a StoreError, so no
            // row of this payment is committed.
            if (!earned) {
                throw StoreError(QStringLiteral("积分比例没有设定。"));
            }
            out.rate = *rate;
            out.pointsEarned = *earned;
            Change(dmm,
                   QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, JifenType, "
                                  "JifenNoStr, Beizhu, ShopNo) VALUES (?, ?, ?, 1, ?, ?, ?)"),
                   {out.time, p.cardNo, earned->toBindValue(), p.bill, Sale::PointsRemark(*rate),
                    p.shopNo});

            const Money total = out.pointsBefore + *earned;
            // Example: threshold 100, points before 95, earned 10 gives a total of 105. The levels
            // above 100 are read in threshold order; with thresholds 105 and 200 the first is
            // reached, and with only 200 the level stays as it is.
            if (total > threshold) {
                QList<Sale::Level> levels;
                QSqlQuery& q = Run(dmm,
                                   QStringLiteral("SELECT Auid, NeedToLevel FROM ctLevel WHERE "
                                                  "NeedToLevel > ? ORDER BY NeedToLevel, Auid"),
                                   {threshold.toBindValue()});
                while (q.next()) {
                    levels.append(
                        {q.value(0).toInt(), Money::fromVariant(q.value(1)).value_or(Money())});
                }
                q.finish();
                out.newLevel = Sale::LevelReached(threshold, total, levels);
                if (out.newLevel &&
                    Change(dmm, QStringLiteral("UPDATE CardInfo SET LevelId = ? WHERE CardNo = ?"),
                           {*out.newLevel, p.cardNo}) != 1) {
                    throw StoreError(QStringLiteral("会员等级没有更新。"));
                }
            }
        }
        at(Stage::Written);

        // If the commit reports an error, the deduction is looked up by GUIDSTR: if it is found,
        // the payment is taken as recorded; otherwise the error is rethrown.
        try {
            tx.commit();
        } catch (const StoreError&) {
            // The commit may have been done with its reply lost: the deduction tells.
            if (!DeductionExists(dmm, out.guid)) {
                throw;
            }
        }
        out.result = Result::Recorded;
    } catch (const AppError& e) {
        out.result = Result::Failed;
        out.reason = e.message();
        return out;
    }
    // This is reached only on the recorded path, because every refusal and every failure returns
    // earlier.
    at(Stage::Committed);
    return out;
}

} // namespace SaleCheckout
