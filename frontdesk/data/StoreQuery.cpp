/*
 * Implements a table model over the rows of one parameterised statement. open runs the statement
 * through the connection callback and copies every row into memory, turning decimal fields into
 * Money and date or time values into stored text. It also rebuilds a lower-case index of the
 * stored columns followed by the calculated ones. value, text and money read that copy by field
 * name and compute calculated fields on each call, while the in-memory edit methods and the view
 * overrides work on the same rows. Field names and the index survive close, so rows can still be
 * appended after closing.
 */
#include "StoreQuery.h"

#include <QSqlError>
#include <QSqlField>

StoreQuery::StoreQuery(const QString& name, Connection connection, QObject* parent)
    : QAbstractTableModel(parent), m_connection(std::move(connection)) {
    setObjectName(name);
    RegisterMoneyType();
}

void StoreQuery::setSql(const QString& sql) {
    close();
    m_sql = sql;
    m_params.clear();
}

// Names match without regard to case, so setting "cno" after "CNo" replaces the value instead of
// adding a second entry.
void StoreQuery::setParameter(const QString& name, const QVariant& value) {
    for (auto& p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_params.append({name, value});
}

QVariant StoreQuery::parameter(const QString& name) const {
    for (const auto& p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            return p.second;
        }
    }
    return QVariant();
}

void StoreQuery::clearParameters() {
    m_params.clear();
}

void StoreQuery::setDecimalFields(const QStringList& fields) {
    m_decimal.clear();
    for (const QString& f : fields) {
        m_decimal.insert(f.toLower());
    }
}

void StoreQuery::addCalculatedField(const QString& name, Calculation calculation) {
    m_calculated.append({name, std::move(calculation)});
}

void StoreQuery::setMaskedFields(const QStringList& fields) {
    m_masked.clear();
    for (const QString& f : fields) {
        m_masked.insert(f.toLower());
    }
}

// setSql closes the query and clears the parameters, then the given parameters replace them whole.
void StoreQuery::open(const QString& sql, const StoreParams& params) {
    setSql(sql);
    m_params = params;
    open();
}

QSqlQuery StoreQuery::execute() {
    return ExecStatement(m_connection(), m_sql, m_params);
}

void StoreQuery::open() {
    // Rows are cleared first, so when execute or the fetch throws, the query is left closed with
    // no rows.
    clearRows();
    if (m_sql.trimmed().isEmpty()) {
        throw StoreError(QStringLiteral("%1: no statement to run").arg(name()));
    }
    QSqlQuery q = execute();

    QStringList stored;
    QList<QList<QVariant>> rows;
    int affected = 0;
    // A statement that returns no rows leaves stored empty. After such an open the query has no
    // fields at all, and only rowsAffected carries a result.
    if (q.isSelect()) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i) {
            stored.append(record.fieldName(i));
        }
        // Which columns are decimals is looked up once, not for every value.
        QList<bool> decimal;
        for (const QString& field : stored) {
            decimal.append(m_decimal.contains(field.toLower()));
        }
        while (q.next()) {
            QList<QVariant> row;
            row.reserve(stored.size());
            for (int i = 0; i < stored.size(); ++i) {
                row.append(normalised(decimal.at(i), q.value(i)));
            }
            rows.append(std::move(row));
        }
        // A fetch error shows only after next() stops. The statement is finished before throwing,
        // and none of the fetched rows are kept.
        if (q.lastError().isValid()) {
            QString text = q.lastError().text();
            q.finish();
            throw StoreError(text);
        }
    } else {
        affected = q.numRowsAffected();
    }
    q.finish();

    beginResetModel();
    m_stored = stored;
    m_index.clear();
    // Stored names come first and calculated names after them, so with 3 stored fields the first
    // calculated field is column 3. A calculated name equal to a stored one, in any case,
    // overwrites the stored entry.
    for (int i = 0; i < m_stored.size(); ++i) {
        m_index.insert(m_stored.at(i).toLower(), i);
    }
    for (int i = 0; i < m_calculated.size(); ++i) {
        m_index.insert(m_calculated.at(i).first.toLower(), storedFieldCount() + i);
    }
    m_rows = std::move(rows);
    m_rowsAffected = affected;
    m_open = true;
    endResetModel();
    emit opened();
}

void StoreQuery::close() {
    clearRows();
}

void StoreQuery::clearRows() {
    // When the query is already closed and empty, returning avoids a needless model reset and
    // closed signal. m_stored and m_index are not cleared, which appendRow relies on.
    if (!m_open && m_rows.isEmpty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_open = false;
    m_rowsAffected = 0;
    endResetModel();
    emit closed();
}

QVariant StoreQuery::normalised(const QString& field, const QVariant& raw) const {
    return normalised(m_decimal.contains(field.toLower()), raw);
}

// Null becomes an invalid QVariant whatever the field. A decimal value that Money::fromVariant
// cannot read is kept as it came.
QVariant StoreQuery::normalised(bool decimal, const QVariant& raw) const {
    if (raw.isNull()) {
        return QVariant();
    }
    if (decimal) {
        if (std::optional<Money> m = Money::fromVariant(raw)) {
            return QVariant::fromValue(*m);
        }
        return raw;
    }
    switch (raw.metaType().id()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return StoreText(raw);
    default:
        return raw;
    }
}

QStringList StoreQuery::fieldNames() const {
    QStringList names = m_stored;
    for (const auto& c : m_calculated) {
        names.append(c.first);
    }
    return names;
}

// With no stored fields every name gives -1, calculated names included.
int StoreQuery::fieldIndex(const QString& field) const {
    if (m_stored.isEmpty()) {
        return -1;
    }
    return m_index.value(field.toLower(), -1);
}

QVariant StoreQuery::value(int row, const QString& field) const {
    // An unknown field throws before the row is checked. A calculated field is computed from the
    // row on every call and never cached.
    const int column = fieldIndex(field);
    if (column < 0) {
        throw StoreError(QStringLiteral("%1: no field %2").arg(name(), field));
    }
    if (row < 0 || row >= m_rows.size()) {
        return QVariant();
    }
    if (column >= storedFieldCount()) {
        return m_calculated.at(column - storedFieldCount()).second(*this, row);
    }
    return m_rows.at(row).at(column);
}

QString StoreQuery::text(int row, const QString& field) const {
    const QVariant v = value(row, field);
    if (v.isNull()) {
        return QString();
    }
    // Money prints in its own "0.00" form; any other type goes through StoreText.
    if (v.metaType() == QMetaType::fromType<Money>()) {
        return v.value<Money>().toString();
    }
    return StoreText(v);
}

std::optional<Money> StoreQuery::money(int row, const QString& field) const {
    return Money::fromVariant(value(row, field));
}

// The new row holds one null value per stored field and none for the calculated fields, which are
// computed on demand. Adding a row marks the query open.
int StoreQuery::appendRow() {
    if (m_stored.isEmpty()) {
        throw StoreError(QStringLiteral("%1: open the query before adding rows").arg(name()));
    }
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(QList<QVariant>(m_stored.size()));
    m_open = true;
    endInsertRows();
    return row;
}

void StoreQuery::setValue(int row, const QString& field, const QVariant& value) {
    const int column = fieldIndex(field);
    // Only stored fields can be set. The value goes through normalised, so a decimal field stores
    // Money whenever Money::fromVariant can read the value.
    if (column < 0 || column >= storedFieldCount()) {
        throw StoreError(QStringLiteral("%1: no stored field %2").arg(name(), field));
    }
    if (row < 0 || row >= m_rows.size()) {
        throw StoreError(QStringLiteral("%1: no row %2").arg(name()).arg(row));
    }
    m_rows[row][column] = normalised(m_stored.at(column), value);
    // The whole row is reported changed because calculated columns may depend on the field that
    // changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool StoreQuery::removeRows(int row, int count, const QModelIndex& parent) {
    // Only top-level rows in range are removed: with 4 rows, row 2 with count 3 fails because 2 +
    // 3 > 4.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

void StoreQuery::setEditableFields(const QStringList& fields, EditCheck check) {
    m_editable.clear();
    for (const QString& f : fields) {
        m_editable.insert(f.toLower());
    }
    m_editCheck = std::move(check);
}

Qt::ItemFlags StoreQuery::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Calculated columns never get the editable flag, because their column is at or past the
    // stored field count.
    if (index.isValid() && index.column() < storedFieldCount() &&
        m_editable.contains(m_stored.at(index.column()).toLower())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool StoreQuery::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The flags check also turns away invalid indexes and calculated columns. A value refused by
    // the edit check emits editRefused and leaves the row unchanged.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) ||
        index.row() >= m_rows.size()) {
        return false;
    }
    const QString& field = m_stored.at(index.column());
    if (m_editCheck) {
        const QString refusal = m_editCheck(field, value);
        if (!refusal.isEmpty()) {
            emit editRefused(refusal);
            return false;
        }
    }
    setValue(index.row(), field, value);
    return true;
}

int StoreQuery::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int StoreQuery::columnCount(const QModelIndex& parent) const {
    // There are no columns until the query has stored fields, so calculated columns never appear
    // on their own.
    if (parent.isValid() || m_stored.isEmpty()) {
        return 0;
    }
    return storedFieldCount() + static_cast<int>(m_calculated.size());
}

QVariant StoreQuery::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columnCount()) {
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != SortRole) {
        return QVariant();
    }
    const QString field = fieldNames().at(index.column());
    // A masked field returns the mask for every role before its value is read, so a masked
    // calculated field is never computed.
    if (m_masked.contains(field.toLower())) {
        return maskedText();
    }
    const QVariant v = value(index.row(), field);
    if (role == Qt::DisplayRole) {
        return text(index.row(), field);
    }
    // For SortRole, Money sorts as whole hundredths, e.g. 12.34 gives 1234. EditRole and other
    // types return the normalised value.
    if (role == SortRole && v.metaType() == QMetaType::fromType<Money>()) {
        return QVariant::fromValue(static_cast<qlonglong>(v.value<Money>().cents()));
    }
    return v;
}

QVariant StoreQuery::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    if (orientation == Qt::Horizontal) {
        const QStringList names = fieldNames();
        return section >= 0 && section < names.size() ? QVariant(names.at(section)) : QVariant();
    }
    // Vertical headers number rows from 1.
    return section + 1;
}
