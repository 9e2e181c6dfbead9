#pragma once

#include <QSqlDatabase>
#include <QString>

// The manager password (UserInfo.Password2) that authorises what needs a supervisor, such as a
// large top-up. It is stored one-way; an operator whose manager password is empty passes only
// with an empty box. An operator number that is not a number, or names no operator, never
// passes. Database errors throw StoreError.
bool ManagerPasswordMatches(const QSqlDatabase& db, const QString& checkUserNo,
                            const QString& typed);
