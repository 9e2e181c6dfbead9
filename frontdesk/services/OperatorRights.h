#pragma once

#include <QSqlDatabase>
#include <QString>
#include <array>

// The 29 rights of an operator, from the rights text stored with him: comma-separated items,
// item 0 first; only an item that is exactly "1" grants its right.
namespace OperatorRights {

constexpr int Count = 29;
constexpr int Administrator = 1001;

using Flags = std::array<bool, Count>;

// The rights text as it stands after sign-in: the administrator's becomes thirty "1" items,
// anyone else's is padded with ",0" to 29 items.
QString EffectivePowerStr(int userNo, const QString& powerStr);

// The flags of items 0 to 28 of a rights text (missing items grant nothing; items past the
// 29th are ignored).
Flags Parse(const QString& powerStr);

// The preset for a shop's staff: every right but levels, card file, data maintenance, shops,
// operators, commissions, points by hand, points rate and the two kinds of messages.
Flags ShopStaffPreset();

// Stores the rights of an operator and marks the row edited ("E"); false when no operator has
// that number any more (deleted meanwhile at another workstation). Throws StoreError.
bool Save(const QSqlDatabase& db, int userNo, const Flags& flags);

// The message when the operator shown is gone (caption "错误").
QString GoneText();

// "1," or "0," for each flag, without the last comma: the 57-character stored form.
QString Join(const Flags& flags);

} // namespace OperatorRights
