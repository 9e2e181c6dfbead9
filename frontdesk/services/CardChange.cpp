/*
 * Moves a member from his card number to a new one. CheckNewNumber is the check the page runs
 * before the change. Change repeats that check inside a transaction after LockCard on the old
 * number, then inserts the old number into BlackList and rewrites CardNo in each table of
 * cardTables. FindMember fills the page's labels, and NoticeOf and the text functions turn results
 * into messages.
 */
#include "CardChange.h"

#include "MemberSearch.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace CardChange {

namespace {

bool hasRow(const QSqlDatabase& db, const QString& table, const QString& cardNo) {
    // The table name is pasted into the SQL text; the callers here pass only fixed names.
    return ExecScalar(db, QStringLiteral("SELECT 1 FROM %1 WHERE CardNo = :CNo").arg(table),
                      {{QStringLiteral("CNo"), cardNo}})
        .isValid();
}

// Every table that holds a member's card number, the member's row first.
const QStringList& cardTables() {
    // CardInfo must stay first: CheckNewNumber skips it with mid(1), and Change reads its update
    // count as proof that the member still exists.
    static const QStringList tables = {QStringLiteral("CardInfo"),
                                       QStringLiteral("RechargeRecords"),
                                       QStringLiteral("UnRecharge"), QStringLiteral("Jifentable")};
    return tables;
}

} // namespace

QString NewNumber(const QString& typed) {
    return typed.trimmed();
}

Problem CheckNewNumber(const QSqlDatabase& db, const QString& oldNo, const QString& newNo) {
    // Checks run in the order of Problem and the first failure is returned, so an empty old number
    // hides every problem of the new one.
    if (oldNo.trimmed().isEmpty()) {
        return Problem::OldEmpty;
    }
    if (newNo.isEmpty()) {
        return Problem::NewEmpty;
    }
    // Length is counted in QString units after trimming, so 101 characters gives TooLong.
    if (newNo.size() > MaxCardNoLength) {
        return Problem::TooLong;
    }
    if (hasRow(db, QStringLiteral("BlackList"), newNo)) {
        return Problem::Retired;
    }
    // The retail customer's sales would all become this member's.
    if (newNo == MemberSearch::RetailCustomer() || hasRow(db, QStringLiteral("CardInfo"), newNo)) {
        return Problem::MemberCard;
    }
    // A deleted card's rows would merge into this member's balance or points.
    for (const QString& journal : cardTables().mid(1)) {
        if (hasRow(db, journal, newNo)) {
            return Problem::InJournals;
        }
    }
    return Problem::None;
}

std::optional<Member> FindMember(const QSqlDatabase& db, const QString& cardNo) {
    Member m;
    {
        // The block ends this query before the balance query runs on the same connection.
        QSqlQuery q =
            ExecStatement(db, QStringLiteral("SELECT Pname, Tel FROM CardInfo WHERE CardNo = :CNo"),
                          {{QStringLiteral("CNo"), cardNo}});
        if (!q.next()) {
            q.finish();
            return std::nullopt;
        }
        m.Pname = StoreText(q.value(0));
        m.Tel = StoreText(q.value(1));
        q.finish();
    }
    m.balance =
        Money::fromVariant(ExecScalar(db, Tdmm::BalanceSql(), {{QStringLiteral("CNo"), cardNo}}));
    m.retired = hasRow(db, QStringLiteral("BlackList"), cardNo);
    return m;
}

Notice NoticeOf(Problem problem, const QString& newNo) {
    const QString error = QStringLiteral("错误");
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::OldEmpty:
        return {QStringLiteral("原卡号不能为空!"), error, MessageIcon::Error};
    case Problem::NewEmpty:
        return {QStringLiteral("新卡号不能为空!"), error, MessageIcon::Error};
    case Problem::TooLong:
        return {QStringLiteral("新卡号太长,不能超过%1个字符!").arg(MaxCardNoLength), error,
                MessageIcon::Error};
    case Problem::Retired:
        return {QStringLiteral("卡号:") + newNo +
                    QStringLiteral(",此卡已经作废，可能是以前更换的旧卡，现在拒绝补换卡，"
                                   "请找管理处进行核对!"),
                error, MessageIcon::Error};
    case Problem::MemberCard:
        return {QStringLiteral("次卡已经在使用，请检查是否拿错卡!"), error, MessageIcon::Error};
    // The only problem shown as a warning; every other problem is an error.
    case Problem::InJournals:
        return {QStringLiteral("此卡已经在使用，请检查有没有拿错别人的卡？"),
                QStringLiteral("警告"), MessageIcon::Warning};
    }
    return {};
}

QString RetiredOldText() {
    return QStringLiteral(
        "次卡已经作废，可能是以前更换的旧卡，现在拒绝补换卡，请找管理处进行核对!");
}
QString NegativeBalanceText() {
    return QStringLiteral("检查发现余额不正确!");
}
QString SameNumberText() {
    return QStringLiteral("不能自己换自己!");
}
QString DoneText() {
    return QStringLiteral("已经成功换卡!");
}
QString OldCardGoneText() {
    return QStringLiteral("换卡失败:原卡号已经没有会员,可能已在别的电脑上换卡或删除,请重新查询.");
}

Outcome Change(const QSqlDatabase& db, const QString& oldNo, const QString& typedNewNo) {
    Outcome out;
    out.newNo = NewNumber(typedNewNo);
    // Checked before the lock, so the same number writes nothing even if the old card has gone.
    if (out.newNo == oldNo) {
        out.result = Result::SameNumber;
        return out;
    }
    StoreTransaction unit(db);
    // Every writer of this card's rows waits here, so none lands under the old number once it
    // is retired.
    const std::optional<LockedCard> card = LockCard(db, oldNo);
    if (!card) {
        out.result = Result::OldCardGone;
        return out;
    }
    out.card = *card;
    if (hasRow(db, QStringLiteral("BlackList"), oldNo)) {
        out.result = Result::OldRetired;
        return out;
    }
    // A card without money rows counts as 0.00 and passes.
    if (card->balance.value_or(Money()) < Money()) {
        out.result = Result::NegativeBalance;
        return out;
    }
    out.problem = CheckNewNumber(db, oldNo, out.newNo);
    if (out.problem != Problem::None) {
        out.result = Result::NewRefused;
        return out;
    }
    ExecChange(db, QStringLiteral("INSERT INTO BlackList (CardNo, ModifyState) VALUES (:CNo, 'N')"),
               {{QStringLiteral("CNo"), oldNo}});
    const StoreParams numbers = {{QStringLiteral("NewNo"), out.newNo},
                                 {QStringLiteral("OldNo"), oldNo}};
    // The old number is retired before the rows move, in the same unit.
    for (const QString& table : cardTables()) {
        const int changed = ExecChange(
            db, QStringLiteral("UPDATE %1 SET CardNo = :NewNo WHERE CardNo = :OldNo").arg(table),
            numbers);
        // Only the member's row must change exactly once; journal tables may hold no rows. The
        // throw leaves the unit uncommitted.
        if (table == cardTables().first() && changed != 1) {
            throw StoreError(OldCardGoneText());
        }
    }
    unit.commit();
    out.result = Result::Done;
    return out;
}

QString LogText(const QDateTime& serverTime, const QString& oldNo, const QString& newNo,
                const QString& shopName) {
    return QStringLiteral("补换卡操作，日期：") + DateTimeText(serverTime) +
           QStringLiteral("补换卡,原卡：") + oldNo + QStringLiteral(" 换卡：") + newNo +
           QStringLiteral(" ,商店：") + shopName;
}

} // namespace CardChange
