/*
 * Presents the rows of a source item model under a page's declared columns, in a display order
 * kept apart from the source's. The source is either the grid's own GridTable or an external
 * model. Source signals are translated through m_order (display row to source row) and
 * m_columnSource (display column to source column), and every change invalidates the footer cache,
 * which is rebuilt on the next footer read. Sorting only permutes m_order from keys computed once
 * per row. ModelSheet reads the same data through ValueRole to give export and print the visible
 * columns.
 */
#include "GridModel.h"

#include "AppError.h"
#include "Messages.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Built on the first call and kept as a function-local static, so each sort reuses one collator
// instead of building a new one.
const QCollator& chineseCollator() {
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    return collator;
}

// The text an editor starts from. Empty cells give an empty string. Numbers give their plain
// decimal text rather than the display format, falling back to toString when Decimal cannot read
// the value. Dates and date-times are formatted with an empty format.
QVariant editText(const QVariant& value, ColumnKind kind) {
    switch (ClassifyCell(value, kind)) {
    case CellKind::Empty:
        return QString();
    case CellKind::Number: {
        const std::optional<Decimal> d = Decimal::fromVariant(value);
        return d ? d->toPlainText() : value.toString();
    }
    case CellKind::Date:
    case CellKind::DateTime:
        return FormatCell(value, kind, QString());
    case CellKind::Text:
        break;
    }
    return value.toString();
}

// setData uses this to write a whole number back as a qlonglong when the cell already held an
// integer type, so the source keeps its integer column type.
bool isIntegerType(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The sheet handed to export and print: visible columns only, rows in display order.
class ModelSheet : public GridSheet {
public:
    // m_visible maps each sheet column to its model column, skipping hidden ones. A width missing
    // or not positive falls back to 80; for example, widths {120, 0} over three visible columns
    // give 120, 80, 80. A footer is reported only if some column declares one.
    ModelSheet(const GridModel& model, const QList<int>& widths) : m_model(model) {
        const QList<GridColumn>& columns = model.columns();
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].isHidden()) {
                continue;
            }
            m_visible.append(c);
            SheetColumn sc;
            sc.title = columns[c].title();
            sc.width = c < widths.size() && widths[c] > 0 ? widths[c] : 80;
            sc.alignment = columns[c].alignment();
            if (!columns[c].displayFormat().isEmpty()) {
                sc.numberFormat = SpreadsheetFormat(columns[c].displayFormat());
            }
            m_columns.append(sc);
            if (columns[c].footerKind() != FooterKind::None) {
                m_hasFooter = true;
            }
        }
    }

    QList<SheetColumn> columns() const override { return m_columns; }
    int rowCount() const override { return m_model.rowCount(); }

    SheetCell cell(int row, int column) const override { return make(row, column, true); }
    SheetCell value(int row, int column) const override { return make(row, column, false); }

    // An empty list means "no footer row"; otherwise there is one text per visible column, in
    // sheet order.
    QStringList footer() const override {
        QStringList out;
        if (!m_hasFooter) {
            return out;
        }
        for (int c : m_visible) {
            out.append(m_model.footerText(c));
        }
        return out;
    }

private:
    // Reads the raw value (ValueRole) of the display row. Numbers become doubles, taken directly
    // from a double or else through Decimal; an unreadable value leaves the default number. Dates
    // become an invalid QDateTime when CellDateTime cannot read them. Text cells always carry
    // their formatted text. Other kinds carry it only when withText is set, so value() gives typed
    // content alone.
    SheetCell make(int row, int column, bool withText) const {
        const int c = m_visible.at(column);
        const GridColumn& gc = m_model.columns().at(c);
        const QVariant v = m_model.data(m_model.index(row, c), GridModel::ValueRole);
        SheetCell cell;
        switch (ClassifyCell(v, gc.columnKind())) {
        case CellKind::Empty:
            return cell;
        case CellKind::Number:
            cell.kind = SheetCell::Kind::Number;
            if (v.typeId() == QMetaType::Double) {
                cell.number = v.toDouble();
            } else if (const std::optional<Decimal> d = Decimal::fromVariant(v)) {
                cell.number = d->toDouble();
            }
            break;
        case CellKind::Date:
            cell.kind = SheetCell::Kind::Date;
            cell.dateTime = CellDateTime(v).value_or(QDateTime());
            break;
        case CellKind::DateTime:
            cell.kind = SheetCell::Kind::DateTime;
            cell.dateTime = CellDateTime(v).value_or(QDateTime());
            break;
        case CellKind::Text:
            cell.kind = SheetCell::Kind::Text;
            cell.text = FormatCell(v, gc.columnKind(), gc.displayFormat());
            return cell;
        }
        if (withText) {
            cell.text = FormatCell(v, gc.columnKind(), gc.displayFormat());
        }
        return cell;
    }

    // A reference, so the sheet depends on the model staying alive for as long as it is read.
    const GridModel& m_model;
    QList<int> m_visible;
    QList<SheetColumn> m_columns;
    bool m_hasFooter = false;
};

} // namespace

// The own table is a QObject child of the grid and is the first source. Its signals are wired like
// any other source's.
GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {
    m_table = new GridTable(this);
    m_source = m_table;
    connectSource();
}

// Drops the source connections before the members their handlers touch are destroyed.
GridModel::~GridModel() {
    for (const QMetaObject::Connection& c : m_sourceConnections) {
        disconnect(c);
    }
}

// Earlier connections are dropped first, so switching sources never leaves two sets of handlers.
// Only top-level row signals are followed, because the grid is flat.
void GridModel::connectSource() {
    for (const QMetaObject::Connection& c : m_sourceConnections) {
        disconnect(c);
    }
    m_sourceConnections.clear();
    QAbstractItemModel* s = m_source;
    // Runs both halves of a reset for signals that have no "about to" counterpart.
    auto reset = [this] {
        onAboutToBeReset();
        onReset();
    };
    m_sourceConnections << connect(s, &QAbstractItemModel::modelAboutToBeReset, this,
                                   &GridModel::onAboutToBeReset)
                        << connect(s, &QAbstractItemModel::modelReset, this, &GridModel::onReset)
                        // A source that reorders or changes its columns is read afresh.
                        << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                   &GridModel::onAboutToBeReset)
                        << connect(s, &QAbstractItemModel::layoutChanged, this, &GridModel::onReset)
                        << connect(s, &QAbstractItemModel::columnsInserted, this, reset)
                        << connect(s, &QAbstractItemModel::columnsRemoved, this, reset)
                        << connect(s, &QAbstractItemModel::headerDataChanged, this,
                                   [reset](Qt::Orientation o) {
                                       // Only horizontal headers carry field names, so vertical
                                       // header changes are ignored.
                                       if (o == Qt::Horizontal) {
                                           reset();
                                       }
                                   })
                        << connect(s, &QAbstractItemModel::rowsInserted, this,
                                   [this](const QModelIndex& parent, int first, int last) {
                                       // Rows under a parent index (a tree source) are not part of
                                       // the grid.
                                       if (!parent.isValid()) {
                                           onRowsInserted(first, last);
                                       }
                                   })
                        << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                   [this](const QModelIndex& parent, int first, int last) {
                                       if (!parent.isValid()) {
                                           onRowsAboutToBeRemoved(first, last);
                                       }
                                   })
                        << connect(s, &QAbstractItemModel::rowsRemoved, this,
                                   [this](const QModelIndex& parent, int first, int last) {
                                       if (!parent.isValid()) {
                                           onRowsRemoved(first, last);
                                       }
                                   })
                        << connect(s, &QAbstractItemModel::dataChanged, this,
                                   &GridModel::onDataChanged);
    // The own table is a child and cannot vanish first, so only an external source is watched for
    // destruction.
    if (s != m_table) {
        // A source that goes away leaves the grid empty rather than dangling.
        m_sourceConnections << connect(s, &QObject::destroyed, this, [this] {
            // m_table->clear() runs before connectSource(), so the table's own reset signals are
            // not handled in the middle of this reset.
            beginResetModel();
            m_source = m_table;
            m_table->clear();
            connectSource();
            resolveFields();
            resetOrder();
            endResetModel();
            invalidateFooter();
        });
    }
}

// nullptr selects the own table. The whole switch is one reset. fetchAll runs before resetOrder so
// that m_order covers every row, and any sort is dropped.
void GridModel::setSourceModel(QAbstractItemModel* source) {
    if (!source) {
        source = m_table;
    }
    beginResetModel();
    m_source = source;
    connectSource();
    fetchAll();
    resolveFields();
    resetOrder();
    endResetModel();
    invalidateFooter();
}

// m_fetching makes onRowsInserted ignore the rows that fetching adds; callers rebuild m_order
// afterwards with resetOrder, which counts them.
void GridModel::fetchAll() {
    m_fetching = true;
    while (m_source->canFetchMore(QModelIndex())) {
        m_source->fetchMore(QModelIndex());
    }
    m_fetching = false;
}

// Field names are the source's horizontal DisplayRole headers. The lower-case map makes lookups
// case-insensitive, and m_columnSource is recomputed for the current columns, with -1 for a field
// the source lacks.
void GridModel::resolveFields() {
    m_sourceFields.clear();
    m_sourceFieldByName.clear();
    const int n = m_source->columnCount();
    for (int c = 0; c < n; ++c) {
        m_sourceFields.append(m_source->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // From the end, so that of two fields with one name (a join) the first wins.
    for (int c = n - 1; c >= 0; --c) {
        // insert overwrites, so the lowest index is inserted last and wins. For example, with
        // fields "id", "name", "ID", c=2 maps "id" to 2, then c=0 overwrites it with 0.
        m_sourceFieldByName.insert(m_sourceFields[c].toLower(), c);
    }
    m_columnSource.clear();
    for (const GridColumn& col : m_columns) {
        m_columnSource.append(fieldIndex(col.field()));
    }
}

// The identity order shows source row i at display row i, which is also what "unsorted"
// (m_sortColumn -1) means to onRowsInserted.
void GridModel::resetOrder() {
    m_order.resize(m_source->rowCount());
    std::iota(m_order.begin(), m_order.end(), 0);
    m_sortColumn = -1;
}

// m_resetting keeps beginResetModel from running twice and makes the row handlers ignore row
// signals until onReset ends the reset.
void GridModel::onAboutToBeReset() {
    if (!m_resetting) {
        m_resetting = true;
        beginResetModel();
    }
}

// Opens the reset itself when no "about to" signal came first. The footer is invalidated only
// after endResetModel, so listeners read the new rows.
void GridModel::onReset() {
    if (!m_resetting) {
        beginResetModel();
    }
    fetchAll();
    resolveFields();
    resetOrder();
    m_resetting = false;
    endResetModel();
    invalidateFooter();
}

// Existing entries pointing at or past `first` shift by count so they keep naming the same
// records. For example, sorted order [2,0,1] with source row 1 inserted becomes [3,0,2] after the
// shift, then [3,0,2,1] with the new row at the end. Unsorted, m_order is the identity, so
// inserting at `first` keeps it so.
void GridModel::onRowsInserted(int first, int last) {
    if (m_fetching || m_resetting) {
        return;
    }
    const int count = last - first + 1;
    // Unsorted rows show in the source's order; after a sort new rows go to the end.
    const int at = m_sortColumn < 0 ? first : int(m_order.size());
    // Qt requires beginInsertRows before m_order changes and endInsertRows after.
    beginInsertRows(QModelIndex(), at, at + count - 1);
    for (int& r : m_order) {
        if (r >= first) {
            r += count;
        }
    }
    for (int i = 0; i < count; ++i) {
        m_order.insert(at + i, first + i);
    }
    endInsertRows();
    invalidateFooter();
}

// Runs before the source removes rows, while m_order still names them. In a sorted grid the
// affected display rows can be scattered, so each contiguous run gets its own remove notification.
// Working bottom up keeps the display indexes of the runs still to be removed valid. For example,
// rows [1,2,5] are removed as 5..5, then 1..2.
void GridModel::onRowsAboutToBeRemoved(int first, int last) {
    if (m_resetting) {
        return;
    }
    QList<int> rows;
    for (int d = 0; d < m_order.size(); ++d) {
        if (m_order[d] >= first && m_order[d] <= last) {
            rows.append(d);
        }
    }
    // Runs of adjacent display rows, from the bottom up.
    for (qsizetype i = rows.size() - 1; i >= 0;) {
        qsizetype j = i;
        while (j > 0 && rows[j - 1] == rows[j] - 1) {
            --j;
        }
        beginRemoveRows(QModelIndex(), rows[j], rows[i]);
        m_order.remove(rows[j], rows[i] - rows[j] + 1);
        endRemoveRows();
        i = j - 1;
    }
}

// The entries were already removed in onRowsAboutToBeRemoved; here the source rows after the
// removed block move down. For example, after removing 2..3 (count 2), source row 5 becomes 3.
void GridModel::onRowsRemoved(int first, int last) {
    if (m_resetting) {
        return;
    }
    const int count = last - first + 1;
    for (int& r : m_order) {
        if (r > last) {
            r -= count;
        }
    }
    invalidateFooter();
}

// Whole display rows are refreshed, since display columns need not follow source columns. A
// multi-row change may land on scattered display rows, so it refreshes the entire grid. The footer
// is invalidated in every case, since sums may change.
void GridModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (m_resetting || m_order.isEmpty() || m_columns.isEmpty()) {
        invalidateFooter();
        return;
    }
    const int last = int(m_columns.size()) - 1;
    if (topLeft.row() == bottomRight.row()) {
        // -1 when the source row is not shown, and then no row is signalled.
        const int d = rowOfSource(topLeft.row());
        if (d >= 0) {
            emit dataChanged(index(d, 0), index(d, last));
        }
    } else {
        emit dataChanged(index(0, 0), index(int(m_order.size()) - 1, last));
    }
    invalidateFooter();
}

// A linear scan of m_order; it returns -1 for an unknown source row.
int GridModel::rowOfSource(int sourceRow) const {
    return int(m_order.indexOf(sourceRow));
}

// Resets the order as well, because a sort column index may now name a different column.
void GridModel::setColumns(QList<GridColumn> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    resolveFields();
    resetOrder();
    endResetModel();
    invalidateFooter();
}

// The first display column whose field matches, ignoring case; -1 when none matches.
int GridModel::columnOf(QAnyStringView field) const {
    for (int c = 0; c < m_columns.size(); ++c) {
        if (QAnyStringView::compare(m_columns[c].field(), field, Qt::CaseInsensitive) == 0) {
            return c;
        }
    }
    return -1;
}

// Out-of-range columns are ignored. Only a header signal is sent, so rows and sort stay as they
// are.
void GridModel::setColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= m_columns.size()) {
        return;
    }
    m_columns[column].title(title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Switches back to the own table first. The table's reset then reaches the grid through
// onAboutToBeReset and onReset. GridTable::load may throw AppError.
void GridModel::load(QSqlQuery& query) {
    if (m_source != m_table) {
        setSourceModel(nullptr);
    }
    m_table->load(query);
}

// Like load(): back to the own table, then the table's reset rebuilds the grid.
void GridModel::setRows(const QStringList& fields, const QList<QVariantList>& rows) {
    if (m_source != m_table) {
        setSourceModel(nullptr);
    }
    m_table->setRows(fields, rows);
}

// Always goes to the own table, even while another source is shown.
void GridModel::addCalculatedField(const QString& name, GridTable::Calculation calculation) {
    m_table->addCalculatedField(name, std::move(calculation));
}

// The table's rowsInserted reaches onRowsInserted. The new source row is the last, so in either
// sort state it lands on the last display row, which is what this returns.
int GridModel::appendRow(const QVariantHash& values) {
    if (m_source != m_table) {
        return -1;
    }
    m_table->appendRow(values);
    return int(m_order.size()) - 1;
}

// An external source is detached, not emptied; the own table is what gets cleared.
void GridModel::clear() {
    if (m_source != m_table) {
        setSourceModel(nullptr);
    }
    m_table->clear();
}

// Case-insensitive through the lower-case map; -1 for an unknown name.
int GridModel::fieldIndex(QAnyStringView name) const {
    return m_sourceFieldByName.value(name.toString().toLower(), -1);
}

// Negative indexes give an invalid QVariant, so columns whose field is missing show empty cells.
// The own table is read directly, without building a model index.
QVariant GridModel::sourceValue(int sourceRow, int sourceColumn) const {
    if (sourceRow < 0 || sourceColumn < 0) {
        return QVariant();
    }
    if (m_source == m_table) {
        return m_table->value(sourceRow, sourceColumn);
    }
    return m_source->data(m_source->index(sourceRow, sourceColumn), Qt::EditRole);
}

// An out-of-range row gives -1 through QList::value and so an empty value.
QVariant GridModel::value(int row, QAnyStringView field) const {
    return sourceValue(m_order.value(row, -1), fieldIndex(field));
}

// Writes straight to the source's setData. It bypasses this model's text parsing, read-only flag
// and column editability.
bool GridModel::setValue(int row, QAnyStringView field, const QVariant& value) {
    const int source = m_order.value(row, -1);
    const int column = fieldIndex(field);
    if (source < 0 || column < 0) {
        return false;
    }
    return m_source->setData(m_source->index(source, column), value, Qt::EditRole);
}

// Display rows map to scattered source rows. These are removed one at a time from the highest
// down, so the indexes still pending stay valid. For example, sources [4,1,7] are removed as 7, 4,
// 1. A failed removal makes the result false but does not stop the others. m_order follows through
// the source's remove signals.
bool GridModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_order.size()) {
        return false;
    }
    QList<int> sources = m_order.mid(row, count);
    std::sort(sources.begin(), sources.end(), std::greater<int>());
    bool ok = true;
    for (int s : sources) {
        ok = m_source->removeRows(s, 1) && ok;
    }
    return ok;
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_order.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

// A column without a source field, or out of range, clears the sort instead.
void GridModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= m_columns.size() || m_columnSource.at(column) < 0) {
        clearSort();
        return;
    }
    const int field = m_columnSource.at(column);
    const ColumnKind kind = m_columns.at(column).columnKind();

    // One key per row, computed once: sorting 100,000 rows compares keys, not values.
    struct Key {
        // Rank groups kinds so that a mixed column orders empty, then numbers, then dates, then
        // text. `text` indexes into `texts`.
        int rank = 0; // empty, number, date, text
        Decimal number;
        qint64 instant = 0;
        int text = -1;
    };
    // Keys are indexed by source row, the same values m_order holds, so `less` compares entries of
    // m_order directly.
    const int n = int(m_order.size());
    std::vector<Key> keys(n);
    std::vector<QCollatorSortKey> texts;
    texts.reserve(n);
    const QCollator& collator = chineseCollator();
    for (int r = 0; r < n; ++r) {
        const QVariant v = sourceValue(r, field);
        Key& k = keys[r];
        switch (ClassifyCell(v, kind)) {
        case CellKind::Empty:
            k.rank = 0;
            break;
        case CellKind::Number:
            k.rank = 1;
            k.number = Decimal::fromVariant(v).value_or(Decimal());
            break;
        case CellKind::Date:
        case CellKind::DateTime: {
            k.rank = 2;
            const QDateTime dt = CellDateTime(v).value_or(QDateTime());
            // Milliseconds on one scale. For example, Julian day 2 at 00:00:01 gives 2*86400000 +
            // 1000 = 172801000.
            k.instant = dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
            break;
        }
        case CellKind::Text:
            k.rank = 3;
            k.text = int(texts.size());
            // Collation keys are built once per text, so each comparison avoids collating the
            // strings again.
            texts.push_back(collator.sortKey(v.toString()));
            break;
        }
    }
    // Equal ranks compare by their own key. Two empty cells compare equal, so stable sorting keeps
    // their source order.
    auto less = [&](int a, int b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.rank != y.rank) {
            return x.rank < y.rank;
        }
        switch (x.rank) {
        case 1:
            return x.number < y.number;
        case 2:
            return x.instant < y.instant;
        case 3:
            return texts[x.text].compare(texts[y.text]) < 0;
        default:
            return false;
        }
    };

    // Persistent indexes (selection, current cell) are noted by source row before reordering.
    // Afterwards they are moved to that row's new display position.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> beforeSources;
    for (const QModelIndex& i : before) {
        beforeSources.append(m_order.value(i.row(), -1));
    }
    // Always from the source's order, so equal values keep it.
    std::iota(m_order.begin(), m_order.end(), 0);
    if (order == Qt::AscendingOrder) {
        std::stable_sort(m_order.begin(), m_order.end(), less);
    } else {
        // Swapping the arguments, instead of reversing the result, keeps ties in source order when
        // descending, and puts empty cells last.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return less(b, a); });
    }
    m_sortColumn = column;
    m_sortOrder = order;
    // The inverse permutation: source row to display row. For example, order [2,0,1] gives rowOf
    // [1,2,0].
    QList<int> rowOf(n);
    for (int r = 0; r < n; ++r) {
        rowOf[m_order[r]] = r;
    }
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        const int s = beforeSources[i];
        // A persistent index whose row had no source row becomes invalid.
        after.append(s < 0 ? QModelIndex() : index(rowOf[s], before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Display row d holds source row m_order[d], which becomes its display row under the identity
// order. For example, with order [2,0,1], an index on display row 0 moves to row 2.
void GridModel::clearSort() {
    if (m_sortColumn < 0) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before) {
        after.append(index(m_order.value(i.row()), i.column()));
    }
    std::iota(m_order.begin(), m_order.end(), 0);
    m_sortColumn = -1;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Only marks the cache stale; the sums are recomputed on the next footerText or columnSum call.
// footerChanged tells views to read again.
void GridModel::invalidateFooter() {
    m_footerValid = false;
    emit footerChanged();
}

// Both caches get one entry per column; columns that are not Sum columns hold a default Decimal.
// Sum footers add every value Decimal can read and skip the rest. Count is the number of rows
// shown.
void GridModel::computeFooter() const {
    if (m_footerValid) {
        return;
    }
    m_footerTexts.clear();
    m_footerSums.clear();
    for (int c = 0; c < m_columns.size(); ++c) {
        const GridColumn& col = m_columns.at(c);
        Decimal sum;
        QString text;
        switch (col.footerKind()) {
        case FooterKind::None:
            break;
        case FooterKind::Text:
            text = col.footerFixedText();
            break;
        case FooterKind::Count:
            text = QString::number(m_order.size());
            break;
        case FooterKind::Sum: {
            const int f = m_columnSource.at(c);
            if (f >= 0) {
                // Runs over source rows 0..n-1; display order does not matter for a sum.
                for (int r = 0; r < m_order.size(); ++r) {
                    if (const std::optional<Decimal> d = Decimal::fromVariant(sourceValue(r, f))) {
                        sum += *d;
                    }
                }
            }
            text = FormatNumber(sum, col.footerFormat());
            break;
        }
        }
        m_footerTexts.append(text);
        m_footerSums.append(sum);
    }
    m_footerValid = true;
}

// An out-of-range column gives an empty string through QList::value.
QString GridModel::footerText(int column) const {
    computeFooter();
    return m_footerTexts.value(column);
}

Decimal GridModel::columnSum(int column) const {
    computeFooter();
    return m_footerSums.value(column);
}

// The sheet keeps a reference to this model.
std::unique_ptr<GridSheet> GridModel::sheet(const QList<int>& widths) const {
    return std::make_unique<ModelSheet>(*this, widths);
}

// Out-of-range indexes give nothing. Display text uses the column's format, and edit text comes
// from editText. Alignment, when the column leaves it open, is right for numbers and left
// otherwise, with vertical centring by default.
QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_order.size() || index.column() >= m_columns.size()) {
        return QVariant();
    }
    const GridColumn& col = m_columns.at(index.column());
    const QVariant v = sourceValue(m_order.at(index.row()), m_columnSource.at(index.column()));
    switch (role) {
    case Qt::DisplayRole:
        return FormatCell(v, col.columnKind(), col.displayFormat());
    case Qt::EditRole:
        return editText(v, col.columnKind());
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = col.alignment();
        if (!(a & Qt::AlignHorizontal_Mask)) {
            a |= ClassifyCell(v, col.columnKind()) == CellKind::Number ? Qt::AlignRight
                                                                       : Qt::AlignLeft;
        }
        if (!(a & Qt::AlignVertical_Mask)) {
            a |= Qt::AlignVCenter;
        }
        return QVariant::fromValue(a);
    }
    case ValueRole:
        return v;
    default:
        return QVariant();
    }
}

// An invalid or non-editable index fails through flags(). Typed text is read according to the kind
// of the cell's current value. When the cell is empty, the column's kind decides; an Auto column
// takes the kind of its first non-empty cell. Empty text stores a null QVariant. Unreadable text
// shows a message and returns false, leaving the cell unchanged.
bool GridModel::setData(const QModelIndex& index, const QVariant& input, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const GridColumn& col = m_columns.at(index.column());
    const int source = m_order.at(index.row());
    const int field = m_columnSource.at(index.column());
    const QVariant old = sourceValue(source, field);
    const QString text = input.toString().trimmed();
    CellKind kind = ClassifyCell(old, col.columnKind());
    if (kind == CellKind::Empty) {
        // A Date column's empty cell takes a date-time, handled by the same branch as a date.
        kind = col.columnKind() == ColumnKind::Number ? CellKind::Number
               : col.columnKind() == ColumnKind::Date ? CellKind::DateTime
                                                      : CellKind::Text;
        // An empty cell of a column of numbers takes numbers.
        if (kind == CellKind::Text && col.columnKind() == ColumnKind::Auto) {
            for (int r = 0; r < m_order.size(); ++r) {
                const CellKind k = ClassifyCell(sourceValue(r, field), ColumnKind::Auto);
                if (k != CellKind::Empty) {
                    kind = k;
                    break;
                }
            }
        }
    }
    QVariant stored;
    if (text.isEmpty()) {
        stored = QVariant();
    } else if (kind == CellKind::Number) {
        const std::optional<Decimal> d = Decimal::parse(text);
        if (!d) {
            ShowMessage(QStringLiteral("“%1”不是有效的数字。").arg(text));
            return false;
        }
        // Keeps integer storage for whole input: an int cell with "12.0" typed stores 12 as a
        // qlonglong.
        if (isIntegerType(old) && *d == d->rounded(0)) {
            stored = d->toPlainText().toLongLong();
        } else if (old.typeId() == QMetaType::Double || !old.isValid() || old.isNull()) {
            stored = d->toDouble();
        } else {
            stored = d->toPlainText(); // text, or a type of the source's own, converts from it
        }
    } else if (kind == CellKind::Date || kind == CellKind::DateTime) {
        const std::optional<QDateTime> dt = CellDateTime(text);
        if (!dt) {
            ShowMessage(QStringLiteral("“%1”不是有效的日期。").arg(text));
            return false;
        }
        // A date held as a string stays a string, storing the text as typed once it is known to
        // parse.
        stored = old.typeId() == QMetaType::QString ? QVariant(text) : QVariant(*dt);
    } else {
        stored = input.toString();
    }
    return m_source->setData(m_source->index(source, field), stored, Qt::EditRole);
}

// Vertical headers and out-of-range sections go to the base class; valid columns give only their
// title.
QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return m_columns.at(section).title();
    }
    return QVariant();
}

// Editable only when all of these hold: the grid is not read-only (it is by default), the column
// has a source field, the column allows editing, and the source cell is editable.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int field = m_columnSource.value(index.column(), -1);
    if (!m_readOnly && field >= 0 && m_columns.at(index.column()).isEditable() &&
        (m_source->flags(m_source->index(m_order.at(index.row()), field)) & Qt::ItemIsEditable)) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}
