/*
 * Checks a sign-in against UserInfo and returns the outcome, with the operator's number and raw
 * rights text filled only on success; every refusal leaves userNo at -1 and powerStr empty.
 */
#include "OperatorSignIn.h"

#include "AppError.h"
#include "PasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>

SignInResult CheckSignIn(const QSqlDatabase& db, const QString& numberText,
                         const QString& password) {
    SignInResult result;
    const QString number = numberText.trimmed();
    if (number.isEmpty()) {
        result.outcome = SignInOutcome::EmptyNumber;
        return result;
    }
    // A password of blanks only is refused as empty, but a non-blank one is verified untrimmed.
    if (password.trimmed().isEmpty()) {
        result.outcome = SignInOutcome::EmptyPassword;
        return result;
    }
    bool isNumber = false;
    const int userNo = number.toInt(&isNumber);
    // Text such as "12a" cannot match the integer column, so it is reported as unknown without a
    // query.
    if (!isNumber) {
        result.outcome = SignInOutcome::UnknownOperator; // finds no row
        return result;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT UserNo, Password1, PowerStr FROM UserInfo WHERE UserNo = ?"));
    q.addBindValue(userNo);
    if (!q.exec()) {
        throw AppError(q.lastError().text());
    }
    if (!q.next()) {
        result.outcome = SignInOutcome::UnknownOperator;
        return result;
    }
    const QString stored = q.value(1).toString();
    const QString powerStr = q.value(2).toString();
    q.finish();
    if (!PasswordHash::Verify(stored, password)) {
        result.outcome = SignInOutcome::WrongPassword;
        return result;
    }
    result.outcome = SignInOutcome::SignedIn;
    result.userNo = userNo;
    result.powerStr = powerStr;
    return result;
}
