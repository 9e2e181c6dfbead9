#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// The shops (ShopInfo): branches whose numbers go into bill numbers and journal rows. A shop
// number is a whole number of 1 to 4 digits ("0012" is shop 12).
namespace Shops {

struct Record {
    QString ShopNo; // as typed
    QString ShopName;
    QString OwnerName;
    QString ShopAddr;
    QString Remark;
};

// What the shop dialog's save refuses, in this order, with its message (caption "错误").
enum class Problem {
    None,
    NoName,      // "店名不能为空!"
    NoNumber,    // "登记编号不能为空!"
    BadNumber,   // "登记编号只能是1到4位数字!"
    NumberTaken, // "登记编号重复!" (adding only)
};
QString ProblemText(Problem problem);

// The number of a typed shop number of 1 to 4 digits; nothing for any other text.
std::optional<int> ShopNumber(const QString& typed);

// Adds the shop (GUIDSTR a new GUID, ModifyState "N") after the checks. Throws StoreError.
Problem Add(const QSqlDatabase& db, const Record& record);

// Saves the shop whose number is `shopNo` (the number itself never changes): ModifyState becomes
// "E" unless it is "N". An update that finds no row throws StoreError. Throws StoreError.
Problem Edit(const QSqlDatabase& db, int shopNo, const Record& record);

// Deletes the shop; false when it was gone already. Throws StoreError.
bool Delete(const QSqlDatabase& db, int shopNo);

} // namespace Shops
