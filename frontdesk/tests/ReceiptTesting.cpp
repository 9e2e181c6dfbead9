/*
 * Lets tests capture receipts as PDF files and read them back. PdfReceipts installs a receipt
 * device opener that gives each printout a PDF printer writing to the next numbered file, and it
 * puts the previous opener back when destroyed. The opener and the object share one State, so
 * names, paths and copy counts stay readable while the print code runs. PdfText and PdfPages run
 * pdftotext and pdfinfo on a file, and CopyShippedTemplates puts the build's five templates into a
 * program folder.
 */
#include "ReceiptTesting.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtGlobal>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A tool that runs past 60 seconds, crashes or exits non-zero ends the test run and reports
    // its standard error.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Notes the copy count that the job left to the printer when the job is done.
class RecordingPrinter : public QPrinter {
public:
    explicit RecordingPrinter(QList<int>& copies)
        : QPrinter(QPrinter::HighResolution), m_copies(copies) {}
    // Appended when the device drops its printer, so the list grows in the order jobs end, not the
    // order they are opened.
    ~RecordingPrinter() override { m_copies.append(copyCount()); }

private:
    QList<int>& m_copies;
};

} // namespace

PdfReceipts::PdfReceipts(const QString& folder, bool makesCopies)
    : m_state(std::make_shared<State>()) {
    m_previous =
        SetReceiptDeviceOpener([state = m_state, folder, makesCopies](const QString& name) {
            state->names << name;
            const QString path = QDir(folder).filePath(
                QStringLiteral("receipt-%1.pdf").arg(state->files.size() + 1));
            state->files << path;
            ReceiptDevice device;
            auto printer = std::make_unique<RecordingPrinter>(state->copies);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
            device.printer = std::move(printer);
            device.makesCopies = makesCopies;
            return device;
        });
}

PdfReceipts::~PdfReceipts() {
    // Puts back whatever opener was installed before this object was made.
    SetReceiptDeviceOpener(std::move(m_previous));
}

QString PdfReceipts::text(int receipt) const {
    // Receipt numbers are 1-based to match the file names.
    return PdfText(m_state->files.at(receipt - 1));
}

int PdfReceipts::pages(int receipt) const {
    return PdfPages(m_state->files.at(receipt - 1));
}

QString PdfText(const QString& path) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC);
}

int PdfPages(const QString& path) {
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    // Takes the number after the Pages: label in pdfinfo's output; with no such label, the empty
    // capture converts to 0.
    return re.match(run(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
}

QString ShippedTemplateFolder() {
    return QStringLiteral(PARVANE_RECEIPT_TEMPLATE_DIR);
}

void CopyShippedTemplates(const QString& folder) {
    for (const char* name : {"RechargePager.rmf", "SalePager.rmf", "UnRecharge_z_Pager.rmf",
                             "UnRecharge_k_Pager.rmf", "TodaySum.rmf"}) {
        const QString target = QDir(folder).filePath(QLatin1String(name));
        // QFile::copy does not overwrite an existing file, so any older copy is removed first.
        QFile::remove(target);
        if (!QFile::copy(QDir(ShippedTemplateFolder()).filePath(QLatin1String(name)), target)) {
            qFatal("cannot copy the template %s", name);
        }
    }
}
