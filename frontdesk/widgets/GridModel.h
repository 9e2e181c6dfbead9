#pragma once

#include "CellFormat.h"
#include "Decimal.h"
#include "GridColumn.h"
#include "GridSheet.h"
#include "GridTable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSqlQuery;

// What a grid shows: the rows of a source model, every one fetched (Qt's models fetch lazily),
// under the columns a page declares, in display order. The source is a data-module query (any
// table model whose horizontal headers name its fields and whose EditRole gives the values), or
// the grid's own table (load() of a QSqlQuery, setRows(), a page's lines). Rows are addressed in
// display order; a title sort reorders the fetched rows without reading anything again, and lasts
// until the source is reset (the query closed or read again).
class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // The columns shown, in display order; fields are matched to the source's without regard to
    // case, and a field the source lacks shows empty cells.
    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    int columnOf(QAnyStringView field) const;
    // A title changed while the page shows (the records page names its amount column by mode).
    void setColumnTitle(int column, const QString& title);

    // Shows another model's rows (not owned; the grid follows its resets and changes).
    // nullptr goes back to the grid's own table.
    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return m_source; }
    // The grid's own table, the source unless another was set.
    GridTable* table() const { return m_table; }

    // Own table: reads every row of an executed select (see GridTable::load) and shows it.
    void load(QSqlQuery& query);
    void setRows(const QStringList& fields, const QList<QVariantList>& rows);
    void addCalculatedField(const QString& name, GridTable::Calculation calculation);
    // Own table: appends a record at the end of the display; returns its row, -1 with another
    // source.
    int appendRow(const QVariantHash& values = {});
    // Empties the own table (a closed query); another source is left alone.
    void clear();

    QStringList fieldNames() const { return m_sourceFields; }
    int fieldIndex(QAnyStringView name) const;
    // The value of a field (shown or not) of a display row.
    QVariant value(int row, QAnyStringView field) const;
    // Sets it through the source's setData; recomputes what depends on it (own table).
    bool setValue(int row, QAnyStringView field, const QVariant& value);
    // The source row behind a display row.
    int sourceRow(int row) const { return m_order.value(row, -1); }
    int rowOfSource(int sourceRow) const;

    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

    // Sorts the fetched rows by a column: numbers as numbers, dates as dates, text by the
    // Chinese collation (pinyin), empty values first when ascending; rows with equal values keep
    // the source's order. A column without a field clears the sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void clearSort();
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The footer cell's text, and the exact sum behind a Sum footer.
    QString footerText(int column) const;
    Decimal columnSum(int column) const;

    // The visible columns and every row in display order, for export and print; the sheet reads
    // this model and must not outlive it. Widths come from the caller (the view's columns).
    std::unique_ptr<GridSheet> sheet(const QList<int>& widths = {}) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The raw value of a cell (the source's EditRole), for callers that read data() by role.
    static constexpr int ValueRole = Qt::UserRole + 1;

signals:
    void footerChanged();

private:
    void connectSource();
    void fetchAll();
    void resolveFields();
    void resetOrder();
    void invalidateFooter();
    void computeFooter() const;
    QVariant sourceValue(int sourceRow, int sourceColumn) const;

    void onAboutToBeReset();
    void onReset();
    void onRowsInserted(int first, int last);
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    GridTable* m_table = nullptr;
    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_sourceConnections;
    bool m_fetching = false;
    bool m_resetting = false;

    QList<GridColumn> m_columns;
    QList<int> m_columnSource;               // display column -> source column, -1 when missing
    QStringList m_sourceFields;              // the source's field names
    QHash<QString, int> m_sourceFieldByName; // lower-case name -> source column
    QList<int> m_order;                      // display row -> source row
    bool m_readOnly = true;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable bool m_footerValid = false;
    mutable QStringList m_footerTexts;
    mutable QList<Decimal> m_footerSums;
};
