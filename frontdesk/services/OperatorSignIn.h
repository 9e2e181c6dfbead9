#pragma once

#include <QSqlDatabase>
#include <QString>

enum class SignInOutcome { EmptyNumber, EmptyPassword, UnknownOperator, WrongPassword, SignedIn };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::UnknownOperator;
    int userNo = -1;
    QString powerStr;
};

// Checks an operator's number and password against the store. The number is taken without
// surrounding blanks; the password exactly as typed (case and blanks count) and checked against
// its one-way hash. Database errors throw AppError with the driver's text.
SignInResult CheckSignIn(const QSqlDatabase& db, const QString& numberText,
                         const QString& password);
