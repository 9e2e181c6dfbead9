/*
 * Turns one search condition of the card-file page into a WHERE clause and its bound parameter.
 * Fields lists the searchable columns, picked by index. Build matches a column as a
 * case-insensitive substring, or, for the registration date, compares it against a parsed
 * date-time.
 */
#include "CardFileFind.h"

#include "AppError.h"

#include <QDateTime>

namespace CardFileFind {

QDateTime ParseDateTime(const QString& text) {
    // Forms are tried in order and the first valid parse wins: "2024/3/5" fails the dash forms and
    // matches "yyyy/M/d" at midnight.
    static const char* const forms[] = {"yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d",
                                        "yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d",
                                        "yyyyMMdd"};
    for (const char* form : forms) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(form));
        if (t.isValid()) {
            return t;
        }
    }
    return {};
}

const std::array<Field, 10>& Fields() {
    static const std::array<Field, 10> fields = {{
        {"卡号", "CardNo", Comparison::Contains},
        {"姓名", "Pname", Comparison::Contains},
        {"状态", "CardState", Comparison::Contains},
        {"取卡日期", "RegisterDate", Comparison::LaterThan},
        {"取卡店", "RegShopName", Comparison::Contains},
        {"取卡店编号", "CAST(ShopNo AS VARCHAR(20))", Comparison::Contains},
        {"性别", "Psex", Comparison::Contains},
        {"电话", "Tel", Comparison::Contains},
        {"地址", "Paddr", Comparison::Contains},
        {"备注", "Remark", Comparison::Contains},
    }};
    return fields;
}

Where Build(const Condition& condition) {
    if (condition.isEmpty()) {
        return {};
    }
    if (condition.field >= static_cast<int>(Fields().size())) {
        throw AppError(QStringLiteral("No such field of the card file."));
    }
    const Field& field = Fields()[static_cast<size_t>(condition.field)];
    const QString column = QLatin1String(field.expression);
    if (field.comparison == Comparison::LaterThan) {
        // The parsed time goes back to the store as DateTimeText, not as the typed text.
        const QDateTime t = ParseDateTime(condition.value.trimmed());
        if (!t.isValid()) {
            throw AppError(QStringLiteral("'%1' 不是合法的日期时间.").arg(condition.value));
        }
        return {QStringLiteral(" WHERE %1 > :v").arg(column),
                {{QStringLiteral("v"), DateTimeText(t)}}};
    }
    // The value is wrapped in % on both sides, so "13" matches any text containing 13; a % or _
    // typed in the value acts as a LIKE wildcard.
    return {QStringLiteral(" WHERE lower(%1) LIKE lower(:v)").arg(column),
            {{QStringLiteral("v"), QLatin1Char('%') + condition.value + QLatin1Char('%')}}};
}

} // namespace CardFileFind
