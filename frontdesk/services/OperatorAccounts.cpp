/*
 * Validates and stores operator rows in UserInfo: adding, editing and deleting operators, and an
 * operator changing his own sign-in or manager password. Each save returns an outcome enum, and
 * the matching RefusalText overload turns it into the dialog message; Saved and Changed map to an
 * empty text. Passwords are written only through PasswordHash::Hash, and rows are marked N when
 * added and E when changed. The affected-row count of a single statement decides each outcome, so
 * a row changed or deleted at another workstation in the meantime is reported rather than
 * overwritten.
 */
#include "OperatorAccounts.h"

#include "AppError.h"
#include "OperatorRights.h"
#include "PasswordHash.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QRegularExpression>

namespace OperatorAccounts {

namespace {

// Yields one of two fixed column names; ChangeOwnPassword splices this text into its SQL, and no
// other value can come out of it.
QString passwordColumn(PasswordKind kind) {
    return kind == PasswordKind::Ordinary ? QStringLiteral("Password1")
                                          : QStringLiteral("Password2");
}

// A password that was never set is matched by an empty box only.
bool storedPasswordMatches(const QString& stored, const QString& typed) {
    if (stored.isEmpty()) {
        return typed.isEmpty();
    }
    return PasswordHash::Verify(stored, typed);
}

} // namespace

QString RefusalText(SaveOutcome outcome) {
    switch (outcome) {
    case SaveOutcome::EmptyNumber:
        return QStringLiteral("编号不能为空!");
    case SaveOutcome::EmptyName:
        return QStringLiteral("姓名不能为空!");
    case SaveOutcome::EmptyPassword:
        return QStringLiteral("密码不能为空!");
    case SaveOutcome::EmptyManagerPassword:
        return QStringLiteral("经理密码不能为空!");
    case SaveOutcome::DuplicateNumber:
        return QStringLiteral("登记编号重复!");
    case SaveOutcome::OperatorGone:
        return QStringLiteral("该操作员已不存在!");
    case SaveOutcome::Saved:
        break;
    }
    return QString();
}

SaveOutcome Add(const QSqlDatabase& db, const OperatorForm& form) {
    if (form.number.isEmpty()) {
        return SaveOutcome::EmptyNumber;
    }
    if (form.name.isEmpty()) {
        return SaveOutcome::EmptyName;
    }
    if (form.password.isEmpty()) {
        return SaveOutcome::EmptyPassword;
    }
    if (form.managerPassword.isEmpty()) {
        return SaveOutcome::EmptyManagerPassword;
    }
    // Checked only after the four emptiness tests, so an empty number is reported as EmptyNumber
    // rather than thrown. Leading zeros pass: "0012" is stored as UserNo 12.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{1,4}$"));
    if (!fourDigits.match(form.number).hasMatch()) {
        throw AppError(QStringLiteral("编号只能是4位以内的数字"));
    }
    // The unique index decides, so a number that another workstation has just taken is refused
    // here too, and nothing is written.
    const int added = ExecChange(
        db,
        QStringLiteral("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr, "
                       "GUIDSTR, ModifyState) VALUES (:no, :name, :p1, :p2, :rights, :guid, 'N') "
                       "ON CONFLICT (UserNo) DO NOTHING"),
        {{QStringLiteral("no"), form.number.toInt()},
         {QStringLiteral("name"), form.name},
         {QStringLiteral("p1"), PasswordHash::Hash(form.password)},
         {QStringLiteral("p2"), PasswordHash::Hash(form.managerPassword)},
         {QStringLiteral("rights"), OperatorRights::Join(OperatorRights::Flags{})},
         {QStringLiteral("guid"), Tdmm::NewGuidStr()}});
    // Zero rows means the conflict clause skipped the insert. The rights bound above are 29 "0"
    // items from an all-false Flags, so a new operator holds no right until rights are saved for
    // him.
    return added == 1 ? SaveOutcome::Saved : SaveOutcome::DuplicateNumber;
}

// Only emptiness of number and name is tested; the number text is neither parsed nor written,
// because the row is addressed by userNo.
SaveOutcome Edit(const QSqlDatabase& db, int userNo, const OperatorForm& form) {
    if (form.number.isEmpty()) {
        return SaveOutcome::EmptyNumber;
    }
    if (form.name.isEmpty()) {
        return SaveOutcome::EmptyName;
    }
    // The CASE keeps N on a row that still has it, so an operator added and then edited still
    // reads N; any other row becomes E.
    QString sql = QStringLiteral("UPDATE UserInfo SET UserName = :name, ModifyState = CASE WHEN "
                                 "ModifyState = 'N' THEN 'N' ELSE 'E' END");
    StoreParams params{{QStringLiteral("name"), form.name}, {QStringLiteral("no"), userNo}};
    if (!form.password.isEmpty()) {
        sql += QStringLiteral(", Password1 = :p1");
        params.append({QStringLiteral("p1"), PasswordHash::Hash(form.password)});
    }
    if (!form.managerPassword.isEmpty()) {
        sql += QStringLiteral(", Password2 = :p2");
        params.append({QStringLiteral("p2"), PasswordHash::Hash(form.managerPassword)});
    }
    sql += QStringLiteral(" WHERE UserNo = :no");
    // Zero rows matched means no operator has userNo any more, for example after a deletion at
    // another workstation.
    return ExecChange(db, sql, params) == 1 ? SaveOutcome::Saved : SaveOutcome::OperatorGone;
}

Removal Remove(const QSqlDatabase& db, int userNo) {
    // Refused before touching the store; the number of the signed-in operator is not checked.
    if (userNo == OperatorRights::Administrator) {
        return Removal::NotAllowed;
    }
    const int removed = ExecChange(db, QStringLiteral("DELETE FROM UserInfo WHERE UserNo = :no"),
                                   {{QStringLiteral("no"), userNo}});
    return removed == 1 ? Removal::Removed : Removal::Gone;
}

QString RefusalText(PasswordChange outcome) {
    switch (outcome) {
    case PasswordChange::EmptyNew:
        return QStringLiteral("不能设置空密码!!");
    case PasswordChange::Mismatch:
        return QStringLiteral("新密码不一致!");
    case PasswordChange::OperatorGone:
        return QStringLiteral("当前操作员已不存在!");
    case PasswordChange::WrongOld:
        return QStringLiteral("旧密码不对!");
    case PasswordChange::Changed:
        break;
    }
    return QString();
}

QString ChangeLogRemark(PasswordKind kind) {
    return kind == PasswordKind::Ordinary ? QStringLiteral("进行普通密码修改操作")
                                          : QStringLiteral("进行经理密码修改操作");
}

PasswordChange ChangeOwnPassword(const QSqlDatabase& db, int userNo, PasswordKind kind,
                                 const QString& oldPassword, const QString& newPassword,
                                 const QString& repeated) {
    // Blank-only text counts as empty, but the text compared and hashed below is the untrimmed
    // one.
    if (newPassword.trimmed().isEmpty()) {
        return PasswordChange::EmptyNew;
    }
    if (newPassword != repeated) {
        return PasswordChange::Mismatch;
    }
    const QString column = passwordColumn(kind); // one of two fixed names
    QSqlQuery q =
        ExecStatement(db, QStringLiteral("SELECT %1 FROM UserInfo WHERE UserNo = :no").arg(column),
                      {{QStringLiteral("no"), userNo}});
    if (!q.next()) {
        q.finish();
        return PasswordChange::OperatorGone;
    }
    // The stored value is kept as read: it is both what the old password is verified against and
    // the guard of the update below.
    const QString stored = StoreText(q.value(0));
    q.finish();
    if (!storedPasswordMatches(stored, oldPassword)) {
        return PasswordChange::WrongOld;
    }
    // Written only over the password that was checked: a change made meanwhile elsewhere, or a
    // deletion, leaves the row as it is.
    const int changed = ExecChange(
        db,
        QStringLiteral("UPDATE UserInfo SET %1 = :new, ModifyState = 'E' WHERE UserNo = :no AND "
                       "COALESCE(%1, '') = :checked")
            .arg(column),
        {{QStringLiteral("new"), PasswordHash::Hash(newPassword)},
         {QStringLiteral("no"), userNo},
         {QStringLiteral("checked"), stored}});
    // COALESCE lets a NULL column compare as empty text. Unlike Edit, this marks the row E even
    // when it had N.
    if (changed == 1) {
        return PasswordChange::Changed;
    }
    // Zero rows changed has two causes, told apart by reading the row again: a row still present
    // means its password changed since the read, reported as WrongOld; an absent row means it was
    // deleted.
    const bool exists =
        !ExecScalar(db, QStringLiteral("SELECT UserNo FROM UserInfo WHERE UserNo = :no"),
                    {{QStringLiteral("no"), userNo}})
             .isNull();
    return exists ? PasswordChange::WrongOld : PasswordChange::OperatorGone;
}

} // namespace OperatorAccounts
