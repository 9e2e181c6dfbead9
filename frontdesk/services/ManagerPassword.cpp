/*
 * Looks up the stored manager password of the operator whose number is given, and compares the
 * typed text with it. A lookup that finds nothing returns false instead of throwing.
 */
#include "ManagerPassword.h"

#include "PasswordHash.h"
#include "StoreSql.h"

bool ManagerPasswordMatches(const QSqlDatabase& db, const QString& checkUserNo,
                            const QString& typed) {
    bool isNumber = false;
    // toInt on the trimmed text leaves isNumber false for empty text or text such as "12a", so
    // such an entry never passes.
    const int userNo = checkUserNo.trimmed().toInt(&isNumber);
    if (!isNumber) {
        return false;
    }
    QSqlQuery q =
        ExecStatement(db, QStringLiteral("SELECT Password2 FROM UserInfo WHERE UserNo = :UserNo"),
                      {{QStringLiteral("UserNo"), userNo}});
    if (!q.next()) {
        q.finish();
        return false;
    }
    const QString stored = StoreText(q.value(0));
    q.finish();
    if (stored.isEmpty()) {
        return typed.isEmpty();
    }
    return PasswordHash::Verify(stored, typed);
}
