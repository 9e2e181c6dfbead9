/*
 * Combines a table view over a GridModel with a footer bar drawn under it, lined up with the
 * columns. DataGrid hands loading, columns, titles and sorting to the model. After every model
 * reset it sizes the columns, restores the sort marker and makes the first row current. Column
 * hiding, footer visibility, selection mode and edit triggers live on the view and are kept in
 * step with the model's columns. Export, print preview and PDF all build a GridSheet from the
 * model plus the view's current column widths.
 */
#include "DataGrid.h"

#include "GridPrint.h"
#include "XlsExport.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

// The table view, with a way to post the edit under way.
class GridTableView : public QTableView {
public:
    using QTableView::QTableView;

    bool editing() const { return state() == QAbstractItemView::EditingState; }

    // Used before sorting or exporting, so a value still being typed reaches the model first. Only
    // an editor that is the focus widget and lies inside this view is committed. Otherwise the
    // edit is left as it is.
    void commitPending() {
        if (state() != QAbstractItemView::EditingState) {
            return;
        }
        QWidget* editor = QApplication::focusWidget();
        if (editor && isAncestorOf(editor)) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

// The footer row under the table, its cells lined up with the table's columns.
class GridFooterBar : public QWidget {
public:
    // Neither the view nor the model is owned here. Both belong to the same DataGrid, which also
    // owns this bar.
    GridFooterBar(QTableView* view, GridModel* model, QWidget* parent)
        : QWidget(parent), m_view(view), m_model(model) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // One line of text plus 8 px padding. The layout stretches the width, so 100 is only nominal.
    QSize sizeHint() const override { return QSize(100, fontMetrics().height() + 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const QHeaderView* header = m_view->horizontalHeader();
        // Cells start after the view's frame and after the row header when it is shown. DataGrid
        // hides that header, so in practice only the frame counts.
        const int left =
            m_view->frameWidth() +
            (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
        // Clipped to the viewport's width so the cells follow horizontal scrolling the way the
        // table does. sectionViewportPosition already includes the scroll offset.
        p.setClipRect(QRect(left, 0, m_view->viewport()->width(), height()));
        p.setPen(palette().color(QPalette::Mid));
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c)) {
                continue;
            }
            const QRect cell(left + header->sectionViewportPosition(c), 0, header->sectionSize(c),
                             height());
            p.setPen(palette().color(QPalette::Mid));
            // The divider is drawn for every visible column, including those with no footer text.
            p.drawLine(cell.topRight(), cell.bottomRight());
            const QString text = m_model->footerText(c);
            if (text.isEmpty()) {
                continue;
            }
            const FooterKind kind = m_model->columns().at(c).footerKind();
            // Sums and counts are right-aligned like numbers. Every other footer kind is
            // left-aligned.
            const Qt::Alignment align =
                (kind == FooterKind::Sum || kind == FooterKind::Count ? Qt::AlignRight
                                                                      : Qt::AlignLeft) |
                Qt::AlignVCenter;
            const QRect inner = cell.adjusted(4, 0, -4, 0);
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(inner, int(align),
                       fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
        // The top border runs across the whole bar, including the part left of the cells.
        p.setClipping(false);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(rect().topLeft(), rect().topRight());
    }

private:
    QTableView* m_view;
    GridModel* m_model;
};

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
    // Both the model and the view are children of this widget and are deleted with it.
    m_model = new GridModel(this);
    m_view = new GridTableView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Edits stay off until setReadOnly(false).
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSectionsMovable(false);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 means no marker is shown until a column is sorted.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->horizontalHeader()->setHighlightSections(false);

    m_footer = new GridFooterBar(m_view, m_model, this);
    m_footer->setObjectName(QStringLiteral("gridFooter"));
    // Stays hidden until setColumns finds a footer column, or until setFooterVisible is called.
    m_footer->hide();

    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the footer sits right against the table's bottom edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    QHeaderView* header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) { clickTitle(c); });
    // The header and the scroll bar signal while the grid is destroyed: the repaint reaches the
    // footer alone, never the grid through `this`.
    GridFooterBar* footer = m_footer;
    auto repaintFooter = [footer] { footer->update(); };
    connect(header, &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(header, &QHeaderView::geometriesChanged, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    // Whatever fills the model anew (a query, a page's own rows) sizes the columns to fit.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        updateSortIndicator();
        // Rows read afresh start on the first one, as an opened query does.
        setCurrentRow(0);
    });
    connect(m_model, &GridModel::footerChanged, this, [this] {
        m_footer->update();
        emit footerChanged();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // -1 is sent when no row is current, for example after the model is cleared.
                emit currentRowChanged(current.isValid() ? current.row() : -1);
            });
    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.row(), i.column()); });
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit rowDoubleClicked(i.row()); });
}

DataGrid::~DataGrid() = default;

QTableView* DataGrid::view() const {
    return m_view;
}

// The hidden flags live on the view, so they are applied after the model takes the columns, column
// by column. A choice made through setFooterVisible wins over the columns' footer kinds on every
// later call as well.
void DataGrid::setColumns(QList<GridColumn> columns) {
    m_model->setColumns(std::move(columns));
    bool anyFooter = false;
    for (int c = 0; c < m_model->columns().size(); ++c) {
        const GridColumn& col = m_model->columns().at(c);
        m_view->setColumnHidden(c, col.isHidden());
        anyFooter = anyFooter || col.footerKind() != FooterKind::None;
    }
    m_footer->setVisible(m_footerForced ? m_footerForcedOn : anyFooter);
}

void DataGrid::setColumnTitle(int column, const QString& title) {
    m_model->setColumnTitle(column, title);
}

QString DataGrid::columnTitle(int column) const {
    // A column out of range gives an empty title.
    return column >= 0 && column < columns().size() ? columns().at(column).title() : QString();
}

void DataGrid::load(QSqlQuery& query) {
    m_model->load(query);
}

void DataGrid::clear() {
    m_model->clear();
}

void DataGrid::setReadOnly(bool on) {
    m_model->setReadOnly(on);
    // When editable, double-click, F2, any key typed or a click on the selected cell starts an
    // edit.
    m_view->setEditTriggers(
        on ? QAbstractItemView::NoEditTriggers
           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

void DataGrid::setMultiSelect(bool on) {
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
}

bool DataGrid::isMultiSelect() const {
    return m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
}

int DataGrid::currentRow() const {
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// The current cell is put on the first visible column so it never sits in a hidden one. With three
// columns all hidden, the loop stops at 3 and qMin clamps the column to 2.
void DataGrid::setCurrentRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    int column = 0;
    while (column < m_model->columnCount() && m_view->isColumnHidden(column)) {
        ++column;
    }
    const QModelIndex i = m_model->index(row, qMin(column, m_model->columnCount() - 1));
    m_view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    m_view->scrollTo(i);
}

QList<int> DataGrid::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : m_view->selectionModel()->selectedRows()) {
        rows.append(i.row());
    }
    // The selection model lists rows in the order they were selected. Callers get them in
    // ascending order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DataGrid::selectRows(const QList<int>& rows) {
    QItemSelection selection;
    for (int r : rows) {
        if (r >= 0 && r < m_model->rowCount() && m_model->columnCount() > 0) {
            selection.select(m_model->index(r, 0), m_model->index(r, m_model->columnCount() - 1));
        }
        // In single-select mode only the first entry is used. If that entry is out of range, the
        // selection ends up empty.
        if (!isMultiSelect()) {
            break;
        }
    }
    // ClearAndSelect replaces whatever was selected before.
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
}

void DataGrid::clickTitle(int column) {
    if (column >= 0 && column < columns().size() && columns().at(column).isSortable()) {
        // A pending edit is committed before the rows move, so it lands in the row it was typed
        // into.
        commitEdit();
        // Clicking the same column toggles between ascending and descending. A new column starts
        // ascending, so three clicks on one column give ascending, descending, ascending.
        const Qt::SortOrder order =
            m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        m_model->sort(column, order);
    }
    // Runs for every click, including clicks on columns that cannot be sorted.
    updateSortIndicator();
    emit titleClicked(column);
}

DataGrid::SortMark DataGrid::sortMark(int column) const {
    // A model with no sorted column (-1) gives None for every column.
    if (column < 0 || column != m_model->sortColumn()) {
        return SortMark::None;
    }
    return m_model->sortOrder() == Qt::AscendingOrder ? SortMark::Ascending : SortMark::Descending;
}

void DataGrid::updateSortIndicator() {
    // The header moves its own marker on every click; ours is the one that counts.
    m_view->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
}

QString DataGrid::footerText(QAnyStringView field) const {
    return m_model->footerText(m_model->columnOf(field));
}

Decimal DataGrid::footerSum(QAnyStringView field) const {
    return m_model->columnSum(m_model->columnOf(field));
}

// The setting sticks: setColumns keeps it from then on instead of deciding from the footer kinds.
void DataGrid::setFooterVisible(bool on) {
    m_footerForced = true;
    m_footerForcedOn = on;
    m_footer->setVisible(on);
}

bool DataGrid::isFooterVisible() const {
    // isHidden reports the bar's own flag, so the answer holds even while the grid itself is not
    // shown yet. isVisible would be false then.
    return !m_footer->isHidden();
}

void DataGrid::commitEdit() {
    m_view->commitPending();
}

bool DataGrid::isEditing() const {
    return m_view->editing();
}

// A width set on the column is used as it is. An example otherwise: a 60 px title gives 88, eight
// zeros at 7 px give 68, and the widest sampled cell at 100 px gives 112. The largest of these,
// 112, is used, with a cap of 320.
void DataGrid::applyColumnWidths() {
    const QFontMetrics titleMetrics(m_view->horizontalHeader()->font());
    const QFontMetrics cellMetrics(m_view->font());
    // Only the first 50 rows are measured, so wider text further down may be cut off.
    const int sample = qMin(m_model->rowCount(), 50);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn& col = m_model->columns().at(c);
        if (col.widthPixels() > 0) {
            m_view->setColumnWidth(c, col.widthPixels());
            continue;
        }
        // Room for the title and its sort marker, or for the widest of the first rows.
        int width = titleMetrics.horizontalAdvance(col.title()) + 28;
        width = qMax(width, cellMetrics.horizontalAdvance(QLatin1Char('0')) * 8 + 12);
        {
            for (int r = 0; r < sample; ++r) {
                // data() with the default display role, so the width follows the formatted text
                // the grid shows.
                const QString text = m_model->data(m_model->index(r, c)).toString();
                width = qMax(width, cellMetrics.horizontalAdvance(text) + 12);
            }
        }
        m_view->setColumnWidth(c, qMin(width, 320));
    }
}

std::unique_ptr<GridSheet> DataGrid::sheet() const {
    QList<int> widths;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The widths come from the view, so widths the user has dragged carry into the sheet.
        widths.append(m_view->columnWidth(c));
    }
    return m_model->sheet(widths);
}

bool DataGrid::exportToXls(const QString& chosenName) {
    // A pending edit is committed first so the exported file includes it. The const print paths
    // below commit nothing.
    commitEdit();
    return ExportGridSheet(chosenName, *sheet());
}

void DataGrid::showPrintPreview(const QStringList& titleLines, QWidget* parent) const {
    // With no parent given, the preview opens over the grid's own window.
    ShowGridPrintPreview(*sheet(), titleLines, parent ? parent : window());
}

bool DataGrid::printToPdf(const QString& path, const QStringList& titleLines) const {
    return PrintGridToPdf(*sheet(), titleLines, path);
}
