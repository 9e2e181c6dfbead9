#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <functional>

class QSqlQuery;
class GridTable;

// One record's fields by name, for calculated fields.
class GridRecord {
public:
    GridRecord(const GridTable& table, const QVariantList& values)
        : m_table(table), m_values(values) {}
    QVariant value(QAnyStringView field) const;
    QVariant operator[](QAnyStringView field) const { return value(field); }

private:
    const GridTable& m_table;
    const QVariantList& m_values;
};

// Rows held in memory, one column per field: every row of a query, or the lines a page keeps
// until it writes them (a ticket). A grid shows it when it has no other source. Values are kept
// as the driver gave them; EditRole and DisplayRole both give the value.
class GridTable : public QAbstractTableModel {
    Q_OBJECT

public:
    using Calculation = std::function<QVariant(const GridRecord&)>;

    explicit GridTable(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Reads every row of an executed select from its first row on, then finishes the query.
    // Throws AppError with the driver's text when the query is not open or fails while rows are
    // read; the table is then empty.
    void load(QSqlQuery& query);
    void setRows(const QStringList& fields, const QList<QVariantList>& rows);
    void clear();

    // A field computed from the others of its record, recomputed whenever a value of the record
    // changes (a ticket line's amount from its quantity and price).
    void addCalculatedField(const QString& name, Calculation calculation);

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(QAnyStringView name) const;
    QVariant value(int row, int field) const;
    bool setValue(int row, int field, const QVariant& value);
    // Appends a record with the given fields set; returns its row.
    int appendRow(const QVariantHash& values = {});

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    void rebuildFields(const QStringList& fields);
    void recalculate(QVariantList& record) const;

    QStringList m_rawFields; // the query's fields
    QStringList m_fields;    // the query's fields, then calculated fields
    QHash<QString, int> m_fieldByName;
    QList<QPair<QString, Calculation>> m_calculations;
    QList<QVariantList> m_records;
};
