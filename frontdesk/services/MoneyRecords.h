#pragma once

#include "DateRange.h"
#include "Money.h"
#include "StoreSql.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The money records: the top-up or deduction rows of the journal listed together with their
// cancellations, narrowed by a range of dates (and a shop) or by a list of conditions, and the
// four totals of a range. Statements are made only of fixed texts; every value is a parameter.
//
// A listing row: CardNo, Rvalue (cancellations negative), Rtype ("充值"/"扣费" or "撤销"), Rdate,
// Rsn, UserName, ShopNo, ShopName, Remark, ordered by date. Operator and shop are joined outer, so
// a row whose operator or shop has been deleted is still listed and summed. Every row names its
// operator, whatever narrowed the listing.
namespace MoneyRecords {

enum class Mode {
    TopUp,     // RechargeRecords RType 1 and UnRecharge UType 1
    Deduction, // RechargeRecords RType 2 and UnRecharge UType 2
};

struct Statement {
    QString sql;
    StoreParams params;
};

// The listing of a mode over a range, narrowed to one shop when one is given.
Statement Listing(Mode mode, const DateRange& range, std::optional<int> shopNo = std::nullopt);

// --- Conditions ------------------------------------------------------------------------------

// The columns that a condition may test, in the order the find dialog lists them.
QStringList FieldNames(); // 卡号, 金额, 单号, 日期, 店名, 操作员
// The comparisons and the connectives, in the order the find dialog lists them.
QStringList ComparisonNames(); // =, >=, <=, Like, And, Or
bool IsConnective(const QString& comparison);

// One item of a condition list: a comparison of a column with a value, or a connective ("And",
// "Or"), whose field and value are not used.
struct ConditionItem {
    QString field;
    QString comparison;
    QString value;

    bool isConnective() const { return IsConnective(comparison); }
    bool operator==(const ConditionItem&) const = default;
};

// The line that the find dialog's memo shows for an item: "卡号 = '123'", "金额 Like '%5%'",
// " And ".
QString MemoLine(const ConditionItem& item);

// The listing of a mode narrowed by a condition list, with no date restriction: comparisons and
// connectives alternate, beginning and ending with a comparison; AND binds before OR, and the
// whole list stands in parentheses after the mode's own restriction. Each value is read by its
// column's kind: 金额 as an amount, 日期 as a date in the card file's date forms, the others as
// text. "Like" matches text columns whatever the case, and 金额 and 日期 by their shown text
// ("0.00", "yyyy-MM-dd HH:mm:ss"); "%" and "_" keep their meaning. Nothing for a list that is not
// valid or a value that does not read.
std::optional<Statement> ConditionListing(StoreBackend backend, Mode mode,
                                          const QList<ConditionItem>& items);

// --- Totals ----------------------------------------------------------------------------------

// The sums of a range over all shops; a sum over no rows is 0.
struct Totals {
    Money CZ1; // top-ups
    Money CZ2; // cancelled top-ups
    Money XF1; // deductions
    Money XF2; // cancelled deductions
    Money topUpNet() const { return CZ1 - CZ2; }
    Money deductionNet() const { return XF1 - XF2; }
};

// The statement of the four sums (parameters st, et).
QString TotalsSql();
// Throws StoreError.
Totals ReadTotals(const QSqlDatabase& db, const DateRange& range);

} // namespace MoneyRecords
