/*
 * Prints a receipt by filling a freshly loaded template with the job's texts, the shop name and
 * the footer, then sizing one page to the template's measured height and painting it on a printer.
 * Two process-wide hooks, each held in a function-local static, let a test replace the installed
 * printer list and the way a printer is opened; each setter swaps in the new function and hands
 * back the old one. The print path runs in a fixed order: check printing is on, fill, open the
 * device, measure the paper, set layout and copies, paint, then check the result.
 */
#include "ReceiptPrint.h"

#include "AppError.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// An empty function here, the default, makes PrintReceipt open the system's printers.
ReceiptDeviceOpener& deviceOpener() {
    static ReceiptDeviceOpener opener;
    return opener;
}

PrinterNamesHook& printerNamesHook() {
    static PrinterNamesHook hook;
    return hook;
}

} // namespace

QStringList InstalledPrinterNames() {
    // An empty hook, the default or one restored by passing an empty function, falls back to the
    // print system's list.
    return printerNamesHook() ? printerNamesHook()() : QPrinterInfo::availablePrinterNames();
}

PrinterNamesHook SetPrinterNamesHook(PrinterNamesHook hook) {
    // The old hook is moved out before the new one goes in, so the caller gets the previous hook
    // back and can restore it later.
    PrinterNamesHook old = std::move(printerNamesHook());
    printerNamesHook() = std::move(hook);
    return old;
}

QString NoReceiptPrinter() {
    return QStringLiteral("不打印");
}

bool ReceiptPrintingOn(const ReceiptSettings& settings) {
    // An empty name and the NoReceiptPrinter entry both turn printing off.
    return !settings.printer.isEmpty() && settings.printer != NoReceiptPrinter();
}

QString ReceiptFooter(const ReceiptSettings& settings) {
    return settings.remark1 + QLatin1Char('\r') + settings.remark2;
}

ReceiptTemplate FillReceipt(const ReceiptSettings& settings, const ReceiptJob& job) {
    // A fresh load for every receipt: nothing of the previous one stays in the objects.
    ReceiptTemplate t =
        ReceiptTemplate::load(QDir(settings.programFolder).filePath(job.templateFile));
    for (const auto& [name, text] : job.texts) {
        t.setText(name, text);
    }
    // Set after the job's texts, so these two always carry the settings' values even when the job
    // names the same objects.
    t.setText(QStringLiteral("meoShopName"), settings.shopName);
    t.setText(QStringLiteral("meoRemark"), ReceiptFooter(settings));
    for (const auto& [name, shown] : job.bands) {
        t.setVisible(name, shown);
    }
    return t;
}

bool PrintReceipt(const ReceiptSettings& settings, const ReceiptJob& job) {
    if (!ReceiptPrintingOn(settings)) {
        return false;
    }
    const ReceiptTemplate t = FillReceipt(settings, job);

    // A test's opener, when one is installed, replaces the system printer; either way the device
    // must carry a printer or the receipt fails.
    ReceiptDevice device = deviceOpener() ? deviceOpener()(settings.printer)
                                          : OpenSystemReceiptPrinter(settings.printer);
    if (!device.printer) {
        throw AppError(QStringLiteral("没有可用的打印机，小票无法打印。"));
    }
    QPrinter& printer = *device.printer;
    // The height comes from laying the filled template out at this printer's resolution; an empty
    // size means no visible band had any height.
    const QSizeF paper = t.paperSizeMm(job.lines, printer);
    if (paper.isEmpty()) {
        return false; // nothing shown: no page to print
    }
    printer.setDocName(QStringLiteral("%1 %2").arg(job.templateFile, printer.printerName()));
    printer.setFullPage(true);
    // Full-page mode with zero margins makes the page exactly the measured paper, so painting
    // starts at the paper's corner and the template adds its own margin.
    printer.setPageLayout(
        QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // A copy count below 1 prints once. With 3 copies, a printer that makes copies gets copy count
    // 3 and one painting; otherwise copy count 1 and three pages.
    const int copies = qMax(1, settings.copies);
    // Copies made by the printer leave one job of one page; otherwise one page per copy.
    printer.setCopyCount(device.makesCopies ? copies : 1);
    const int paintings = device.makesCopies ? 1 : copies;

    QPainter painter;
    if (!painter.begin(&printer)) {
        throw AppError(QStringLiteral("打印机“%1”无法打印小票。").arg(printer.printerName()));
    }
    for (int i = 0; i < paintings; ++i) {
        // Every copy after the first goes on a new page; the painter is ended before throwing so
        // the job is closed.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            throw AppError(QStringLiteral("打印机“%1”无法打印小票。").arg(printer.printerName()));
        }
        t.paint(painter, printer, job.lines);
    }
    // Both are checked, since ending the painter can succeed while the printer reports an error.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        throw AppError(QStringLiteral("打印机“%1”无法打印小票。").arg(printer.printerName()));
    }
    return true;
}

QString ResolveReceiptPrinter(const QString& requested, const QStringList& installed,
                              const QString& defaultPrinter) {
    // With "B" installed and requested "A" absent, the default is returned; an empty default then
    // makes OpenSystemReceiptPrinter throw.
    return installed.contains(requested) ? requested : defaultPrinter;
}

ReceiptDevice OpenSystemReceiptPrinter(const QString& name) {
    const QString chosen = ResolveReceiptPrinter(name, QPrinterInfo::availablePrinterNames(),
                                                 QPrinterInfo::defaultPrinterName());
    if (chosen.isEmpty()) {
        throw AppError(QStringLiteral("没有可用的打印机，小票无法打印。"));
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(chosen);
    // A stopped queue would keep the job and print it some time later, or never.
    if (info.state() == QPrinter::Aborted || info.state() == QPrinter::Error) {
        throw AppError(QStringLiteral("打印机“%1”已停止，小票无法打印。").arg(chosen));
    }
    ReceiptDevice device;
    device.printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // When the driver does not take a copy count, PrintReceipt paints each copy as its own page.
    device.makesCopies = device.printer->supportsMultipleCopies();
    return device;
}

ReceiptDeviceOpener SetReceiptDeviceOpener(ReceiptDeviceOpener opener) {
    ReceiptDeviceOpener old = std::move(deviceOpener());
    deviceOpener() = std::move(opener);
    return old;
}
