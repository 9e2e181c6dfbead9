/*
 * Finds a member by card and phone, judges the two typed password entries, and rewrites the card's
 * password under the card lock. Reset does not repeat the card-and-phone match itself.
 */
#include "MemberPasswordReset.h"

#include "CardLock.h"
#include "PasswordHash.h"
#include "StoreSql.h"

namespace MemberPasswordReset {

std::optional<Member> Find(const QSqlDatabase& db, const QString& cardNo, const QString& tel) {
    const QString card = cardNo.trimmed();
    const QString phone = tel.trimmed();
    // A blank card number returns nothing without a query. A blank phone is still bound and
    // searched as it is.
    if (card.isEmpty()) {
        return std::nullopt;
    }
    QSqlQuery q = ExecStatement(db,
                                QStringLiteral("SELECT Pname, ShenfenZheng FROM CardInfo "
                                               "WHERE CardNo = :CNo AND Tel = :Tel"),
                                {{QStringLiteral("CNo"), card}, {QStringLiteral("Tel"), phone}});
    std::optional<Member> found;
    if (q.next()) {
        found = Member{StoreText(q.value(0)), StoreText(q.value(1))};
    }
    q.finish();
    return found;
}

Problem Check(const QString& first, const QString& second) {
    // Only the first entry is tested for emptiness; an empty second entry after a non-empty first
    // one yields Differ.
    if (first.isEmpty()) {
        return Problem::Empty;
    }
    return first == second ? Problem::None : Problem::Differ;
}

bool Reset(const QSqlDatabase& db, const QString& cardNo, const QString& password) {
    // The hash is computed before the transaction opens, so the card lock is not held during
    // hashing.
    const QString hash = PasswordHash::Hash(password);
    StoreTransaction unit(db);
    // Returning before commit leaves the unit uncommitted.
    if (!LockCard(db, cardNo)) {
        return false;
    }
    const int changed = ExecChange(
        db,
        QStringLiteral(
            "UPDATE CardInfo SET IsPwd = 1, Pwd = :Pwd, Pwd2 = NULL WHERE CardNo = :CNo"),
        {{QStringLiteral("Pwd"), hash}, {QStringLiteral("CNo"), cardNo}});
    // Zero changed rows means the card number no longer exists; the unit is again left
    // uncommitted.
    if (changed != 1) {
        return false;
    }
    unit.commit();
    return true;
}

QString MismatchText() {
    return QStringLiteral("错误,会员卡和该会员的电话不匹配!请核对是否是他本人的卡.");
}
QString EmptyText() {
    return QStringLiteral("密码不可以为空.");
}
QString DifferText() {
    return QStringLiteral("两次输入的密码不一致,请检查.");
}
QString DoneText() {
    return QStringLiteral("密码重新设置成功，并启用了用户消费时需要输入密码.");
}
QString LogText() {
    return QStringLiteral("成功重置了会员密码.");
}
QString CardGoneText() {
    return QStringLiteral("密码重置失败:没有找到该卡号,可能已在别的电脑上换卡或删除,请重新核对.");
}

} // namespace MemberPasswordReset
