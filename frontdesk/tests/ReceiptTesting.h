#pragma once

#include "ReceiptPrint.h"

#include <QDir>
#include <QList>
#include <QPrinter>
#include <QStringList>
#include <memory>

// Sends every receipt printed while it lives to a PDF file of its own (receipt-1.pdf, ...) in a
// folder, and records the printer name asked for and the copies left to the printer.
class PdfReceipts {
public:
    // makesCopies: whether the pretend printer makes the copies of a job itself.
    explicit PdfReceipts(const QString& folder, bool makesCopies = false);
    ~PdfReceipts();
    PdfReceipts(const PdfReceipts&) = delete;
    PdfReceipts& operator=(const PdfReceipts&) = delete;

    int count() const { return static_cast<int>(m_state->files.size()); }
    const QStringList& files() const { return m_state->files; }
    const QStringList& printerNames() const { return m_state->names; }
    // The copy count each printer had when its job ended.
    const QList<int>& copyCounts() const { return m_state->copies; }

    // The text of a receipt's PDF (1-based), compatibility-normalised, with runs of blanks and
    // line ends as they come from pdftotext -layout.
    QString text(int receipt) const;
    int pages(int receipt) const;

private:
    struct State {
        QStringList files;
        QStringList names;
        QList<int> copies;
    };
    std::shared_ptr<State> m_state;
    ReceiptDeviceOpener m_previous;
};

// The text of a PDF file as pdftotext reads it (NFKC: CJK fonts may map an ideograph to its
// Kangxi radical).
QString PdfText(const QString& path);
int PdfPages(const QString& path);
// A text as PdfText gives it back (full-width punctuation becomes ASCII).
inline QString Kc(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC);
}

// Copies the five templates as the build placed them into a program folder.
void CopyShippedTemplates(const QString& folder);
QString ShippedTemplateFolder();
