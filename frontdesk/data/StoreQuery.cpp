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

void StoreQuery::open(const QString& sql, const StoreParams& params) {
    setSql(sql);
    m_params = params;
    open();
}

QSqlQuery StoreQuery::execute() {
    return ExecStatement(m_connection(), m_sql, m_params);
}

void StoreQuery::open() {
    clearRows();
    if (m_sql.trimmed().isEmpty()) {
        throw StoreError(QStringLiteral("%1: no statement to run").arg(name()));
    }
    QSqlQuery q = execute();

    QStringList stored;
    // The previous rows are gone (cleared above); their buffer takes the new ones, so reading a
    // report again does not grow a list of hundreds of thousands of values from nothing.
    QList<QVariant> rows = std::move(m_rows);
    rows.clear();
    int affected = 0;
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
        // One list of every row's values, row after row: no allocation per row.
        const qsizetype columns = stored.size();
        if (q.size() > 0) {
            rows.reserve(q.size() * columns);
        }
        while (q.next()) {
            for (int i = 0; i < columns; ++i) {
                rows.append(normalised(decimal.at(i), q.value(i)));
            }
        }
        // A short result after a long one gives the memory back.
        if (rows.capacity() > 2 * rows.size() + 4096) {
            rows.squeeze();
        }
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
    m_spellings.clear();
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

QVariant StoreQuery::normalised(bool decimal, QVariant raw) const {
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

int StoreQuery::fieldIndex(const QString& field) const {
    if (m_stored.isEmpty()) {
        return -1;
    }
    // Callers ask for the same few spellings row after row (a calculated field reads its
    // operands for every row, mostly from the same literal): each spelling is lower-cased once.
    for (const auto& [spelling, column] : m_spellings) {
        if (spelling.size() == field.size() &&
            (spelling.constData() == field.constData() || spelling == field)) {
            return column;
        }
    }
    const int column = m_index.value(field.toLower(), -1);
    m_spellings.append({field, column});
    return column;
}

QVariant StoreQuery::value(int row, const QString& field) const {
    const int column = fieldIndex(field);
    if (column < 0) {
        throw StoreError(QStringLiteral("%1: no field %2").arg(name(), field));
    }
    if (row < 0 || row >= recordCount()) {
        return QVariant();
    }
    return valueAt(row, column);
}

QVariant StoreQuery::valueAt(int row, int column) const {
    if (column >= storedFieldCount()) {
        return m_calculated.at(column - storedFieldCount()).second(*this, row);
    }
    return m_rows.at(row * m_stored.size() + column);
}

QString StoreQuery::text(int row, const QString& field) const {
    return textOf(value(row, field));
}

QString StoreQuery::textOf(const QVariant& v) {
    if (v.isNull()) {
        return QString();
    }
    if (v.metaType() == QMetaType::fromType<Money>()) {
        return v.value<Money>().toString();
    }
    return StoreText(v);
}

std::optional<Money> StoreQuery::money(int row, const QString& field) const {
    return Money::fromVariant(value(row, field));
}

int StoreQuery::appendRow() {
    if (m_stored.isEmpty()) {
        throw StoreError(QStringLiteral("%1: open the query before adding rows").arg(name()));
    }
    const int row = recordCount();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.resize(m_rows.size() + m_stored.size());
    m_open = true;
    endInsertRows();
    return row;
}

void StoreQuery::setValue(int row, const QString& field, const QVariant& value) {
    const int column = fieldIndex(field);
    if (column < 0 || column >= storedFieldCount()) {
        throw StoreError(QStringLiteral("%1: no stored field %2").arg(name(), field));
    }
    if (row < 0 || row >= recordCount()) {
        throw StoreError(QStringLiteral("%1: no row %2").arg(name()).arg(row));
    }
    m_rows[row * m_stored.size() + column] = normalised(m_stored.at(column), value);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool StoreQuery::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > recordCount()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row * m_stored.size(), count * m_stored.size());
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
    if (index.isValid() && index.column() < storedFieldCount() &&
        m_editable.contains(m_stored.at(index.column()).toLower())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool StoreQuery::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) ||
        index.row() >= recordCount()) {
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
    return parent.isValid() ? 0 : recordCount();
}

int StoreQuery::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || m_stored.isEmpty()) {
        return 0;
    }
    return storedFieldCount() + static_cast<int>(m_calculated.size());
}

QVariant StoreQuery::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= recordCount() || index.column() >= columnCount()) {
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != SortRole) {
        return QVariant();
    }
    // Grids read every cell of every row this way: by column, without looking up names.
    const int column = index.column();
    if (!m_masked.isEmpty()) {
        const QString& field = column < storedFieldCount()
                                   ? m_stored.at(column)
                                   : m_calculated.at(column - storedFieldCount()).first;
        if (m_masked.contains(field.toLower())) {
            return maskedText();
        }
    }
    const QVariant v = valueAt(index.row(), column);
    if (role == Qt::DisplayRole) {
        return textOf(v);
    }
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
    return section + 1;
}
