#pragma once

#include "GridSheet.h"

#include <QList>
#include <QPageLayout>
#include <QStringList>
#include <functional>

class QPagedPaintDevice;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

// Page margin of grid printouts, on every side.
constexpr double kGridPrintMarginMm = 2.0;

// Lays a grid out on pages and paints them: the title lines centred on the first page, the
// column titles on every page, the rows, and the footer row after the last row. No cell's text is
// ever cut: each column is at least as wide as its widest text, and as near its on-screen width
// as the page allows. A grid too wide for a portrait page prints in landscape; too wide for
// that, in a smaller font down to a legible floor; beyond that, its texts wrap inside the cells.
// The orientation is set on the device. One renderer serves the preview, the printer and PDF.
class GridPrintRenderer {
public:
    GridPrintRenderer(const GridSheet& sheet, QStringList titleLines);

    // Sets A4 portrait and the 2 mm margins.
    static void preparePage(QPagedPaintDevice& device);
    // Pages the sheet needs on the device as it is set up.
    int pageCount(QPagedPaintDevice& device) const;
    // Paints every page; returns how many, 0 when the device could not be painted on.
    int render(QPagedPaintDevice& device) const;

private:
    struct Plan {
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        double points = 9; // the size of the rows' font
        bool wrap = false;
        QList<double> widths; // device pixels
    };
    Plan plan(QPagedPaintDevice& device) const;
    int layout(QPagedPaintDevice& device, bool paint) const;

    const GridSheet& m_sheet;
    QStringList m_titleLines;
};

// The preview window over the renderer, with its print button. The sheet must outlive it.
QPrintPreviewDialog* CreateGridPrintPreview(const GridSheet& sheet, const QStringList& titleLines,
                                            QPrinter* printer, QWidget* parent);
// Shows the preview modally, on A4 with the 2 mm margins.
void ShowGridPrintPreview(const GridSheet& sheet, const QStringList& titleLines, QWidget* parent);
// While a hook is installed, ShowGridPrintPreview hands it the preview window in place of a modal
// loop, so that a test can look at the pages and close it. An empty function restores the loop;
// returns the previous hook.
using GridPreviewHook = std::function<void(QPrintPreviewDialog&)>;
GridPreviewHook SetGridPreviewHook(GridPreviewHook hook);
// Writes the pages as a PDF file through a temporary file; a failure shows its message
// (caption "错误") and returns false.
bool PrintGridToPdf(const GridSheet& sheet, const QStringList& titleLines, const QString& path);
