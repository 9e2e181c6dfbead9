#pragma once

#include <QSqlDatabase>
#include <QString>

// Operators as the operators page keeps them (add, edit, delete) and each signed-in operator's
// own two passwords. Passwords are stored one-way (PasswordHash) of the text exactly as typed,
// blanks kept; nothing reads one back. Database errors throw StoreError with the driver's text.
namespace OperatorAccounts {

// The operator dialog's boxes, exactly as typed.
struct OperatorForm {
    QString number; // UserNo: up to four digits
    QString name;
    QString password;        // Password1, signs in
    QString managerPassword; // Password2, authorises what needs a supervisor
};

enum class SaveOutcome {
    EmptyNumber,
    EmptyName,
    EmptyPassword,
    EmptyManagerPassword,
    DuplicateNumber,
    OperatorGone, // the operator being edited was deleted meanwhile
    Saved,
};

// The message of a refused save (shown with caption "错误"); empty for Saved.
QString RefusalText(SaveOutcome outcome);

// A new operator with no right at all, marked "N". The boxes are tested for emptiness as typed,
// in the order of the form. A number that any operator has, one added by another workstation a
// moment ago included, is refused and nothing is written. Throws AppError for a number that is
// not one to four digits.
SaveOutcome Add(const QSqlDatabase& db, const OperatorForm& form);

// Changes the name of operator userNo and each password whose box is not empty (an empty box
// keeps the stored password); his number and rights stay. The row is marked "E" unless it still
// has "N".
SaveOutcome Edit(const QSqlDatabase& db, int userNo, const OperatorForm& form);

enum class Removal { NotAllowed, Gone, Removed };

// Deletes an operator. The built-in administrator 1001 is never deleted, so someone can always
// manage operators; any other may be, the signed-in one included.
Removal Remove(const QSqlDatabase& db, int userNo);

enum class PasswordKind { Ordinary, Manager }; // Password1, Password2

enum class PasswordChange { EmptyNew, Mismatch, OperatorGone, WrongOld, Changed };

// The message of a refused change (shown with caption "错误"); empty for Changed.
QString RefusalText(PasswordChange outcome);
// The log remark of a change of that password.
QString ChangeLogRemark(PasswordKind kind);

// The signed-in operator's own change of one of his passwords: the new one must hold more than
// blanks and be typed twice alike; the old one must be the stored one (an operator whose
// password is not set gives an empty old box). The new password is stored as typed, the row
// marked "E". A password changed by another workstation since it was read counts as a wrong
// old password; a row deleted meanwhile as a missing operator.
PasswordChange ChangeOwnPassword(const QSqlDatabase& db, int userNo, PasswordKind kind,
                                 const QString& oldPassword, const QString& newPassword,
                                 const QString& repeated);

} // namespace OperatorAccounts
