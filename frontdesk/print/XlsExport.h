#pragma once

#include "GridSheet.h"

#include <QByteArray>
#include <QString>

// Grid export to an Excel 97-2003 workbook (.xls): BIFF8 records in the "Workbook" stream of a
// compound file. Titles in the first row of each sheet, text as Unicode strings in the shared
// string table, numbers as numbers with the column's number format, dates as date serials with a
// date format. A sheet holds at most 65,536 rows, so every 65,535 data rows start a new sheet
// ("Sheet1", "Sheet2", ...) with the titles again.

// Rows per sheet, the titles included: the most that BIFF8 addresses.
constexpr int kXlsRowsPerSheet = 65536;
// Longest text a cell holds; longer text is cut there.
constexpr int kXlsMaxTextLength = 32767;
// Columns a sheet holds.
constexpr int kXlsMaxColumns = 256;

// The file an export writes: the chosen name with ".xls" appended, always ("x.xls" gives
// "x.xls.xls"), as the operators know it.
QString XlsExportFileName(const QString& chosenName);

// The "Workbook" stream of the sheet; throws AppError when the sheet cannot be written (too many
// columns).
QByteArray BuildXlsWorkbookStream(const GridSheet& sheet);

// Writes the workbook at exactly this path through a temporary file renamed into place, so a
// failure leaves no half-written file and an existing file unchanged. Throws AppError with the
// operator's message.
void WriteXlsFile(const QString& path, const GridSheet& sheet);

// What a page's export does: chosen name + ".xls"; a failure shows its message (caption "错误")
// and returns false. An empty name (a cancelled dialog) writes nothing.
bool ExportGridSheet(const QString& chosenName, const GridSheet& sheet);
