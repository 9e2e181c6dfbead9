#pragma once

#include "Money.h"
#include "StoreSql.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

// The goods (Base_table) that the sale sells and the gifts give: their lists, searches, saves,
// deletion and the initials of their names.
namespace Goods {

// --- Lists (statement and parameters for the goods query) ------------------------------------
struct Listing {
    QString sql;
    StoreParams params;
};
// Every goods, newest inputdate first.
Listing All();
// The goods whose category id begins with the category's id (the category and all below it),
// newest first; the root (empty id) lists every goods.
Listing OfCategory(const QString& selfid);
// The goods whose initials, or whose name, contain the typed text anywhere, without regard to
// case; "%" and "_" are taken as they are typed. Oldest first.
Listing WithInitials(const QString& typed);
Listing WithName(const QString& typed);

// --- One goods as the edit dialog holds it ----------------------------------------------------
struct Record {
    std::optional<int> id; // none: a new goods
    QString barcode;
    QString goodsname;
    QString Guige;
    QString unit;
    Money price;
    Money Mprice;
    bool UserMprice = false;
    QString ProKindId; // empty: no category
};

// What the dialog's save refuses, with its message (caption "错误").
enum class Problem {
    None,
    NoBarcode,    // "编号不能为空!"
    BarcodeTaken, // "编号重复!"
};
QString ProblemText(Problem problem);

// Checks the record and, when it passes, inserts or updates it in one unit, with pinyin set to
// the initials of the name; a new goods gets its id. An update that finds no row (another
// workstation deleted the goods) throws StoreError, as any database failure does.
Problem Save(const QSqlDatabase& db, Record& record);

// Deletes one goods by id; false when it was gone already. Throws StoreError.
bool Delete(const QSqlDatabase& db, int id);

// Sets pinyin of every goods (ordered by barcode) to the initials of its name: one unit, one
// prepared update. Returns the number of goods. Throws StoreError; nothing changes then.
int RebuildGoodsPinyin(const QSqlDatabase& db);

} // namespace Goods
