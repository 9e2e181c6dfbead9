/*
 * Prints a GridSheet as a ruled table on A4 pages, either to a print preview or to a PDF file.
 * plan chooses the orientation, font size, column widths and whether text wraps; layout then walks
 * the rows page by page, painting only when asked, so pageCount and render share one paging and
 * agree on the number of pages. Both set the device's orientation to the plan's, so preparePage
 * should fix the size and margins first. Previews pass through a process-wide hook that can take
 * the dialog instead of showing it, and PDF output goes through a QSaveFile.
 */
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
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

namespace {

// Empty until SetGridPreviewHook sets it; every preview shown afterwards uses it.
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

namespace {

// Cell text is never cut: a grid too wide for the page turns the page to landscape, then prints
// in a smaller font (not below a legible floor), and only then wraps its text inside the cells.
constexpr double kBodyPoints = 9;
constexpr double kFloorPoints = 6;
constexpr double kPointsStep = 0.5;

double paintWidth(QPagedPaintDevice& device, QPageLayout::Orientation orientation) {
    QPageLayout page = device.pageLayout();
    page.setOrientation(orientation);
    // Pixels at the device's vertical logical dpi for the given orientation, without changing the
    // device's own layout.
    return page.paintRectPixels(int(device.logicalDpiY())).width();
}

} // namespace

GridPrintRenderer::Plan GridPrintRenderer::plan(QPagedPaintDevice& device) const {
    const double dpi = device.logicalDpiY();
    // 0.8 mm of cell padding in device pixels: about 18.9 at 600 dpi.
    const double pad = 0.8 * dpi / 25.4;
    const QList<SheetColumn> columns = m_sheet.columns();
    const QStringList footer = m_sheet.footer();
    const int rows = m_sheet.rowCount();
    // What each column needs to show its widest text whole at a font size: the title and the
    // footer in bold, the cells plain, with the cell's padding on both sides.
    auto needed = [&](double points) {
        const QFontMetricsF plain(fontOf(points, false), &device);
        const QFontMetricsF bold(fontOf(points, true), &device);
        QList<double> widths;
        for (int c = 0; c < columns.size(); ++c) {
            double w = qMax(bold.horizontalAdvance(columns[c].title),
                            bold.horizontalAdvance(footer.value(c)));
            for (int r = 0; r < rows; ++r) {
                w = qMax(w, plain.horizontalAdvance(m_sheet.cell(r, c).text));
            }
            // Two pixels of slack over the measured text and both paddings, rounded up.
            widths.append(std::ceil(w + 2 * pad + 2));
        }
        return widths;
    };
    auto sum = [](const QList<double>& widths) {
        return std::accumulate(widths.begin(), widths.end(), 0.0);
    };
    QList<double> screen;
    for (const SheetColumn& c : columns) {
        // On-screen widths are at 96 dpi and get scaled to the device: 100 screen pixels become
        // 625 at 600 dpi, and a width below 1 counts as 1.
        screen.append(qMax(1, c.width) * dpi / 96.0);
    }
    // The needed widths, widened towards the on-screen ones as far as the page allows.
    auto fitted = [&](const QList<double>& need, double page) {
        QList<double> widths = need;
        double extra = 0;
        for (int c = 0; c < need.size(); ++c) {
            extra += qMax(0.0, screen[c] - need[c]);
        }
        const double spare = page - sum(need);
        const double share = extra > 0 ? qMin(1.0, spare / extra) : 0;
        for (int c = 0; c < need.size(); ++c) {
            widths[c] += qMax(0.0, screen[c] - need[c]) * share;
        }
        return widths;
    };

    Plan p;
    const QList<double> need = needed(kBodyPoints);
    // At the body size portrait wins when the needs fit, else landscape; the font shrinks only
    // when neither fits.
    for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const double page = paintWidth(device, orientation);
        if (sum(need) <= page) {
            p.orientation = orientation;
            p.widths = fitted(need, page);
            return p;
        }
    }
    p.orientation = QPageLayout::Landscape;
    const double page = paintWidth(device, p.orientation);
    // Tries 8.5, 8, 7.5, 7, 6.5 and 6 points on a landscape page; halves are exact in binary, so
    // the floor is reached exactly.
    for (double points = kBodyPoints - kPointsStep; points >= kFloorPoints; points -= kPointsStep) {
        const QList<double> smaller = needed(points);
        if (sum(smaller) <= page) {
            p.points = points;
            p.widths = fitted(smaller, page);
            return p;
        }
    }
    // Still too wide at the floor: the texts wrap. Narrow columns keep what they need; the
    // widest share what is left equally, so only they wrap.
    p.points = kFloorPoints;
    p.wrap = true;
    p.widths = needed(kFloorPoints);
    QList<double> ascending = p.widths;
    std::sort(ascending.begin(), ascending.end());
    double left = page;
    double cap = 0;
    // Walks the widths from the narrowest, keeping each need while it stays under an equal share
    // of what is left: needs 50, 80, 400, 500 on 600 pixels keep 50 and 80, then 400 exceeds 470 /
    // 2, so cap is 235 and the widths become 50, 80, 235, 235.
    for (int i = 0; i < ascending.size(); ++i) {
        cap = left / double(ascending.size() - i);
        if (ascending[i] > cap) {
            break;
        }
        left -= ascending[i];
        cap = ascending[i];
    }
    for (double& w : p.widths) {
        w = qMin(w, cap);
    }
    return p;
}

int GridPrintRenderer::layout(QPagedPaintDevice& device, bool paint) const {
    // The orientation is applied before the painter begins and before the paint rectangle is read,
    // so counting and painting see the same page.
    const Plan p = plan(device);
    {
        QPageLayout page = device.pageLayout();
        page.setOrientation(p.orientation);
        device.setPageLayout(page);
    }
    QPainter painter;
    // 0 pages means painting could not begin; PrintGridToPdf treats that as a failed export.
    if (paint && !painter.begin(&device)) {
        return 0;
    }
    const double dpi = device.logicalDpiY();
    const double mm = dpi / 25.4;
    // The painter's origin is the top left of the area inside the margins.
    const QRect paintRect = device.pageLayout().paintRectPixels(int(dpi));
    const double pageWidth = paintRect.width();
    const double pageHeight = paintRect.height();

    const QFont bodyFont = fontOf(p.points, false);
    const QFont headFont = fontOf(p.points, true);
    const QFont titleFont = fontOf(14, true);
    const QFontMetricsF body(bodyFont, &device);
    const QFontMetricsF head(headFont, &device);
    const QFontMetricsF title(titleFont, &device);
    const double lineHeight = body.height() + 1.6 * mm;
    const double pad = 0.8 * mm;
    const int wrapFlag = p.wrap ? int(Qt::TextWrapAnywhere) : 0;

    const QList<SheetColumn> columns = m_sheet.columns();
    const QList<double>& widths = p.widths;
    const QStringList footer = m_sheet.footer();
    const int rows = m_sheet.rowCount();

    // A row's height: one line, or as many as its most wrapped text needs.
    auto heightOf = [&](const QFontMetricsF& fm, const std::function<QString(int)>& text) {
        if (!p.wrap) {
            return lineHeight;
        }
        double h = fm.height();
        for (int c = 0; c < columns.size(); ++c) {
            const QRectF box(0, 0, qMax(1.0, widths[c] - 2 * pad), 1e6);
            h = qMax(h, fm.boundingRect(box, wrapFlag, text(c)).height());
        }
        return h + 1.6 * mm;
    };
    const QPen gridPen(QColor(96, 96, 96), qMax(1.0, 0.15 * mm));
    // Draws one row from left to right: each cell gets its background, a grid frame and its text
    // inset by the padding; an empty text leaves only the frame.
    auto drawRow = [&](double y, double height, const QFont& font, const QBrush& background,
                       const std::function<QString(int)>& text,
                       const std::function<Qt::Alignment(int)>& align) {
        painter.setFont(font);
        double x = 0;
        for (int c = 0; c < columns.size(); ++c) {
            const QRectF cell(x, y, widths[c], height);
            if (background.style() != Qt::NoBrush) {
                painter.fillRect(cell, background);
            }
            painter.setPen(gridPen);
            painter.drawRect(cell);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            const QString shown = text(c);
            if (!shown.isEmpty()) {
                painter.setPen(Qt::black);
                // Wrapped rows read from the top of each cell.
                const Qt::Alignment vertical = p.wrap ? Qt::AlignTop : Qt::AlignVCenter;
                painter.drawText(inner.adjusted(0, p.wrap ? 0.8 * mm : 0, 0, 0),
                                 int(align(c) | vertical) | wrapFlag, shown);
            }
            x += widths[c];
        }
    };
    // A column's own horizontal alignment wins; otherwise numbers go right and other text left.
    // The footer passes true, so its unaligned cells are right-aligned.
    auto columnAlign = [&](int c, bool number) -> Qt::Alignment {
        const Qt::Alignment a = columns[c].alignment & Qt::AlignHorizontal_Mask;
        if (a) {
            return a;
        }
        return number ? Qt::AlignRight : Qt::AlignLeft;
    };
    const auto titleText = [&](int c) { return columns[c].title; };
    const auto footerText = [&](int c) { return footer.value(c); };
    const double headHeight = heightOf(head, titleText);
    const double footerHeight = footer.isEmpty() ? 0 : heightOf(head, footerText);

    int pages = 0;
    int row = 0;
    bool footerDone = footer.isEmpty();
    // Runs at least once, so a sheet with no rows and no footer still prints one page with its
    // header row. The title lines appear on the first page only; the header row repeats on every
    // page.
    do {
        ++pages;
        if (paint && pages > 1) {
            // The device already holds the first page, so a new one starts only from the second
            // page on.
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
            drawRow(y, headHeight, headFont, QColor(230, 230, 230), titleText,
                    [](int) { return Qt::AlignHCenter; });
        }
        y += headHeight;
        bool progress = false;
        while (row < rows) {
            QList<SheetCell> cells;
            for (int c = 0; c < columns.size(); ++c) {
                cells.append(m_sheet.cell(row, c));
            }
            const auto cellText = [&](int c) { return cells[c].text; };
            const double height = heightOf(body, cellText);
            // A row that does not fit moves to the next page, unless it is that page's first row,
            // which is placed anyway so every page advances and the loop ends.
            if (y + height > pageHeight && progress) {
                break;
            }
            if (paint) {
                drawRow(y, height, bodyFont, Qt::NoBrush, cellText, [&](int c) {
                    return columnAlign(c, cells[c].kind == SheetCell::Kind::Number);
                });
            }
            y += height;
            ++row;
            progress = true;
        }
        // The footer follows the last row when it fits; otherwise one more page holds only the
        // header and the footer, and there progress is false, so the footer is placed regardless.
        if (row == rows && !footerDone && (y + footerHeight <= pageHeight || !progress)) {
            if (paint) {
                drawRow(y, footerHeight, headFont, QColor(242, 242, 242), footerText,
                        [&](int c) { return columnAlign(c, true); });
            }
            footerDone = true;
        }
    } while (row < rows || !footerDone);
    return pages;
}

QPrintPreviewDialog* CreateGridPrintPreview(const GridSheet& sheet, const QStringList& titleLines,
                                            QPrinter* printer, QWidget* parent) {
    // The caller owns the dialog; sheet is captured by reference and must outlive it, while the
    // title lines are copied. Each paint request renders with a fresh renderer.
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
    // Declared after the printer, so the dialog is destroyed before the printer it paints on.
    std::unique_ptr<QPrintPreviewDialog> dialog(
        CreateGridPrintPreview(sheet, titleLines, &printer, parent));
    // A set hook receives the dialog in place of the modal exec.
    if (previewHook()) {
        previewHook()(*dialog);
    } else {
        dialog->exec();
    }
}

// Returns the previous hook so a caller can put it back; setting an empty hook brings back the
// modal dialog.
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
        // The writer lives only in this block, so it is gone before the file is committed.
        QPdfWriter writer(&file);
        // Plan and layout measure in device pixels, here at 600 dpi.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Parvane"));
        GridPrintRenderer::preparePage(writer);
        pages = GridPrintRenderer(sheet, titleLines).render(writer);
    }
    // The error text is read before cancelWriting, which discards the temporary file and leaves
    // any existing file at path as it was.
    if (pages == 0 || !file.commit()) {
        const QString error = file.errorString();
        file.cancelWriting();
        MessageBox(QStringLiteral("无法写入文件“%1”：%2").arg(shown, error), QStringLiteral("错误"),
                   MessageIcon::Error);
        return false;
    }
    return true;
}
