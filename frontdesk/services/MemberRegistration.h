#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Registering a member against a card number.
namespace MemberRegistration {

// Whether the number is a retired card number (BlackList). Throws StoreError.
bool IsBlackListed(const QSqlDatabase& db, const QString& cardNo);

// What the registration page holds when "保存" is pressed.
struct NewMember {
    QString CardNo; // without blanks around it
    QString Pname;
    QString Psex;
    QString Tel;
    QString Paddr;
    QDate Birthday; // null: none
    QString ShenfenZheng;
    std::optional<int> LevelId; // none: no level chosen
    bool IsInvaildDate = false;
    QDate InvaildDate; // null: none
    bool IsPwd = false;
    QString Pwd;
    QString Pwd2;
    QString Remark;
    QDateTime RegisterDate;
};

// The checks of "保存", in this order.
enum class Problem {
    None,
    NoName,          // "姓名不能为空!!"
    PasswordsDiffer, // "两次输入的密码不一致."
    NoLevel,         // "会员等级必须要选择."
};
Problem Check(const NewMember& member);

// Inserts the member's CardInfo row: state "正常", ModifyState "E", the workstation's shop, a new
// GuidStr. The password is kept one-way: Pwd holds its hash (also of an empty password, which a
// payment then accepts empty) and Pwd2 no copy of it. Throws StoreError (the number already
// taken, among others).
void Register(const QSqlDatabase& db, const NewMember& member, int shopNo, const QString& shopName);

} // namespace MemberRegistration
