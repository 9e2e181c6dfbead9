#pragma once

#include "Money.h"
#include "StoreSql.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// One query of the data module: a statement with named parameters and the rows it gave when it
// was opened. Grids show it directly (it is the table model that the grid views take); pages read
// and write its values by field name, without regard to case (PostgreSQL gives field names in
// lower case). Opening fetches every row and finishes the statement at once, so no open query
// ever holds a read snapshot of the store.
//
// Value forms, the same on both backends:
// - decimal fields (money, points, quantities, rates; named per query) are Money, null stays null;
// - dates and times are their stored text, "yyyy-MM-dd HH:mm:ss" (dates alone "yyyy-MM-dd");
// - calculated fields (Amt) follow the stored ones and are computed from each row;
// - masked fields (passwords) show "*****" in the grid whatever they hold.
// The grid reads DisplayRole (text, "0.00" for decimals), EditRole (the value) and SortRole.
//
// Rows can also be added, changed and removed in memory (the open ticket's lines, the pending gift
// lines): nothing of that reaches the store until the page writes it, and closing discards it.
class StoreQuery : public QAbstractTableModel {
    Q_OBJECT

public:
    using Connection = std::function<QSqlDatabase()>;
    using Calculation = std::function<QVariant(const StoreQuery&, int row)>;

    StoreQuery(const QString& name, Connection connection, QObject* parent = nullptr);

    QString name() const { return objectName(); }

    // The statement ("SQL") with its ":name" parameters. Setting it closes the query and
    // forgets the parameters of the previous statement.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // A parameter of the statement, by name without the colon ("CNo").
    void setParameter(const QString& name, const QVariant& value);
    QVariant parameter(const QString& name) const;
    void clearParameters();

    // Fields whose values are decimals with two places (read as Money).
    void setDecimalFields(const QStringList& fields);
    // A field computed for every row, added after the stored ones.
    void addCalculatedField(const QString& name, Calculation calculation);
    // A field that grids show as "*****", whatever the row holds.
    void setMaskedFields(const QStringList& fields);

    // Runs the statement and keeps its rows (none for a statement that returns no rows). Throws
    // StoreError with the driver's text; the query is then closed. A statement with parameters
    // stays prepared on its connection (ExecStatement), so a look-up run at every customer is
    // prepared once.
    void open();
    // Sets the statement and its parameters, then opens.
    void open(const QString& sql, const StoreParams& params);
    void close();
    bool isOpen() const { return m_open; }
    // For a statement that changes rows: how many it changed.
    int rowsAffected() const { return m_rowsAffected; }

    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    QStringList fieldNames() const;
    // The column of a field, by name without regard to case; -1 when there is none.
    int fieldIndex(const QString& field) const;
    bool hasField(const QString& field) const { return fieldIndex(field) >= 0; }

    // The value of a field in a row (see the value forms above). Throws StoreError for a field
    // that the query does not have; an invalid QVariant for a row out of range.
    QVariant value(int row, const QString& field) const;
    // The first row's value: one-row queries such as the balance.
    QVariant value(const QString& field) const { return value(0, field); }
    bool isNull(int row, const QString& field) const { return value(row, field).isNull(); }
    // Text of a value; null gives the empty text, Money its "0.00" form.
    QString text(int row, const QString& field) const;
    std::optional<Money> money(int row, const QString& field) const;
    std::optional<Money> money(const QString& field) const { return money(0, field); }

    // In-memory edits (see above). A row added to a closed query opens it with the statement's
    // fields (the query must have been opened once, or have its fields from open()).
    int appendRow();
    void setValue(int row, const QString& field, const QVariant& value);
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Fields that a grid may edit in memory (the open ticket's quantity, price and commission),
    // and the check of a typed value: the message when it is refused, empty when it is taken. A
    // refused value leaves the row as it was and is told through editRefused.
    using EditCheck = std::function<QString(const QString& field, const QVariant& value)>;
    void setEditableFields(const QStringList& fields, EditCheck check = {});
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static QString maskedText() { return QStringLiteral("*****"); }

    // The role by which grids sort (a proxy's sortRole): decimals as whole hundredths, so that
    // they sort by value; other fields as their values.
    static constexpr int SortRole = Qt::UserRole + 100;

signals:
    void opened();
    void closed();
    // A typed value that the edit check refused, with its message.
    void editRefused(const QString& message);

private:
    QVariant normalised(const QString& field, const QVariant& raw) const;
    QVariant normalised(bool decimal, const QVariant& raw) const;
    QSqlQuery execute();
    void clearRows();
    int storedFieldCount() const { return static_cast<int>(m_stored.size()); }

    Connection m_connection;
    QString m_sql;
    StoreParams m_params;
    QSet<QString> m_decimal;  // lower-case names
    QSet<QString> m_masked;   // lower-case names
    QSet<QString> m_editable; // lower-case names
    EditCheck m_editCheck;
    QList<QPair<QString, Calculation>> m_calculated;

    bool m_open = false;
    int m_rowsAffected = 0;
    QStringList m_stored;          // stored field names as the driver gives them
    QHash<QString, int> m_index;   // lower-case name -> column
    QList<QList<QVariant>> m_rows; // stored values, normalised
};
