/*
 * Serves the points-by-hand and points-rate pages. It looks up a member, parses typed values,
 * writes a manual points row under a per-card lock inside a transaction, and reads or stores the
 * rate that the sale divides payments by. The message and log texts sit beside the step that uses
 * them, so the page only has to map outcomes to them.
 */
#include "Points.h"

#include "CardLock.h"
#include "Sale.h"
#include "StoreQuery.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace Points {

// --- Member look-up ----------------------------------------------------------------------------

std::optional<Member> FindMember(Tdmm& dmm, const QString& typed) {
    const QString cardNo = typed.trimmed();
    StoreQuery& q = *dmm.aqyCheckMember;
    q.open(QStringLiteral("SELECT c.*, l.LevelName, l.ZkRate, l.NeedToLevel FROM CardInfo c "
                          "JOIN ctLevel l ON l.Auid = c.LevelId WHERE c.CardNo = :CNo"),
           {{QStringLiteral("CNo"), TextParam(cardNo)}});
    if (q.isEmpty()) {
        return std::nullopt;
    }
    Member m;
    m.CardNo = q.text(0, QStringLiteral("CardNo"));
    m.Pname = q.text(0, QStringLiteral("Pname"));
    m.Tel = q.text(0, QStringLiteral("Tel"));
    // Read with the card number as stored, not as typed; a card with no points rows gets a zero
    // total.
    m.points = dmm.Points(m.CardNo).value_or(Money());
    return m;
}

// --- Typed values ------------------------------------------------------------------------------

std::optional<Money> ParseValue(const QString& typed) {
    return Sale::ParseAmount(typed);
}

std::optional<Money> ParseNumber(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.startsWith(QLatin1Char('-'))) {
        const std::optional<Money> magnitude = ParseValue(text.mid(1));
        // ParseValue trims, so without this test "- 5" would pass; the minus must touch the
        // digits. "-2.5" gives -2.50, and "--1" fails because ParseValue accepts no sign.
        if (!magnitude || text.mid(1) != text.mid(1).trimmed()) {
            return std::nullopt;
        }
        return -*magnitude;
    }
    return ParseValue(text);
}

QString ValueErrorText(const QString& what) {
    return QStringLiteral("“%1”请输入不小于0、最多两位小数的数字.").arg(what);
}

QString NumberErrorText(const QString& what) {
    return QStringLiteral("“%1”请输入数字,最多两位小数.").arg(what);
}

// --- Points by hand ----------------------------------------------------------------------------

QString OperationWord(Operation op) {
    return op == Operation::Add ? QStringLiteral("增加") : QStringLiteral("减少");
}

QString ByHandQuestion(const QString& name, Operation op, const QString& valueText) {
    // Uses ASCII double quotes around the name and the word, unlike the curly quotes of the other
    // messages.
    const QChar q = QLatin1Char('"');
    return QStringLiteral("你确定要给会员") + q + name + q + QStringLiteral("操作:") + q +
           OperationWord(op) + q + QStringLiteral("积分,") + valueText + QStringLiteral("积分.");
}

QString ByHandRemark(Operation op, int userNo) {
    return (op == Operation::Add ? QStringLiteral("手工增加积分. 操作员:")
                                 : QStringLiteral("手工减去积分. 操作员:")) +
           QString::number(userNo);
}

std::optional<Money> ApplyByHand(Tdmm& dmm, const ByHand& r, const WhileLocked& whileLocked) {
    const QSqlDatabase db = dmm.cnn;
    StoreTransaction tx(db);
    // The card as it stands now: a number renumbered since the look-up gets no row.
    if (!LockCard(db, r.cardNo)) {
        return std::nullopt;
    }
    ExecChange(db,
               QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, JifenType, "
                              "JifenNoStr, Beizhu, ShopNo) VALUES (:d, :c, :j, :t, :n, :b, :s)"),
               {{QStringLiteral("d"), DateTimeText(dmm.ServerNow(db))},
                {QStringLiteral("c"), r.cardNo},
                {QStringLiteral("j"), r.value.toBindValue()},
                {QStringLiteral("t"), r.op == Operation::Add ? 2 : 3},
                {QStringLiteral("n"), QStringLiteral("无单号")},
                {QStringLiteral("b"), ByHandRemark(r.op, r.userNo)},
                {QStringLiteral("s"), r.shopNo}});
    // Summed inside the same transaction after the insert, so the returned total already includes
    // this row; an empty sum reads as zero.
    const Money total =
        Money::fromVariant(ExecScalar(db, Tdmm::PointsSql(), {{QStringLiteral("CNo"), r.cardNo}}))
            .value_or(Money());
    // Runs after every write and before the commit, so the card is still locked while it runs.
    if (whileLocked) {
        whileLocked();
    }
    tx.commit();
    return total;
}

QString NoValueText() {
    return QStringLiteral("请输入要增加或减少的积分数.");
}

QString CardGoneText() {
    return QStringLiteral("该会员卡已不存在(卡号可能已更换),请重新输入会员号.");
}

QString DoneText() {
    return QStringLiteral("操作成功,已经成功处理了积分.");
}

QString DoneLog() {
    return QStringLiteral("成功操作添加或减少会员积分操作.");
}

// --- Points rate -------------------------------------------------------------------------------

std::optional<Money> ReadRate(const QSqlDatabase& db) {
    // LIMIT 1 without an order takes whichever row the store returns first.
    return Money::fromVariant(
        ExecScalar(db, QStringLiteral("SELECT JifenRate FROM JifenRate LIMIT 1")));
}

RateCheck CheckRate(const QString& typed, Money* rate) {
    if (typed.trimmed().isEmpty()) {
        return RateCheck::Empty;
    }
    // ParseNumber accepts a sign, so "-3" reaches the next test and is reported NotPositive rather
    // than NotANumber; "0" is NotPositive too.
    const std::optional<Money> value = ParseNumber(typed);
    if (!value) {
        return RateCheck::NotANumber;
    }
    if (*value <= Money()) {
        return RateCheck::NotPositive;
    }
    *rate = *value;
    return RateCheck::Accepted;
}

QString RateCheckText(RateCheck check) {
    switch (check) {
    case RateCheck::Empty:
        return QStringLiteral("不能为空.");
    case RateCheck::NotANumber:
        return NumberErrorText(QStringLiteral("每消费多少元积1分"));
    case RateCheck::NotPositive:
        return QStringLiteral("不能小于或者等于0.");
    case RateCheck::Accepted:
        break;
    }
    return QString();
}

void SaveRate(const QSqlDatabase& db, Money rate) {
    StoreTransaction tx(db);
    // The table holds one row; should it hold more, they all take the rate, so that the sale
    // finds it whichever row it reads first.
    if (ExecChange(db, QStringLiteral("UPDATE JifenRate SET JifenRate = :r"),
                   {{QStringLiteral("r"), rate.toBindValue()}}) == 0) {
        // Zero rows updated means the table is empty. The insert runs in the same transaction, so
        // the whole save commits at once.
        ExecChange(db, QStringLiteral("INSERT INTO JifenRate (JifenRate) VALUES (:r)"),
                   {{QStringLiteral("r"), rate.toBindValue()}});
    }
    tx.commit();
}

QString RateSavedText() {
    return QStringLiteral("保存成功");
}

QString RateSavedLog() {
    return QStringLiteral("修改了会员“每元积分设置”.");
}

} // namespace Points
