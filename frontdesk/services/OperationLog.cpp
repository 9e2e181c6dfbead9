/*
 * Fills the data module's log query aqyLog for the log viewer in one of three ways: every row, a
 * date range optionally narrowed to one operator, or a case-blind search of the remark. Each
 * function closes the query before opening it again with new SQL and bound parameters.
 */
#include "OperationLog.h"

#include "AppError.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace OperationLog {

void OpenAll(Tdmm& dmm) {
    dmm.aqyLog->close();
    dmm.aqyLog->open(QStringLiteral("SELECT * FROM Applog ORDER BY Auid"), {});
}

void OpenFiltered(Tdmm& dmm, const QDate& start, const QDate& end, const QString& operatorText) {
    dmm.aqyLog->close();
    // The end bound gets the day's last second appended to its date text, so rows stamped at any
    // time on the end day still compare below it.
    StoreParams params = {{QStringLiteral("st"), DateText(start)},
                          {QStringLiteral("et"), DateText(end) + QStringLiteral(" 23:59:59")}};
    QString sql = QStringLiteral("SELECT * FROM Applog WHERE logDate >= :st AND logDate <= :et");
    const QString typed = operatorText.trimmed();
    if (!typed.isEmpty()) {
        // Parsed here: PostgreSQL refuses text bound to an integer column.
        bool ok = false;
        const int userNo = typed.toInt(&ok);
        // Operator text " 12 " binds 12, while "12a" throws here; the close above has already run,
        // so the list is left closed.
        if (!ok) {
            throw AppError(QStringLiteral("操作员编号“%1”不是整数。").arg(typed));
        }
        sql += QStringLiteral(" AND UserNo = :UserNo");
        params.append({QStringLiteral("UserNo"), userNo});
    }
    dmm.aqyLog->open(sql + QStringLiteral(" ORDER BY logDate, Auid"), params);
}

bool OpenSearch(Tdmm& dmm, const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    // PostgreSQL's LIKE takes "\" as its escape unless told to have none; SQLite has none.
    const QString escape = IsPostgres(dmm.cnn) ? QStringLiteral(" ESCAPE ''") : QString();
    dmm.aqyLog->close();
    dmm.aqyLog->open(QStringLiteral("SELECT * FROM Applog WHERE lower(Remark) LIKE lower(:p)%1 "
                                    "ORDER BY logDate, Auid")
                         .arg(escape),
                     {{QStringLiteral("p"), QLatin1Char('%') + text + QLatin1Char('%')}});
    return true;
}

} // namespace OperationLog
