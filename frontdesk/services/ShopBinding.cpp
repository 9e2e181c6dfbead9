/*
 * Looks up a typed shop number in ShopInfo and records the shop found in section Other of
 * Option.ini. LookUp returns the Shop that Bind then writes, with the number enciphered by
 * DesEncryptHex under the caller's key and the name stored in clear.
 */
#include "ShopBinding.h"

#include "AppError.h"
#include "DesCipher.h"
#include "OptionIni.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ShopBinding {

std::optional<Shop> LookUp(const QSqlDatabase& db, const QString& typedNumber) {
    bool isNumber = false;
    // Blanks around the text are dropped before parsing, so " 12 " finds shop 12, while "12a" or
    // an empty text is no number and finds nothing.
    const int shopNo = typedNumber.trimmed().toInt(&isNumber);
    if (!isNumber) {
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ShopNo, ShopName FROM ShopInfo WHERE ShopNo = ?"));
    q.addBindValue(shopNo);
    if (!q.exec()) {
        throw AppError(q.lastError().text());
    }
    // No row for the number means no shop; only the first row returned is read.
    if (!q.next()) {
        return std::nullopt;
    }
    Shop shop{q.value(0).toInt(), q.value(1).toString()};
    q.finish();
    return shop;
}

bool Bind(const OptionIni& ini, const QString& cipherKey, const Shop& shop) {
    // The number is enciphered as the text of its decimal digits; the name is written as it is.
    const std::optional<QString> number = DesEncryptHex(QString::number(shop.ShopNo), cipherKey);
    if (!number) {
        return false;
    }
    // Both keys or neither: a number without its name would bind the workstation half-way.
    ini.WriteOptionIniValues(
        QStringLiteral("Option.ini"),
        {{QStringLiteral("Other"), QStringLiteral("ShopNo"), *number},
         {QStringLiteral("Other"), QStringLiteral("ShopName"), shop.ShopName}});
    return true;
}

} // namespace ShopBinding
