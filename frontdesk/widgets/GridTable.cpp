/*
 * Holds rows in memory as lists of values addressed by field position, with case-insensitive
 * lookup by name. Calculated fields come after the loaded fields and are recomputed for a record
 * whenever it is built or written. load, setRows and clear each replace everything within a single
 * model reset, while setValue and appendRow change single rows. GridRecord gives a calculation
 * read access to one record by field name.
 */
#include "GridTable.h"

#include "AppError.h"
#include "CellFormat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// An unknown field, or one past the record's length, gives an invalid QVariant.
QVariant GridRecord::value(QAnyStringView field) const {
    const int i = m_table.fieldIndex(field);
    return i >= 0 && i < m_values.size() ? m_values.at(i) : QVariant();
}

// m_rawFields keeps the loaded names so the calculated fields can be re-added later. A calculation
// whose name matches a loaded field takes over that field's position. For example, [price, qty]
// plus "total" gives [price, qty, total], with total at 2.
void GridTable::rebuildFields(const QStringList& fields) {
    m_rawFields = fields;
    m_fields = fields;
    m_fieldByName.clear();
    // From the end, so that of two fields with one name (a join) the first wins.
    for (int i = int(m_fields.size()) - 1; i >= 0; --i) {
        m_fieldByName.insert(m_fields[i].toLower(), i);
    }
    for (const auto& calc : m_calculations) {
        if (!m_fieldByName.contains(calc.first.toLower())) {
            m_fieldByName.insert(calc.first.toLower(), int(m_fields.size()));
            m_fields.append(calc.first);
        }
    }
}

// Runs the calculations in the order they were added, writing each result into its own field of
// the record.
void GridTable::recalculate(QVariantList& record) const {
    for (const auto& calc : m_calculations) {
        const int i = m_fieldByName.value(calc.first.toLower(), -1);
        if (i >= 0) {
            record[i] = calc.second(GridRecord(*this, record));
        }
    }
}

int GridTable::fieldIndex(QAnyStringView name) const {
    return m_fieldByName.value(name.toString().toLower(), -1);
}

// Every existing record is widened to the new field count and recalculated, within one reset.
void GridTable::addCalculatedField(const QString& name, Calculation calculation) {
    beginResetModel();
    m_calculations.append({name, std::move(calculation)});
    rebuildFields(QStringList(m_rawFields));
    for (QVariantList& record : m_records) {
        record.resize(m_fields.size());
        recalculate(record);
    }
    endResetModel();
}

// A query that is not active or not a select empties the table and throws the driver's error text,
// or a fixed message when there is none.
void GridTable::load(QSqlQuery& query) {
    if (!query.isActive() || !query.isSelect()) {
        clear();
        const QString error = query.lastError().text().trimmed();
        throw AppError(error.isEmpty() ? QStringLiteral("查询没有打开。") : error);
    }
    const QSqlRecord rec = query.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i) {
        fields.append(rec.fieldName(i));
    }
    beginResetModel();
    rebuildFields(fields);
    m_records.clear();
    const int width = int(m_fields.size());
    const int queried = int(fields.size());
    // Before the first row, next() moves onto it. A forward-only query cannot rewind, so its
    // current row is used if valid. Any other query rewinds with first().
    bool more = query.at() == QSql::BeforeFirstRow ? query.next()
                : query.isForwardOnly()            ? query.isValid()
                                                   : query.first();
    while (more) {
        QVariantList record(width);
        // Only the queried columns are copied; the calculated positions are filled by recalculate.
        for (int i = 0; i < queried; ++i) {
            record[i] = query.value(i);
        }
        recalculate(record);
        m_records.append(std::move(record));
        more = query.next();
    }
    // Read before finish(), which could otherwise replace it.
    const QSqlError error = query.lastError();
    // Finished at once: an open statement would hold a read snapshot of the store.
    query.finish();
    // A read error drops every record, so no partial result is shown. The throw comes after
    // endResetModel, so the reset is always closed.
    if (error.type() != QSqlError::NoError) {
        m_records.clear();
    }
    endResetModel();
    if (error.type() != QSqlError::NoError) {
        throw AppError(error.text());
    }
}

// resize pads short rows with empty values and cuts long ones to the field count; calculated
// positions are then overwritten.
void GridTable::setRows(const QStringList& fields, const QList<QVariantList>& rows) {
    beginResetModel();
    rebuildFields(fields);
    m_records.clear();
    m_records.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList record = row;
        record.resize(m_fields.size());
        recalculate(record);
        m_records.append(std::move(record));
    }
    endResetModel();
}

// Loaded fields are dropped, but calculated field names remain, because rebuildFields re-adds
// them.
void GridTable::clear() {
    beginResetModel();
    rebuildFields({});
    m_records.clear();
    endResetModel();
}

QVariant GridTable::value(int row, int field) const {
    if (row < 0 || row >= m_records.size() || field < 0) {
        return QVariant();
    }
    return m_records.at(row).value(field);
}

// The whole row is signalled, because calculated fields in it may change. A calculated field
// written here is overwritten again by recalculate.
bool GridTable::setValue(int row, int field, const QVariant& value) {
    if (row < 0 || row >= m_records.size() || field < 0 || field >= m_fields.size()) {
        return false;
    }
    QVariantList& record = m_records[row];
    record[field] = value;
    recalculate(record);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

// Keys that name no field are ignored; calculations run after the given values are placed.
int GridTable::appendRow(const QVariantHash& values) {
    QVariantList record(m_fields.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int f = fieldIndex(it.key());
        if (f >= 0) {
            record[f] = it.value();
        }
    }
    recalculate(record);
    const int row = int(m_records.size());
    beginInsertRows(QModelIndex(), row, row);
    m_records.append(std::move(record));
    endInsertRows();
    return row;
}

int GridTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

int GridTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

// EditRole gives the stored value; DisplayRole gives it formatted as Auto.
QVariant GridTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    const QVariant v = value(index.row(), index.column());
    if (role == Qt::EditRole) {
        return v;
    }
    if (role == Qt::DisplayRole) {
        return FormatCell(v, ColumnKind::Auto, QString());
    }
    return QVariant();
}

bool GridTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    return role == Qt::EditRole && index.isValid() && setValue(index.row(), index.column(), value);
}

// Field names, calculated ones included. GridModel reads them as the field names.
QVariant GridTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_fields.size()) {
        return m_fields.at(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Every valid cell is editable, calculated ones included.
Qt::ItemFlags GridTable::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

// Removes one contiguous block of rows; a range past the end is refused.
bool GridTable::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_records.size()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_records.remove(row, count);
    endRemoveRows();
    return true;
}
