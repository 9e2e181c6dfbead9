/*
 * Keeps the group-message recipients as a table model. Every add goes through append, which
 * numbers the row and counts its number in m_telCount. Every removal adjusts or rebuilds those
 * counts and then renumbers the rows from 1 through afterRemoval. AddImported admits numbers that
 * are already listed, so m_telCount holds counts rather than flags.
 */
#include "TelList.h"

TelList::TelList(QObject* parent) : QAbstractTableModel(parent) {}

QStringList TelList::Numbers() const {
    QStringList numbers;
    numbers.reserve(m_rows.size());
    for (const Row& r : m_rows) {
        numbers.append(r.tel);
    }
    return numbers;
}

void TelList::append(const QString& name, const QString& tel) {
    // Pre-increment makes the first row of an empty list number 1, and after a removal the
    // numbering continues from the row count.
    m_rows.append(Row{++m_groupSmsNo, name, tel});
    ++m_telCount[tel];
}

bool TelList::AddMember(const QString& name, const QString& tel) {
    // The trimmed form only decides emptiness; the number is stored and looked up as given, so "
    // 138" and "138" are different entries.
    if (tel.trimmed().isEmpty() || TelListed(tel)) {
        return false;
    }
    beginInsertRows({}, count(), count());
    append(name, tel);
    endInsertRows();
    emit countChanged(count());
    return true;
}

int TelList::AddMembers(const QList<QPair<QString, QString>>& members) {
    // One reset covers the whole batch instead of one insert notification per row.
    beginResetModel();
    int added = 0;
    for (const auto& [name, tel] : members) {
        // Because append updates m_telCount at once, a number repeated inside members is added
        // only the first time.
        if (!tel.trimmed().isEmpty() && !TelListed(tel)) {
            append(name, tel);
            ++added;
        }
    }
    endResetModel();
    emit countChanged(count());
    return added;
}

bool TelList::AddImported(const QString& name, const QString& tel) {
    if (tel.isEmpty()) {
        return false;
    }
    beginInsertRows({}, count(), count());
    append(name, tel);
    endInsertRows();
    emit countChanged(count());
    return true;
}

void TelList::RemoveAt(int row) {
    if (row < 0 || row >= count()) {
        return;
    }
    beginRemoveRows({}, row, row);
    const QString tel = m_rows.takeAt(row).tel;
    // Dropping the key only at zero keeps TelListed true while an imported duplicate of the number
    // remains.
    if (--m_telCount[tel] == 0) {
        m_telCount.remove(tel);
    }
    endRemoveRows();
    afterRemoval();
}

void TelList::Clear() {
    beginResetModel();
    m_rows.clear();
    m_telCount.clear();
    endResetModel();
    afterRemoval();
}

template <typename Doomed> void TelList::removeWhere(Doomed doomed) {
    beginResetModel();
    // removeIf may drop several rows with the same number, so the counts are rebuilt from the
    // surviving rows instead of decremented.
    m_rows.removeIf([&](const Row& r) { return doomed(r.tel); });
    m_telCount.clear();
    for (const Row& r : m_rows) {
        ++m_telCount[r.tel];
    }
    endResetModel();
    afterRemoval();
}

void TelList::RemoveShorterThan(int length) {
    removeWhere([length](const QString& tel) { return tel.size() < length; });
}

const QStringList& TelList::MobilePrefixes() {
    static const QStringList prefixes = QStringLiteral("134,135,136,137,138,139,150,151,158,159,"
                                                       "188,130,131,132,156,186,133,153,189")
                                            .split(QLatin1Char(','));
    return prefixes;
}

void TelList::RemoveWithoutMobilePrefix() {
    // A prefix found anywhere in the number keeps it, not only at its start.
    removeWhere([](const QString& tel) {
        for (const QString& p : MobilePrefixes()) {
            if (tel.contains(p)) {
                return false;
            }
        }
        return true;
    });
}

void TelList::afterRemoval() {
    RenumberTelList();
    // With 4 rows left after a removal, the next added row gets number 5.
    m_groupSmsNo = count();
    emit countChanged(count());
}

void TelList::RenumberTelList() {
    for (int i = 0; i < count(); ++i) {
        m_rows[i].no = i + 1;
    }
    if (count() > 0) {
        // Only column 0 carries the running number, so only that column is reported as changed.
        emit dataChanged(index(0, 0), index(count() - 1, 0));
    }
}

int TelList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int TelList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TelList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count()) {
        return {};
    }
    const Row& r = m_rows.at(index.row());
    switch (index.column()) {
    case 0:
        return QString::number(r.no);
    case 1:
        return r.name;
    default:
        return r.tel;
    }
}

QVariant TelList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const titles[] = {"编号", "姓名", "电话号码"};
    return section >= 0 && section < 3 ? QString::fromUtf8(titles[section]) : QVariant();
}
