#include "GridPrint.h"

#include "Messages.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <functional>
#include <memory>

namespace {

GridPreviewHook& previewHook() {
    static GridPreviewHook hook;
    return hook;
}

QFont fontOf(double points, bool bold) {
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

GridPrintRenderer::GridPrintRenderer(const GridSheet& sheet, QStringList titleLines)
    : m_sheet(sheet), m_titleLines(std::move(titleLines)) {}

void GridPrintRenderer::preparePage(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(kGridPrintMarginMm, kGridPrintMarginMm, kGridPrintMarginMm, kGridPrintMarginMm),
        QPageLayout::Millimeter));
}

int GridPrintRenderer::pageCount(QPagedPaintDevice& device) const {
    return layout(device, false);
}

int GridPrintRenderer::render(QPagedPaintDevice& device) const {
    return layout(device, true);
}

int GridPrintRenderer::layout(QPagedPaintDevice& device, bool paint) const {
    QPainter painter;
    if (paint && !painter.begin(&device)) {
        return 0;
    }
    const double dpi = device.logicalDpiY();
    const double mm = dpi / 25.4;
    // The painter's origin is the top left of the area inside the margins.
    const QRect paintRect = device.pageLayout().paintRectPixels(int(dpi));
    const double pageWidth = paintRect.width();
    const double pageHeight = paintRect.height();

    const QFont bodyFont = fontOf(9, false);
    const QFont headFont = fontOf(9, true);
    const QFont titleFont = fontOf(14, true);
    const QFontMetricsF body(bodyFont, &device);
    const QFontMetricsF title(titleFont, &device);
    const double rowHeight = body.height() + 1.6 * mm;
    const double pad = 0.8 * mm;

    const QList<SheetColumn> columns = m_sheet.columns();
    QList<double> widths;
    double total = 0;
    for (const SheetColumn& c : columns) {
        widths.append(qMax(1, c.width) * dpi / 96.0);
        total += widths.last();
    }
    if (total > pageWidth) {
        for (double& w : widths) {
            w *= pageWidth / total;
        }
    }
    const QStringList footer = m_sheet.footer();
    const int rows = m_sheet.rowCount();

    const QPen gridPen(QColor(96, 96, 96), qMax(1.0, 0.15 * mm));
    auto drawRow = [&](double y, const QFont& font, const QBrush& background,
                       const std::function<QString(int)>& text,
                       const std::function<Qt::Alignment(int)>& align) {
        const QFontMetricsF fm(font, &device);
        painter.setFont(font);
        double x = 0;
        for (int c = 0; c < columns.size(); ++c) {
            const QRectF cell(x, y, widths[c], rowHeight);
            if (background.style() != Qt::NoBrush) {
                painter.fillRect(cell, background);
            }
            painter.setPen(gridPen);
            painter.drawRect(cell);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            const QString shown = fm.elidedText(text(c), Qt::ElideRight, inner.width());
            if (!shown.isEmpty()) {
                painter.setPen(Qt::black);
                painter.drawText(inner, int(align(c) | Qt::AlignVCenter), shown);
            }
            x += widths[c];
        }
    };
    auto columnAlign = [&](int c, bool number) -> Qt::Alignment {
        const Qt::Alignment a = columns[c].alignment & Qt::AlignHorizontal_Mask;
        if (a) {
            return a;
        }
        return number ? Qt::AlignRight : Qt::AlignLeft;
    };

    int pages = 0;
    int row = 0;
    bool footerDone = footer.isEmpty();
    do {
        ++pages;
        if (paint && pages > 1) {
            device.newPage();
        }
        double y = 0;
        if (pages == 1 && !m_titleLines.isEmpty()) {
            if (paint) {
                painter.setFont(titleFont);
                painter.setPen(Qt::black);
            }
            for (const QString& line : m_titleLines) {
                const QRectF r(0, y, pageWidth, title.height() * 1.3);
                if (paint) {
                    painter.drawText(r, int(Qt::AlignHCenter | Qt::AlignVCenter), line);
                }
                y += r.height();
            }
            y += 2 * mm;
        }
        if (paint) {
            drawRow(
                y, headFont, QColor(230, 230, 230), [&](int c) { return columns[c].title; },
                [](int) { return Qt::AlignHCenter; });
        }
        y += rowHeight;
        bool progress = false;
        while (row < rows && (y + rowHeight <= pageHeight || !progress)) {
            if (paint) {
                QList<SheetCell> cells;
                for (int c = 0; c < columns.size(); ++c) {
                    cells.append(m_sheet.cell(row, c));
                }
                drawRow(
                    y, bodyFont, Qt::NoBrush, [&](int c) { return cells[c].text; },
                    [&](int c) {
                        return columnAlign(c, cells[c].kind == SheetCell::Kind::Number);
                    });
            }
            y += rowHeight;
            ++row;
            progress = true;
        }
        if (row == rows && !footerDone && (y + rowHeight <= pageHeight || !progress)) {
            if (paint) {
                drawRow(
                    y, headFont, QColor(242, 242, 242), [&](int c) { return footer.value(c); },
                    [&](int c) { return columnAlign(c, true); });
            }
            footerDone = true;
        }
    } while (row < rows || !footerDone);
    return pages;
}

QPrintPreviewDialog* CreateGridPrintPreview(const GridSheet& sheet, const QStringList& titleLines,
                                            QPrinter* printer, QWidget* parent) {
    auto* dialog = new QPrintPreviewDialog(printer, parent);
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    QObject::connect(
        dialog, &QPrintPreviewDialog::paintRequested, dialog,
        [&sheet, titleLines](QPrinter* p) { GridPrintRenderer(sheet, titleLines).render(*p); });
    return dialog;
}

void ShowGridPrintPreview(const GridSheet& sheet, const QStringList& titleLines, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    GridPrintRenderer::preparePage(printer);
    std::unique_ptr<QPrintPreviewDialog> dialog(
        CreateGridPrintPreview(sheet, titleLines, &printer, parent));
    if (previewHook()) {
        previewHook()(*dialog);
    } else {
        dialog->exec();
    }
}

GridPreviewHook SetGridPreviewHook(GridPreviewHook hook) {
    GridPreviewHook old = std::move(previewHook());
    previewHook() = std::move(hook);
    return old;
}

bool PrintGridToPdf(const GridSheet& sheet, const QStringList& titleLines, const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        MessageBox(QStringLiteral("无法写入文件“%1”：%2").arg(shown, file.errorString()),
                   QStringLiteral("错误"), MessageIcon::Error);
        return false;
    }
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Parvane"));
        GridPrintRenderer::preparePage(writer);
        pages = GridPrintRenderer(sheet, titleLines).render(writer);
    }
    if (pages == 0 || !file.commit()) {
        const QString error = file.errorString();
        file.cancelWriting();
        MessageBox(QStringLiteral("无法写入文件“%1”：%2").arg(shown, error), QStringLiteral("错误"),
                   MessageIcon::Error);
        return false;
    }
    return true;
}
