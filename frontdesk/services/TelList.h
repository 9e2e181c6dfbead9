#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The numbers a group message goes to: rows of running number, name and number, in list order,
// shown by a view over this model. Each number's rows are counted in a hash, so that asking
// whether a number is listed costs the same for a list of ten rows as for one of 100,000.
class TelList : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Row {
        int no = 0;
        QString name;
        QString tel;
    };

    explicit TelList(QObject* parent = nullptr);

    // True when a row has exactly this number.
    bool TelListed(const QString& tel) const { return m_telCount.contains(tel); }
    // The running number of the list: the number of the last row added; the row count after
    // every removal.
    int GroupSmsNo() const { return m_groupSmsNo; }
    int count() const { return static_cast<int>(m_rows.size()); }
    const Row& at(int row) const { return m_rows.at(row); }
    // The numbers, in list order.
    QStringList Numbers() const;

    // A member's number: added unchanged when, trimmed, it is not empty and not listed yet.
    bool AddMember(const QString& name, const QString& tel);
    // Many members at once (one model reset): the number of rows added.
    int AddMembers(const QList<QPair<QString, QString>>& members);
    // An imported row: added, even when listed already, unless its number is empty.
    bool AddImported(const QString& name, const QString& tel);

    void RemoveAt(int row);
    void Clear();
    // The filters: delete the rows whose number has fewer characters than given, or contains
    // none of the mobile prefixes anywhere in it; then renumber.
    void RemoveShorterThan(int length);
    void RemoveWithoutMobilePrefix();
    static const QStringList& MobilePrefixes();
    // Gives the rows the running numbers 1, 2, 3 ... in list order.
    void RenumberTelList();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void countChanged(int count);

private:
    void append(const QString& name, const QString& tel);
    template <typename Doomed> void removeWhere(Doomed doomed);
    void afterRemoval();

    QList<Row> m_rows;
    QHash<QString, int> m_telCount;
    int m_groupSmsNo = 0;
};
