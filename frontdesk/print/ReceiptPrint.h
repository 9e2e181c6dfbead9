#pragma once

#include "ReceiptTemplate.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;

// The receipt settings of a workstation (section Printer and Prints of Option.ini, and the shop
// of the binding), as the main window holds them.
struct ReceiptSettings {
    QString programFolder; // where the template files lie
    QString printer;       // empty or "不打印": no receipt is printed
    int copies = 1;
    QString remark1;
    QString remark2;
    QString shopName;
};

// What one receipt needs from its caller: the template file, the memo texts in order and, for
// the sale, the bands to show or hide and the ticket's lines.
struct ReceiptJob {
    QString templateFile; // "RechargePager.rmf", ...
    QList<QPair<QString, QString>> texts;
    QList<QPair<QString, bool>> bands;
    ReceiptLines lines;
};

// The entry of the printer list that means "print no receipt".
QString NoReceiptPrinter();

// Whether receipts are printed at all with these settings.
bool ReceiptPrintingOn(const ReceiptSettings& settings);

// The footer every receipt carries: the two remarks joined by a carriage return.
QString ReceiptFooter(const ReceiptSettings& settings);

// Prints one receipt at once, without preview or dialog: loads the template afresh from the
// program folder, fills the job's texts and then meoShopName and meoRemark, switches the bands,
// and prints the copies. Returns false, having done nothing, when printing is off; also when
// the template shows nothing. Throws AppError for a missing or faulty template, an object or
// band it does not hold, or a printer that cannot print; the caller swallows or shows it.
bool PrintReceipt(const ReceiptSettings& settings, const ReceiptJob& job);

// The template as PrintReceipt fills it (for callers that must look before printing).
ReceiptTemplate FillReceipt(const ReceiptSettings& settings, const ReceiptJob& job);

// --- Where receipts go ------------------------------------------------------------------------

// The printers installed on the workstation, by name (the print system's, unless a test has
// set the list).
QStringList InstalledPrinterNames();
using PrinterNamesHook = std::function<QStringList()>;
// Replaces the list (an empty function restores the print system's); returns the previous one.
PrinterNamesHook SetPrinterNamesHook(PrinterNamesHook hook);

// An opened printer for one receipt. makesCopies: the printer (or its spooler) prints the copies
// of one job itself; otherwise the receipt is painted once per copy.
struct ReceiptDevice {
    std::unique_ptr<QPrinter> printer;
    bool makesCopies = false;
};

// The printer that a name gives: the installed printer of that name, or the default printer when
// no printer of that name is installed (empty when there is none).
QString ResolveReceiptPrinter(const QString& requested, const QStringList& installed,
                              const QString& defaultPrinter);

// The system's printer of that name through the print system (CUPS), as ResolveReceiptPrinter
// chooses it. Throws AppError when the workstation has no printer to use, or when that printer
// is stopped.
ReceiptDevice OpenSystemReceiptPrinter(const QString& name);

// Replaces how receipts reach a printer (tests print to PDF files); an empty function restores
// the system's printers. Returns the previous one.
using ReceiptDeviceOpener = std::function<ReceiptDevice(const QString& printerName)>;
ReceiptDeviceOpener SetReceiptDeviceOpener(ReceiptDeviceOpener opener);
