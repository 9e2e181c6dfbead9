/*
 * Reads the bill with the greatest Auid for a given RType in RechargeRecords, with no filter on
 * shop or workstation, and adds the member's name.
 */
#include "LastBill.h"

#include "Money.h"
#include "StoreSql.h"
#include "Tdmm.h"

std::optional<LastBill> LastBill::Of(Tdmm& dmm, int rType) {
    QSqlQuery q = ExecStatement(
        dmm.cnn,
        QStringLiteral("SELECT Rsn, Rdate, CardNo, Rvalue, Remark FROM RechargeRecords "
                       "WHERE Auid = (SELECT MAX(Auid) FROM RechargeRecords WHERE RType = :t)"),
        {{QStringLiteral("t"), rType}});
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    LastBill b;
    b.Rsn = StoreText(q.value(0));
    b.Rdate = StoreText(q.value(1));
    b.CardNo = StoreText(q.value(2));
    const std::optional<Money> value = Money::fromVariant(q.value(3));
    // Rvalue is empty when the stored value cannot be read as money.
    b.Rvalue = value ? value->toString() : QString();
    b.Remark = StoreText(q.value(4));
    q.finish();
    // The name is looked up only after the journal query has finished.
    b.name = dmm.MemberNameOf(b.CardNo);
    return b;
}
