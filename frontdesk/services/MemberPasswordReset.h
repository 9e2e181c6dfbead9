#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// Setting a member's consumption password anew once his card and phone match. The password is
// kept one-way, as registration keeps it, and is asked at every later sale.
namespace MemberPasswordReset {

struct Member {
    QString Pname;
    QString ShenfenZheng;
};

// The member whose card number and phone are the typed ones (both trimmed); nothing when none
// matches. Throws StoreError.
std::optional<Member> Find(const QSqlDatabase& db, const QString& cardNo, const QString& tel);

enum class Problem { None, Empty, Differ };
// The two entries as typed: the first must not be empty, the second must equal it exactly.
Problem Check(const QString& first, const QString& second);

// One unit under the card's lock: Pwd the hash of the password, Pwd2 no copy of it, IsPwd 1.
// False when no card has that number any more (nothing written). Throws AppError.
bool Reset(const QSqlDatabase& db, const QString& cardNo, const QString& password);

QString MismatchText(); // "错误,会员卡和该会员的电话不匹配!请核对是否是他本人的卡."
QString EmptyText();  // "密码不可以为空."
QString DifferText(); // "两次输入的密码不一致,请检查."
QString DoneText();   // "密码重新设置成功，并启用了用户消费时需要输入密码."
QString LogText();    // "成功重置了会员密码."
QString CardGoneText();

} // namespace MemberPasswordReset
