/*
 * Validates shop records and stores them in ShopInfo. The check helper applies the same refusals
 * for adding and editing, in the order NoName, NoNumber, BadNumber, and returns the first one
 * found before any database work. Add also refuses a number already present. The texts helper
 * supplies the trimmed text columns that Add and Edit both bind.
 */
#include "Shops.h"

#include "StoreSql.h"
#include "Tdmm.h"

namespace {

Shops::Problem check(const Shops::Record& record) {
    if (record.ShopName.trimmed().isEmpty()) {
        return Shops::Problem::NoName;
    }
    if (record.ShopNo.trimmed().isEmpty()) {
        return Shops::Problem::NoNumber;
    }
    if (!Shops::ShopNumber(record.ShopNo)) {
        return Shops::Problem::BadNumber;
    }
    return Shops::Problem::None;
}

// ShopNo is not among these columns: Add binds the parsed number and Edit binds the number it is
// given.
StoreParams texts(const Shops::Record& record) {
    return {{QStringLiteral("ShopName"), record.ShopName.trimmed()},
            {QStringLiteral("OwnerName"), record.OwnerName.trimmed()},
            {QStringLiteral("ShopAddr"), record.ShopAddr.trimmed()},
            {QStringLiteral("Remark"), record.Remark.trimmed()}};
}

} // namespace

namespace Shops {

QString ProblemText(Problem problem) {
    switch (problem) {
    case Problem::NoName:
        return QStringLiteral("店名不能为空!");
    case Problem::NoNumber:
        return QStringLiteral("登记编号不能为空!");
    case Problem::BadNumber:
        return QStringLiteral("登记编号只能是1到4位数字!");
    case Problem::NumberTaken:
        return QStringLiteral("登记编号重复!");
    case Problem::None:
        break;
    }
    return QString();
}

std::optional<int> ShopNumber(const QString& typed) {
    const QString t = typed.trimmed();
    // The length test comes before the digit test, so "00012" is refused although it would name
    // shop 12, while "0012" passes and toInt gives 12.
    if (t.isEmpty() || t.size() > 4) {
        return std::nullopt;
    }
    for (QChar c : t) {
        // Only ASCII digits count, so a sign, a blank inside the text or a full-width digit makes
        // the text no shop number.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return t.toInt();
}

Problem Add(const QSqlDatabase& db, const Record& record) {
    const Problem problem = check(record);
    if (problem != Problem::None) {
        return problem;
    }
    // The check has already accepted this text, so the optional is sure to hold a value here.
    const int shopNo = *ShopNumber(record.ShopNo);
    // The existence query and the insert both run inside this unit, and commit is reached only
    // after the insert returns; the NumberTaken return leaves without calling commit.
    StoreTransaction unit(db);
    if (!ExecScalar(db, QStringLiteral("SELECT ShopNo FROM ShopInfo WHERE ShopNo = :no"),
                    {{QStringLiteral("no"), shopNo}})
             .isNull()) {
        return Problem::NumberTaken;
    }
    StoreParams params = texts(record);
    params.append({QStringLiteral("ShopNo"), shopNo});
    params.append({QStringLiteral("GUIDSTR"), Tdmm::NewGuidStr()});
    ExecChange(db,
               QStringLiteral("INSERT INTO ShopInfo (ShopNo, ShopName, OwnerName, ShopAddr, "
                              "Remark, GUIDSTR, ModifyState) VALUES (:ShopNo, :ShopName, "
                              ":OwnerName, :ShopAddr, :Remark, :GUIDSTR, 'N')"),
               params);
    unit.commit();
    return Problem::None;
}

Problem Edit(const QSqlDatabase& db, int shopNo, const Record& record) {
    const Problem problem = check(record);
    if (problem != Problem::None) {
        return problem;
    }
    StoreParams params = texts(record);
    params.append({QStringLiteral("ShopNo"), shopNo});
    // A row still marked N stays N; any other ModifyState becomes E. ShopNo itself is never
    // updated.
    const int changed = ExecChange(
        db,
        QStringLiteral("UPDATE ShopInfo SET ShopName = :ShopName, OwnerName = :OwnerName, "
                       "ShopAddr = :ShopAddr, Remark = :Remark, ModifyState = CASE WHEN "
                       "ModifyState = 'N' THEN 'N' ELSE 'E' END WHERE ShopNo = :ShopNo"),
        params);
    // Zero changed rows means no row has this number any more.
    if (changed == 0) {
        throw StoreError(QStringLiteral("该分店档案已被删除."));
    }
    return Problem::None;
}

bool Delete(const QSqlDatabase& db, int shopNo) {
    // Any removed row counts as deleted; zero rows means the shop was already gone.
    return ExecChange(db, QStringLiteral("DELETE FROM ShopInfo WHERE ShopNo = :no"),
                      {{QStringLiteral("no"), shopNo}}) > 0;
}

} // namespace Shops
