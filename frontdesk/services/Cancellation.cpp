/*
 * Cancels a top-up or a deduction by writing a counter row into UnRecharge inside one store
 * transaction. FindBill loads the bill once. Run calls runUnit, which locks the card, reads the
 * bill's row again by GUIDSTR and checks it against the locked balance before any write. For a
 * deduction the earned points are booked back as a JifenType 3 row and the sale's SaleTable lines
 * are deleted. A StoreError caused by a concurrent cancellation becomes an AlreadyCancelled
 * refusal; the text functions only supply what the operator sees.
 */
#include "Cancellation.h"

#include "CardLock.h"
#include "DesCipher.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace Cancellation {

namespace {

// The retail customer's card number, which has no card row to lock.
const QString retailCard = QStringLiteral("00");

// Bill-number prefix of the new UnRecharge row: "ZC" for an undone top-up, "ZK" for an undone
// deduction.
QString prefixOf(Kind kind) {
    return kind == Kind::TopUp ? QStringLiteral("ZC") : QStringLiteral("ZK");
}

// The bill's row as it stands now, found by its GUIDSTR; false when it is gone or is no longer a
// row of that kind, bill number, card and amount.
bool stillThere(const QSqlDatabase& db, const Bill& bill) {
    // All four columns are compared with the Bill taken at look-up, so a row changed since then
    // counts as gone.
    QSqlQuery q = ExecStatement(db,
                                QStringLiteral("SELECT Rsn, CardNo, Rvalue, RType FROM "
                                               "RechargeRecords WHERE GUIDSTR = :GUIDSTR"),
                                {{QStringLiteral("GUIDSTR"), bill.GUIDSTR}});
    bool same = false;
    if (q.next()) {
        // A NULL Rvalue gives an empty optional, which never equals the bill's amount.
        same = StoreText(q.value(0)) == bill.Rsn && StoreText(q.value(1)) == bill.CardNo &&
               Money::fromVariant(q.value(2)) == std::optional<Money>(bill.Rvalue) &&
               q.value(3).toInt() == int(bill.kind);
    }
    q.finish();
    return same;
}

// The card's balance under its lock; the retail customer (and a card whose row is gone) has
// nothing to lock, its balance is read as it stands inside the transaction.
Money lockedBalance(Tdmm& dmm, const QString& cardNo) {
    if (cardNo != retailCard) {
        // LockCard gives nothing when the card's row is gone; the code then falls through to the
        // plain balance read.
        if (const std::optional<LockedCard> card = LockCard(dmm.cnn, cardNo)) {
            return card->balance.value_or(Money());
        }
    }
    // Without any money rows the query yields nothing and the balance counts as 0.00.
    return Money::fromVariant(
               ExecScalar(dmm.cnn, Tdmm::BalanceSql(), {{QStringLiteral("CNo"), cardNo}}))
        .value_or(Money());
}

void insertOne(const QSqlDatabase& db, const QString& sql, const StoreParams& params,
               const QString& what) {
    // Exactly one row must be inserted; any other count throws, and the unit is never committed.
    if (ExecChange(db, sql, params) != 1) {
        throw StoreError(what);
    }
}

// The unit itself; a refusal returns before anything is written.
Outcome runUnit(Tdmm& dmm, const Bill& bill, const Who& who, const Hook& hook) {
    Outcome out;
    // Every early return below leaves before commit, so a refusal writes nothing.
    StoreTransaction unit(dmm.cnn);
    // The lock is taken first, so the bill check and the balance check see the state that the
    // writes will build on.
    out.balanceBefore = lockedBalance(dmm, bill.CardNo);
    if (!stillThere(dmm.cnn, bill)) {
        out.refusal = Refusal::BillGone;
        return out;
    }
    out.refusal = Check(dmm.cnn, bill, out.balanceBefore);
    if (out.refusal != Refusal::None) {
        return out;
    }
    // Cancelling a top-up takes the amount off the card and cancelling a deduction gives it back:
    // a balance of 50.00 and an amount of 20.00 give 30.00 or 70.00.
    out.balanceAfter = bill.kind == Kind::TopUp ? out.balanceBefore - bill.Rvalue
                                                : out.balanceBefore + bill.Rvalue;
    if (hook) {
        hook(Stage::Checked);
    }

    const QString amountText = bill.Rvalue.toString();
    // The amount's text, encrypted with the operator's key, goes into the vkr column; failure
    // aborts before any insert.
    const std::optional<QString> vkr = DesEncryptHex(amountText, who.cipherKey);
    if (!vkr) {
        throw StoreError(QStringLiteral("撤销金额无法加密。"));
    }
    const QString prefix = prefixOf(bill.kind);
    // Example: shop 3 cancelling a deduction gives "ZK" + "3" + the next serial drawn for "ZK".
    out.Usn = prefix + QString::number(who.shopNo) + dmm.NextSerialNo(prefix);
    out.Udate = dmm.ServerNowText();
    insertOne(dmm.cnn,
              QStringLiteral("INSERT INTO UnRecharge (CardNo, Uvalue, UType, Udate, Usn, ShopNo, "
                             "UserNo, GUIDSTR, ModifyState, UnSn, vkr) VALUES (:CardNo, :Uvalue, "
                             ":UType, :Udate, :Usn, :ShopNo, :UserNo, :GUIDSTR, 'N', :UnSn, :vkr)"),
              {{QStringLiteral("CardNo"), bill.CardNo},
               {QStringLiteral("Uvalue"), bill.Rvalue.toBindValue()},
               {QStringLiteral("UType"), int(bill.kind)},
               {QStringLiteral("Udate"), out.Udate},
               {QStringLiteral("Usn"), out.Usn},
               {QStringLiteral("ShopNo"), who.shopNo},
               {QStringLiteral("UserNo"), who.userNo},
               {QStringLiteral("GUIDSTR"), Tdmm::NewGuidStr()},
               {QStringLiteral("UnSn"), bill.Rsn},
               {QStringLiteral("vkr"), *vkr}},
              QStringLiteral("撤销记录没有写入数据库。"));

    if (bill.kind == Kind::Deduction) {
        // The points the sale earned go back; a retail sale earned none.
        const QVariant earned = ExecScalar(
            dmm.cnn, QStringLiteral("SELECT jiFenShu FROM Jifentable WHERE JifenNoStr = :bill"),
            {{QStringLiteral("bill"), bill.Rsn}});
        // No points row for the sale (a retail sale, for one) means nothing to take back, and
        // pointsTaken stays empty.
        if (earned.isValid()) {
            out.pointsTaken = Money::fromVariant(earned).value_or(Money());
            // The points row carries the new Usn as JifenNoStr and the same time text as the
            // UnRecharge row.
            insertOne(dmm.cnn,
                      QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, "
                                     "JifenType, JifenNoStr, Beizhu) VALUES (:jfDate, :CardNo, "
                                     ":jiFenShu, 3, :JifenNoStr, :Beizhu)"),
                      {{QStringLiteral("jfDate"), out.Udate},
                       {QStringLiteral("CardNo"), bill.CardNo},
                       {QStringLiteral("jiFenShu"), out.pointsTaken->toBindValue()},
                       {QStringLiteral("JifenNoStr"), out.Usn},
                       {QStringLiteral("Beizhu"), PointsRemark()}},
                      QStringLiteral("撤销的积分没有写入数据库。"));
        }
        // A ticket may have no lines: deleting none is no failure.
        ExecChange(dmm.cnn, QStringLiteral("DELETE FROM SaleTable WHERE Mid = :Mid"),
                   {{QStringLiteral("Mid"), bill.GUIDSTR}});
    }
    if (hook) {
        // Called after every write but before the commit, so a test can observe the uncommitted
        // state.
        hook(Stage::Written);
    }
    unit.commit();
    return out;
}

} // namespace

QString BillNoOf(const QString& typed) {
    // Example: " zk12 " becomes "ZK12".
    return typed.trimmed().toUpper();
}

std::optional<Bill> FindBill(const QSqlDatabase& db, Kind kind, const QString& billNo) {
    QSqlQuery q = ExecStatement(
        db,
        QStringLiteral("SELECT Rsn, CardNo, Rvalue, GUIDSTR FROM "
                       "RechargeRecords WHERE RType = :RType AND "
                       "Rsn = :RSN"),
        {{QStringLiteral("RType"), int(kind)}, {QStringLiteral("RSN"), TextParam(billNo)}});
    std::optional<Bill> found;
    // Only the first matching row is used.
    if (q.next()) {
        Bill b;
        b.kind = kind;
        b.Rsn = StoreText(q.value(0));
        b.CardNo = StoreText(q.value(1));
        b.Rvalue = Money::fromVariant(q.value(2)).value_or(Money());
        b.GUIDSTR = StoreText(q.value(3));
        found = b;
    }
    q.finish();
    return found;
}

bool CardMatches(const Bill& bill, const QString& typed) {
    // A bill with an empty card number never matches, even when the box is empty.
    return !bill.CardNo.isEmpty() && typed.trimmed() == bill.CardNo;
}

bool IsCancelled(const QSqlDatabase& db, const Bill& bill) {
    return ExecScalar(
               db,
               QStringLiteral("SELECT 1 FROM UnRecharge WHERE UType = :UType AND "
                              "UnSn = :bill"),
               {{QStringLiteral("UType"), int(bill.kind)}, {QStringLiteral("bill"), bill.Rsn}})
        .isValid();
}

Refusal Check(const QSqlDatabase& db, const Bill& bill, Money balance) {
    // Only an undone top-up lowers the balance, so only it is checked: a 20.00 top-up on a 15.00
    // balance is refused.
    if (bill.kind == Kind::TopUp && bill.Rvalue > balance) {
        return Refusal::NotEnoughBalance;
    }
    return IsCancelled(db, bill) ? Refusal::AlreadyCancelled : Refusal::None;
}

Outcome Run(Tdmm& dmm, const Bill& bill, const Who& who, const Hook& hook) {
    try {
        return runUnit(dmm, bill, who, hook);
    } catch (const StoreError&) {
        // The unit is rolled back. Another workstation that cancelled the bill between our
        // check and our insert makes the insert fail on the one-cancellation-per-bill index.
        bool cancelledMeanwhile = false;
        try {
            // If the re-check itself fails, its error is dropped and the original error is
            // rethrown.
            cancelledMeanwhile = IsCancelled(dmm.cnn, bill);
        } catch (const StoreError&) {
        }
        if (!cancelledMeanwhile) {
            // Rethrows the original StoreError unchanged.
            throw;
        }
        Outcome out;
        out.refusal = Refusal::AlreadyCancelled;
        return out;
    }
}

QString UnknownBillText() {
    return QStringLiteral("不存在的单号!");
}
QString NoBillYetText() {
    return QStringLiteral("请先输入单号");
}
QString CardMismatchText() {
    return QStringLiteral("该卡号和该单充值卡号不一致!");
}
QString NotEnoughBalanceText() {
    return QStringLiteral("无法撤消，因为余额不足去抵消撤消金额!");
}
QString AlreadyCancelledText() {
    return QStringLiteral("该单已经撤销过!");
}

QString RefusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::BillGone:
        return UnknownBillText();
    case Refusal::NotEnoughBalance:
        return NotEnoughBalanceText();
    case Refusal::AlreadyCancelled:
        return AlreadyCancelledText();
    case Refusal::None:
        break;
    }
    // Refusal::None gives an empty text.
    return QString();
}

QString DoneText(Kind kind) {
    return kind == Kind::TopUp ? QStringLiteral("已撤销该单的充值!")
                               : QStringLiteral("已撤销该单的扣费!");
}

QString StartLog(Kind kind, const QString& billNo) {
    return (kind == Kind::TopUp ? QStringLiteral("开始撤销充值操作，原单号：")
                                : QStringLiteral("开始撤销扣费操作，原单号：")) +
           billNo;
}

QString DoneLog(Kind kind, const QString& billNo) {
    return (kind == Kind::TopUp ? QStringLiteral("成功撤销充值操作，原单号：")
                                : QStringLiteral("成功撤销扣费操作，原单号：")) +
           billNo;
}

QString ReceiptTemplate(Kind kind) {
    return kind == Kind::TopUp ? QStringLiteral("UnRecharge_z_Pager.rmf")
                               : QStringLiteral("UnRecharge_k_Pager.rmf");
}

QString ReceiptTitle(Kind kind) {
    return kind == Kind::TopUp ? QStringLiteral("撤消充值小票") : QStringLiteral("撤消扣费小票");
}

QString PointsRemark() {
    return QStringLiteral("撤销扣费时撤销的积分.");
}

} // namespace Cancellation
