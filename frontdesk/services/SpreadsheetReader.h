#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Reads the phone-number import from a spreadsheet file without a spreadsheet program: the
// first worksheet, every row from row 1 to its last used row, columns 1 and 2 as text (a number
// cell in the general form, 13800138000, never 1.38E+10). .xls (BIFF2 to BIFF8) through
// libfreexl; .xlsx, .ods and .csv through liborcus; a .csv that is not UTF-8 is read as GBK.
namespace SpreadsheetReader {

struct Row {
    QString column1;
    QString column2;
};

// The rows; throws AppError with a message naming the file when it is no spreadsheet of these
// kinds, is encrypted or cannot be read.
QList<Row> ReadFirstTwoColumns(const QString& path);

// The open dialog's filter: the four kinds read.
QString FileFilter();

} // namespace SpreadsheetReader
