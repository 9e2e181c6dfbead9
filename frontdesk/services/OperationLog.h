#pragma once

#include <QDate>
#include <QString>

class Tdmm;

// The operation log as the log viewer lists it, in the data module's query aqyLog.
namespace OperationLog {

// Every row, by running number.
void OpenAll(Tdmm& dmm);

// The rows from the start of the start day to the end of the end day (23:59:59, so the last day
// is whole), by time, of one operator when operatorText holds a number, of all when it is empty.
// The query is closed first: when operatorText is not a whole number it throws AppError with a
// message for the operator and the list stays empty.
void OpenFiltered(Tdmm& dmm, const QDate& start, const QDate& end, const QString& operatorText);

// The rows whose remark contains the text, whatever the case, by time. "%" and "_" in the text
// keep their pattern meaning; "\" is an ordinary character. An empty text changes nothing and
// gives false.
bool OpenSearch(Tdmm& dmm, const QString& text);

} // namespace OperationLog
