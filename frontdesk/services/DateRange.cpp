/*
 * Builds inclusive date ranges as the texts bound to :st and :et, and the WHERE fragment that
 * compares a column with them.
 */
#include "DateRange.h"

#include "Clock.h"

// For 2024-01-05 this gives "2024-01-05 00:00:00" to "2024-01-05 23:59:59".
DateRange DateRange::Day(const QDate& day) {
    return {DateText(day) + QStringLiteral(" 00:00:00"),
            DateText(day) + QStringLiteral(" 23:59:59")};
}

DateRange DateRange::Today() {
    return Day(Clock::Now().date());
}

DateRange DateRange::Between(const QDateTime& from, const QDateTime& to) {
    return {DateTimeText(from), DateTimeText(to)};
}

// The column text is inserted as it is, so it must be a fixed column name and never typed input.
QString DateRange::Where(const QString& column) {
    return QStringLiteral("%1 >= :st AND %1 <= :et").arg(column);
}

StoreParams DateRange::params() const {
    return {{QStringLiteral("st"), start}, {QStringLiteral("et"), end}};
}
