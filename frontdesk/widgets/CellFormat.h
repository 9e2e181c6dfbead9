#pragma once

#include "Decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// How a column's values are read. Auto follows each value: numbers are numbers, dates (QDate,
// QDateTime, or text in the stored form "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-dd") are dates, the rest
// is text. Text keeps every value as text (card numbers sort as text); Number and Date also read
// text that holds a number or a date (a backend that returns numbers or dates as text).
enum class ColumnKind { Auto, Text, Number, Date };

// What one value is, in the order the title sort puts them: empty values first.
enum class CellKind { Empty, Number, Date, DateTime, Text };

CellKind ClassifyCell(const QVariant& value, ColumnKind kind);

// A date or date-and-time as the wall clock shows it, whatever time zone the driver attached
// (PostgreSQL's driver returns timestamps marked UTC): the result is marked UTC and is never
// converted.
std::optional<QDateTime> CellDateTime(const QVariant& value);

// The text a grid shows for a value under a display format. Numbers: empty format gives the
// general number-to-text form; otherwise a format such as "0.00", "#,##0.00" or "0.##" (digits
// placeholders "0" and "#", thousands "," and literal text around them). Dates: empty format gives
// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"; otherwise tokens yyyy yy mm m dd d hh h nn n ss s zzz
// ("mm" right after an hour means minutes), quoted text literal.
QString FormatCell(const QVariant& value, ColumnKind kind, const QString& displayFormat);
QString FormatNumber(const Decimal& value, const QString& displayFormat);
QString FormatDateTime(const QDateTime& value, bool withTime, const QString& displayFormat);

// The spreadsheet number-format code for a display format ("nn" minutes become "mm").
QString SpreadsheetFormat(const QString& displayFormat);
