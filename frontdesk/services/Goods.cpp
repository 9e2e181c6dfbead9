/*
 * Builds the goods queries and writes the goods table (Base_table). The list functions only return
 * a statement with its parameters, for the caller to run. Each list's order ends on id, so goods
 * with the same inputdate still come in a fixed order. Save checks the barcode, then inserts or
 * updates inside one transaction, and sets pinyin to the initials of the name each time.
 * RebuildGoodsPinyin sets pinyin again for every row in one transaction.
 */
#include "Goods.h"

#include "HzSpell.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString newestFirst = QStringLiteral(" ORDER BY inputdate DESC, id DESC");
const QString oldestFirst = QStringLiteral(" ORDER BY inputdate, id");

// Falls back to a fixed text when the driver gives none, so a StoreError never carries an empty
// message.
QString errorText(const QSqlQuery& q) {
    const QString text = q.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

} // namespace

namespace Goods {

Listing All() {
    return {QStringLiteral("SELECT * FROM Base_table") + newestFirst, {}};
}

Listing OfCategory(const QString& selfid) {
    // The id is trimmed, so an id made only of spaces counts as the root and lists every goods.
    const QString id = selfid.trimmed();
    if (id.isEmpty()) {
        return All();
    }
    return {QStringLiteral("SELECT * FROM Base_table WHERE ProKindId LIKE :kind ESCAPE '\\'") +
                newestFirst,
            {{QStringLiteral("kind"), LikeContains(id).mid(1)}}}; // "begins with"
}

Listing WithInitials(const QString& typed) {
    return {QStringLiteral("SELECT * FROM Base_table WHERE lower(pinyin) LIKE lower(:p) "
                           "ESCAPE '\\'") +
                oldestFirst,
            {{QStringLiteral("p"), LikeContains(typed)}}};
}

Listing WithName(const QString& typed) {
    return {QStringLiteral("SELECT * FROM Base_table WHERE lower(goodsname) LIKE lower(:p) "
                           "ESCAPE '\\'") +
                oldestFirst,
            {{QStringLiteral("p"), LikeContains(typed)}}};
}

QString ProblemText(Problem problem) {
    switch (problem) {
    case Problem::NoBarcode:
        return QStringLiteral("编号不能为空!");
    case Problem::BarcodeTaken:
        return QStringLiteral("编号重复!");
    case Problem::None:
        break;
    }
    return QString();
}

Problem Save(const QSqlDatabase& db, Record& record) {
    // The trimmed barcode is written back into the caller's record, so the dialog holds what was
    // checked and stored.
    record.barcode = record.barcode.trimmed();
    if (record.barcode.isEmpty()) {
        return Problem::NoBarcode;
    }
    StoreTransaction unit(db);
    // The duplicate check runs inside the same unit as the write. A new goods binds -1 as its id,
    // so no row with a real id is left out of the count.
    const int others =
        ExecScalar(db,
                   QStringLiteral("SELECT count(*) FROM Base_table WHERE barcode = :barcode "
                                  "AND id <> :id"),
                   {{QStringLiteral("barcode"), record.barcode},
                    {QStringLiteral("id"), record.id.value_or(-1)}})
            .toInt();
    // Returns before any write, and before commit.
    if (others > 0) {
        return Problem::BarcodeTaken;
    }
    const StoreParams values = {
        {QStringLiteral("barcode"), record.barcode},
        {QStringLiteral("goodsname"), record.goodsname},
        {QStringLiteral("Guige"), record.Guige},
        {QStringLiteral("unit"), record.unit},
        {QStringLiteral("price"), record.price.toBindValue()},
        {QStringLiteral("Mprice"), record.Mprice.toBindValue()},
        {QStringLiteral("UserMprice"), record.UserMprice ? 1 : 0},
        {QStringLiteral("ProKindId"), TextParam(record.ProKindId.trimmed())},
        {QStringLiteral("pinyin"), THzSpell::InitialsOf(record.goodsname)},
    };
    if (record.id) {
        StoreParams params = values;
        params.append({QStringLiteral("id"), *record.id});
        const int changed = ExecChange(
            db,
            QStringLiteral("UPDATE Base_table SET barcode = :barcode, goodsname = :goodsname, "
                           "Guige = :Guige, unit = :unit, price = :price, Mprice = :Mprice, "
                           "UserMprice = :UserMprice, ProKindId = :ProKindId, pinyin = :pinyin "
                           "WHERE id = :id"),
            params);
        // Zero rows changed means the id no longer exists, so it throws rather than report a save
        // that did not happen.
        if (changed == 0) {
            throw StoreError(QStringLiteral("该商品已被删除."));
        }
    } else {
        // The id returned by RETURNING is stored in the record, so a second Save of the same
        // record updates that row instead of inserting again.
        record.id = ExecScalar(db,
                               QStringLiteral("INSERT INTO Base_table (barcode, goodsname, Guige, "
                                              "unit, price, Mprice, UserMprice, ProKindId, "
                                              "pinyin) VALUES (:barcode, :goodsname, :Guige, "
                                              ":unit, :price, :Mprice, :UserMprice, :ProKindId, "
                                              ":pinyin) RETURNING id"),
                               values)
                        .toInt();
    }
    unit.commit();
    return Problem::None;
}

bool Delete(const QSqlDatabase& db, int id) {
    // Returns true only when a row was actually deleted.
    return ExecChange(db, QStringLiteral("DELETE FROM Base_table WHERE id = :id"),
                      {{QStringLiteral("id"), id}}) > 0;
}

int RebuildGoodsPinyin(const QSqlDatabase& db) {
    StoreTransaction unit(db);
    // Every row is read and the select is finished before any update runs. The updates therefore
    // never run while the select's cursor is still open on the same connection.
    QList<QPair<int, QString>> goods;
    {
        QSqlQuery rows =
            ExecStatement(db, QStringLiteral("SELECT id, goodsname FROM Base_table ORDER BY "
                                             "barcode, id"));
        while (rows.next()) {
            goods.append({rows.value(0).toInt(), rows.value(1).toString()});
        }
        rows.finish();
    }
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("UPDATE Base_table SET pinyin = ? WHERE id = ?"))) {
        throw StoreError(errorText(update));
    }
    // One prepared statement is bound and run again for each goods. The first failure throws
    // before commit, so no new pinyin is kept.
    for (const auto& [id, name] : goods) {
        update.bindValue(0, THzSpell::InitialsOf(name));
        update.bindValue(1, id);
        if (!update.exec()) {
            throw StoreError(errorText(update));
        }
    }
    update.finish();
    unit.commit();
    // This is the number of goods read, not a count of rows whose pinyin changed.
    return static_cast<int>(goods.size());
}

} // namespace Goods
