#pragma once

#include <QString>

class Tdmm;

// The four irreversible actions of the data-maintenance page. Each runs as one unit that takes
// its tables first, empties them and writes its own log row, so a failure leaves every table of
// the action and the log as they were, and no emptying ever stands without its record. None of
// them touches the bill serials: bill numbers continue after an emptying.
namespace DataMaintenance {

enum class Action {
    YearEnd,             // every card's balance carried into one row, the money journals emptied
    EmptyLog,            // the operation log, its running number starting at 1 again
    EmptyMoneyJournal,   // RechargeRecords and UnRecharge
    EmptyPointsAndSales, // Jifentable and SaleTable (gift lines, cards and levels stay)
};

struct ActionTexts {
    QString question;  // the Yes/No question (caption "删除")
    QString success;   // shown after the commit (caption "提示")
    QString logRemark; // the action's own log row
};
ActionTexts TextsOf(Action action);

// The typed confirmation code against the setting MaintenanceCode, exactly as typed: a code
// with a space before or after it is refused.
bool CodeMatches(const QString& typed);

// Runs the action with its log row (the operator, the workstation's clock) as one unit.
// Throws StoreError with the store's reason; nothing has changed then.
void Run(Tdmm& dmm, Action action, int userNo);

} // namespace DataMaintenance
