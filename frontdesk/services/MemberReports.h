#pragma once

#include "DateRange.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

class Tdmm;

// The member-sales and member-points reports: the data module's aqyMemberSale (the sale lines
// of deductions whose card has a member row) and aqyMemberJifen (the points journal of members,
// type 3 rows negative), opened over a range and narrowed to the members of one name.
namespace MemberReports {

// Reopens the report over the range; nullopt lists every member, a name only the members of
// exactly that name (the empty name: the members without one). Throws StoreError.
void OpenSales(Tdmm& dmm, const DateRange& range, const std::optional<QString>& memberName);
void OpenPoints(Tdmm& dmm, const DateRange& range, const std::optional<QString>& memberName);

// The member name of a card number as typed (blanks around it ignored): nullopt when no member
// row has that number, the empty text for a member without a name. Throws StoreError.
std::optional<QString> MemberNameOfCard(const QSqlDatabase& db, const QString& typedCardNo);

} // namespace MemberReports
