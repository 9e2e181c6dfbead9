#pragma once

#include "StoreSql.h"

#include <QDateTime>
#include <QString>
#include <array>

// The card file's find: one field of a fixed table, its comparison and the typed value. The
// statement is made only of the table's own texts; the value is always a parameter.
namespace CardFileFind {

enum class Comparison {
    Contains,  // the column's text contains the value, whatever the case
    LaterThan, // the column's date and time is later than the value
};

struct Field {
    const char* name;       // as the find dialog lists it
    const char* expression; // the card-file column (as text for Contains)
    Comparison comparison;
};

// The ten fields in the dialog's order: 卡号, 姓名, 状态, 取卡日期, 取卡店, 取卡店编号, 性别,
// 电话, 地址, 备注.
const std::array<Field, 10>& Fields();

// What the find dialog hands back; empty when the operator cancelled.
struct Condition {
    int field = -1; // index into Fields()
    QString value;
    bool isEmpty() const { return field < 0; }
};

struct Where {
    QString sql; // " WHERE ..." to append to the card file's statement
    StoreParams params;
};

// A typed date, in the forms the operators use: a date ("2024-01-05", "2024/1/5", "20240105")
// or a date and time ("2024-01-05 10:30", "2024-01-05 10:30:15"); invalid when it is none.
QDateTime ParseDateTime(const QString& text);

// The restriction of the card file for a condition (empty for an empty condition). A LaterThan
// value is read as a date ("2024-01-05", "2024/1/5") or a date and time ("2024-01-05 10:30",
// "2024-01-05 10:30:15"); anything else throws AppError with a message for the operator.
Where Build(const Condition& condition);

} // namespace CardFileFind
