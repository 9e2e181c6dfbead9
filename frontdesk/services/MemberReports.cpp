/*
 * Reopens the data module's two member report queries over a date range and an optional member
 * name. It also maps a typed card number to the member name used for that narrowing.
 */
#include "MemberReports.h"

#include "StoreQuery.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace MemberReports {

namespace {

void reopen(StoreQuery& report, const QString& nameParam, const DateRange& range,
            const std::optional<QString>& memberName) {
    // The query is closed before its parameters change, so the new st, et and name values take
    // effect on the reopen.
    report.close();
    report.setParameter(QStringLiteral("st"), range.start);
    report.setParameter(QStringLiteral("et"), range.end);
    Tdmm::BindReportName(report, nameParam, memberName);
    report.open();
}

} // namespace

void OpenSales(Tdmm& dmm, const DateRange& range, const std::optional<QString>& memberName) {
    reopen(*dmm.aqyMemberSale, QStringLiteral("MName"), range, memberName);
}

void OpenPoints(Tdmm& dmm, const DateRange& range, const std::optional<QString>& memberName) {
    reopen(*dmm.aqyMemberJifen, QStringLiteral("Pne"), range, memberName);
}

std::optional<QString> MemberNameOfCard(const QSqlDatabase& db, const QString& typedCardNo) {
    const QString cardNo = typedCardNo.trimmed();
    if (cardNo.isEmpty()) {
        return std::nullopt;
    }
    QSqlQuery q = ExecStatement(db, QStringLiteral("SELECT Pname FROM CardInfo WHERE CardNo = :c"),
                                {{QStringLiteral("c"), cardNo}});
    std::optional<QString> name;
    // No row gives nullopt; a null Pname converts to the empty text, which the reports take as the
    // members without a name.
    if (q.next()) {
        name = q.value(0).toString();
    }
    q.finish();
    return name;
}

} // namespace MemberReports
