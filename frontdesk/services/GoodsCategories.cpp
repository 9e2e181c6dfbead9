/*
 * Chooses and stores the ids of goods categories. The next child id is the greatest numeric id in
 * use under the parent, plus one. Ids in use are taken from the category rows and from the id
 * prefixes that goods still carry. AddCategory locks, chooses and inserts inside one transaction,
 * then reads the row back. Rename and delete each change a single row by selfid.
 */
#include "GoodsCategories.h"

#include "StoreSql.h"

namespace {

// The number of an id made of digits only; nothing for any other text.
std::optional<qint64> numberOf(const QString& id) {
    // At most 18 digits, so toLongLong always fits in a qint64. Ids with any other character are
    // ignored by the caller.
    if (id.isEmpty() || id.size() > 18) {
        return std::nullopt;
    }
    for (QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return id.toLongLong();
}

} // namespace

namespace GoodsCategories {

std::optional<QString> NextCategoryId(const QSqlDatabase& db, const QString& parentId) {
    const QString parent = parentId.trimmed();
    // Each level adds three digits. Parent "101" gives length 6, and a goods id "101002005" then
    // counts as "101002".
    const int length = static_cast<int>(parent.size()) + 3;
    std::optional<qint64> greatest;
    // Keeps only the greatest number seen, across both queries.
    auto consider = [&](const QString& id) {
        const std::optional<qint64> n = numberOf(id.trimmed());
        if (n && (!greatest || *n > *greatest)) {
            greatest = n;
        }
    };
    QSqlQuery children =
        ExecStatement(db, QStringLiteral("SELECT selfid FROM Prokind WHERE parentid = :parent"),
                      {{QStringLiteral("parent"), TextParam(parent)}});
    while (children.next()) {
        consider(StoreText(children.value(0)));
    }
    children.finish();
    // Goods whose category lies under the parent, by their first digits at the new level.
    QSqlQuery goods = ExecStatement(
        db,
        QStringLiteral("SELECT DISTINCT substr(ProKindId, 1, :length) FROM Base_table "
                       "WHERE length(ProKindId) >= :length AND substr(ProKindId, 1, :plength) = "
                       ":parent"),
        {{QStringLiteral("length"), length},
         {QStringLiteral("plength"), length - 3},
         {QStringLiteral("parent"), TextParam(parent)}});
    while (goods.next()) {
        consider(StoreText(goods.value(0)));
    }
    goods.finish();

    if (!greatest) {
        // "101" is the first id under the root; the first child of "101" is "101001".
        return parent.isEmpty() ? QStringLiteral("101") : parent + QStringLiteral("001");
    }
    // With a greatest id of "101004", next is "101005".
    const QString next = QString::number(*greatest + 1);
    // Past 999 the id would leave the parent's range (or grow a digit under the root).
    if (next.size() != length || !next.startsWith(parent) || next.endsWith(QLatin1String("000"))) {
        return std::nullopt;
    }
    return next;
}

void LockCategories(const QSqlDatabase& db) {
    // Only PostgreSQL takes an explicit lock here. The lock lasts until the caller's transaction
    // ends.
    if (IsPostgres(db)) {
        ExecStatement(db, QStringLiteral("LOCK TABLE Prokind IN SHARE ROW EXCLUSIVE MODE"));
    }
}

Added AddCategory(const QSqlDatabase& db, const QString& parentId, const QString& name) {
    StoreTransaction unit(db);
    // The lock is taken before the id is read, so a second workstation waits and then sees the
    // first one's insert.
    LockCategories(db);
    const std::optional<QString> id = NextCategoryId(db, parentId);
    if (!id) {
        // usedUp with an empty node. The unit is left without commit, and nothing was written.
        return {true, {}};
    }
    ExecChange(db,
               QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) "
                              "VALUES (:selfid, :parentid, :name)"),
               {{QStringLiteral("selfid"), *id},
                {QStringLiteral("parentid"), TextParam(parentId.trimmed())},
                {QStringLiteral("name"), name}});
    Added added;
    // The row is read back inside the same unit, so node holds the stored values. If the row is
    // not found, node stays default.
    QSqlQuery row = ExecStatement(
        db, QStringLiteral("SELECT selfid, parentid, Nameinfo FROM Prokind WHERE selfid = :id"),
        {{QStringLiteral("id"), *id}});
    if (row.next()) {
        added.node.selfid = StoreText(row.value(0));
        added.node.parentid = StoreText(row.value(1));
        added.node.Nameinfo = StoreText(row.value(2));
    }
    row.finish();
    unit.commit();
    return added;
}

bool RenameCategory(const QSqlDatabase& db, const QString& selfid, const QString& name) {
    // Returns true only when a row was updated, so a category deleted elsewhere gives false.
    return ExecChange(db, QStringLiteral("UPDATE Prokind SET Nameinfo = :name WHERE selfid = :id"),
                      {{QStringLiteral("name"), name}, {QStringLiteral("id"), selfid}}) > 0;
}

bool DeleteCategory(const QSqlDatabase& db, const QString& selfid) {
    return ExecChange(db, QStringLiteral("DELETE FROM Prokind WHERE selfid = :id"),
                      {{QStringLiteral("id"), selfid}}) > 0;
}

} // namespace GoodsCategories
