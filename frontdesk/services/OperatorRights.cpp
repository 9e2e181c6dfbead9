/*
 * Converts between the comma-separated rights text in UserInfo.PowerStr and a fixed array of 29
 * flags, and stores that text for an operator.
 */
#include "OperatorRights.h"

#include "StoreSql.h"

#include <QStringList>

namespace OperatorRights {

QString EffectivePowerStr(int userNo, const QString& powerStr) {
    if (userNo == Administrator) {
        // "1" plus 29 copies of ",1" gives 30 items, one more than Count, all granted.
        return QStringLiteral("1") + QStringLiteral(",1").repeated(Count);
    }
    // An empty text splits into one empty item and so gets 28 ",0"; "1,0,1" has 3 items and gets
    // 26. A text already at 29 items or more is returned unchanged.
    const qsizetype items = powerStr.split(QLatin1Char(',')).size();
    QString padded = powerStr;
    for (qsizetype i = items; i < Count; ++i) {
        padded += QStringLiteral(",0");
    }
    return padded;
}

Flags Parse(const QString& powerStr) {
    Flags flags{};
    const QStringList items = powerStr.split(QLatin1Char(','));
    for (int i = 0; i < Count && i < items.size(); ++i) {
        flags[i] = items[i] == QLatin1String("1");
    }
    return flags;
}

QString Join(const Flags& flags) {
    QStringList items;
    for (bool granted : flags) {
        items << (granted ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return items.join(QLatin1Char(','));
}

Flags ShopStaffPreset() {
    Flags flags{};
    // 19 items are granted; the other 10 stay false.
    for (int item : {0, 1, 2, 4, 5, 6, 9, 10, 11, 13, 15, 16, 17, 18, 20, 21, 24, 25, 26}) {
        flags[item] = true;
    }
    return flags;
}

bool Save(const QSqlDatabase& db, int userNo, const Flags& flags) {
    return ExecChange(
               db,
               QStringLiteral("UPDATE UserInfo SET PowerStr = :rights, ModifyState = 'E' "
                              "WHERE UserNo = :userNo"),
               {{QStringLiteral("rights"), Join(flags)}, {QStringLiteral("userNo"), userNo}}) == 1;
}

QString GoneText() {
    return QStringLiteral("权限保存失败,该操作员已不存在!");
}

} // namespace OperatorRights
