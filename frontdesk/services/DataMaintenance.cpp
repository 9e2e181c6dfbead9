/*
 * Runs the data-maintenance actions. YearEnd is handed to Tdmm::RunYearClear with its log row.
 * Each emptying action looks up its tables, then in one transaction locks them, empties them and
 * inserts the action's log row before committing.
 */
#include "DataMaintenance.h"

#include "Clock.h"
#include "StoreSql.h"
#include "SystemSettings.h"
#include "Tdmm.h"

namespace DataMaintenance {

namespace {

// The tables an action empties, and whether their identity numbering restarts; only the log's
// does.
struct Emptying {
    QStringList tables;
    bool restartIdentity = false;
};

Emptying emptyingOf(Action action) {
    switch (action) {
    case Action::EmptyLog:
        return {{QStringLiteral("Applog")}, true};
    case Action::EmptyMoneyJournal:
        return {{QStringLiteral("RechargeRecords"), QStringLiteral("UnRecharge")}, false};
    case Action::EmptyPointsAndSales:
        return {{QStringLiteral("Jifentable"), QStringLiteral("SaleTable")}, false};
    case Action::YearEnd:
        break;
    }
    // YearEnd has no tables here and gets the empty default, since Run never empties for it.
    return {};
}

} // namespace

ActionTexts TextsOf(Action action) {
    switch (action) {
    case Action::YearEnd:
        return {QStringLiteral("你确定要删除数据？"), QStringLiteral("删除所有数据并结存成功!"),
                QStringLiteral("删除所有数据并结存成功")};
    case Action::EmptyLog:
        return {QStringLiteral("你确定要删除日志吗？"), QStringLiteral("删除日志成功!"),
                QStringLiteral("删除所有日志数据")};
    case Action::EmptyMoneyJournal:
        return {QStringLiteral("你确定要删除所有充值记录吗？"), QStringLiteral("删除充值记录成功!"),
                QStringLiteral("删除所有充值和扣费记录数据")};
    case Action::EmptyPointsAndSales:
        return {QStringLiteral("你确定要删除所有会员积分吗？"), QStringLiteral("删除积分记录成功!"),
                QStringLiteral("删除所有积分和物品销售数据")};
    }
    // A value outside the four actions gets empty texts.
    return {};
}

bool CodeMatches(const QString& typed) {
    return typed == SystemSettings::MaintenanceCode();
}

void Run(Tdmm& dmm, Action action, int userNo) {
    // Built before either branch, so both paths log the same remark, operator and workstation
    // time.
    const AppLogRow logRow{userNo, TextsOf(action).logRemark, Clock::Now()};
    if (action == Action::YearEnd) {
        dmm.RunYearClear(logRow);
        return;
    }
    const Emptying emptying = emptyingOf(action);
    StoreTransaction unit(dmm.cnn);
    // The tables are taken before they are emptied, and the log row is inserted in the same unit,
    // so the emptying and its record commit together.
    LockTablesExclusive(dmm.cnn, emptying.tables);
    EmptyTables(dmm.cnn, emptying.tables, emptying.restartIdentity);
    Tdmm::InsertAppLog(dmm.cnn, logRow);
    unit.commit();
}

} // namespace DataMaintenance
