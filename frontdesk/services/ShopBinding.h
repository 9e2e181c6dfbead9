#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

class OptionIni;

// The shop this workstation belongs to: section Other of Option.ini, the number in DES-hex.
namespace ShopBinding {

struct Shop {
    int ShopNo = 0;
    QString ShopName;
};

// The shop whose number is the typed text; nothing for a text that is not a whole number or a
// number without a shop. Database errors throw AppError.
std::optional<Shop> LookUp(const QSqlDatabase& db, const QString& typedNumber);

// Writes the binding; false when the number could not be enciphered (nothing is written then).
bool Bind(const OptionIni& ini, const QString& cipherKey, const Shop& shop);

} // namespace ShopBinding
