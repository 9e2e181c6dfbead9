#pragma once

#include "GridColumn.h"
#include "GridModel.h"

#include <QStringList>
#include <QWidget>

class QSqlQuery;
class QTableView;
class GridFooterBar;
class GridTableView;

// The grid of the record and report pages: one query's rows, every one fetched, under columns
// that the page declares, with whole-row selection (several rows where the page allows it), a
// footer row of sums, counts or fixed texts, a title sort on the title buttons, and the export
// and printout that every such page offers.
//
//   grid->setColumns({GridColumn("CardNo", "卡号").sortable().footerText("合计"),
//                     GridColumn("Yue", "余额").format("0.00").sortable().sum()});
//   grid->load(query);
//   grid->exportToXls(chosenName);             // writes chosenName + ".xls"
//   grid->showPrintPreview({"员工提成数据表"});   // 2 mm margins
class DataGrid : public QWidget {
    Q_OBJECT

public:
    enum class SortMark { None, Ascending, Descending };

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    GridModel* model() const { return m_model; }
    QTableView* view() const;

    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn>& columns() const { return m_model->columns(); }
    int columnOf(QAnyStringView field) const { return m_model->columnOf(field); }
    void setColumnTitle(int column, const QString& title);
    QString columnTitle(int column) const;

    // Shows a data-module query (any table model naming its fields in its horizontal headers);
    // every row is fetched. nullptr goes back to the grid's own table.
    void setSourceModel(QAbstractItemModel* source) { m_model->setSourceModel(source); }
    // Reads every row of the executed query into the grid's own table (see GridTable::load).
    // Whenever the rows are read again the grid stands on the first row and the sort marks go,
    // since a sort lasts only as long as the rows it ordered.
    void load(QSqlQuery& query);
    void clear();
    int rowCount() const { return m_model->rowCount(); }
    QVariant value(int row, QAnyStringView field) const { return m_model->value(row, field); }

    // Read-only is the default; editable columns then take input only when this is off.
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_model->isReadOnly(); }
    // Several rows selected with Ctrl and Shift; off: one row at a time.
    void setMultiSelect(bool on);
    bool isMultiSelect() const;

    // -1 when there are no rows.
    int currentRow() const;
    void setCurrentRow(int row);
    // Rows in display order, ascending.
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);

    // What a click on a column title does: on a title button, clears the other marks and sorts
    // ascending (no mark or descending before) or descending (ascending before); on any other
    // title nothing changes. titleClicked follows in both cases.
    void clickTitle(int column);
    SortMark sortMark(int column) const;

    QString footerText(int column) const { return m_model->footerText(column); }
    QString footerText(QAnyStringView field) const;
    Decimal footerSum(QAnyStringView field) const;
    // Shown when any column has a footer; a page may force it.
    void setFooterVisible(bool on);
    bool isFooterVisible() const;

    // Posts an edit under way in a cell, as moving off the cell would.
    void commitEdit();
    // True while a cell editor is open.
    bool isEditing() const;

    // The visible columns in display order with their on-screen widths, every row as sorted.
    std::unique_ptr<GridSheet> sheet() const;
    // Writes the chosen name + ".xls"; a failure shows its message and returns false.
    bool exportToXls(const QString& chosenName);
    // The preview window of the rows (modal); the operator prints from it.
    void showPrintPreview(const QStringList& titleLines = {}, QWidget* parent = nullptr) const;
    // The same pages as a PDF file; a failure shows its message and returns false.
    bool printToPdf(const QString& path, const QStringList& titleLines = {}) const;

signals:
    void titleClicked(int column);
    void currentRowChanged(int row);
    void cellClicked(int row, int column);
    void rowDoubleClicked(int row);
    void footerChanged();

private:
    void applyColumnWidths();
    void updateSortIndicator();

    GridModel* m_model = nullptr;
    GridTableView* m_view = nullptr;
    GridFooterBar* m_footer = nullptr;
    bool m_footerForced = false;
    bool m_footerForcedOn = false;
};
