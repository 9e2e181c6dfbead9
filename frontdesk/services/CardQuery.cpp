/*
 * Turns the card query's chosen field and typed value into a SELECT on CardInfo, and looks up a
 * level's name by its Auid. Only the fixed condition texts enter the statement; the value is
 * always bound as :v.
 */
#include "CardQuery.h"

#include "AppError.h"

namespace CardQuery {

const QStringList& FieldNames() {
    static const QStringList names = {QStringLiteral("卡号"), QStringLiteral("姓名"),
                                      QStringLiteral("电话"), QStringLiteral("地址"),
                                      QStringLiteral("备注")};
    return names;
}

Statement Build(int field, const QString& value) {
    // The card number and the phone are keys: matched as they are, so that their indexes serve.
    static const char* const conditions[] = {
        "CardNo = :v",
        "lower(Pname) = lower(:v)",
        "Tel = :v",
        "lower(Paddr) = lower(:v)",
        "lower(Remark) LIKE lower(:v)",
    };
    // The index must be 0 to 4; the size of the name list also bounds the conditions array.
    if (field < 0 || field >= FieldNames().size()) {
        throw AppError(QStringLiteral("No such field of the card query."));
    }
    // Only the remark (index 4) gets % on each side: "vip" is bound as "%vip%", so LIKE finds it
    // anywhere in the text.
    const QString bound = field == 4 ? QLatin1Char('%') + value + QLatin1Char('%') : value;
    return {QStringLiteral("SELECT * FROM CardInfo WHERE %1 ORDER BY CardNo")
                .arg(QLatin1String(conditions[field])),
            {{QStringLiteral("v"), bound}}};
}

QString LevelName(const QSqlDatabase& db, const QVariant& levelId) {
    bool ok = false;
    const int id = levelId.toInt(&ok);
    // A null or non-numeric id gives an empty name without querying the store.
    if (levelId.isNull() || !ok) {
        return QString();
    }
    return StoreText(ExecScalar(db,
                                QStringLiteral("SELECT LevelName FROM ctLevel WHERE Auid = :id"),
                                {{QStringLiteral("id"), id}}));
}

} // namespace CardQuery
