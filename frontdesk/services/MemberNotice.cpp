/*
 * Builds the card-action message only when sending is on and the action's switch reads exactly
 * "1". The sentence joins the member name, the card number, the server time as DateTimeText, the
 * action word and the configured suffix.
 */
#include "MemberNotice.h"

#include "SmsSettings.h"
#include "StoreSql.h"

namespace MemberNotice {

std::optional<QString> Compose(bool smsEnabled, const OptionIni& ini, const QString& switchKey,
                               const QString& suffixKey, const QString& name, const QString& cardNo,
                               const QDateTime& serverTime, const QString& word) {
    // This test short-circuits, so with sending off the switch is not read at all.
    if (!smsEnabled || SmsSettings::Read(ini, switchKey) != QLatin1String("1")) {
        return std::nullopt;
    }
    return name + QStringLiteral("你好!你的会员卡号:") + cardNo + QStringLiteral("，于日期") +
           DateTimeText(serverTime) + QStringLiteral(" 进行了\"") + word +
           QStringLiteral("\"操作") + SmsSettings::Read(ini, suffixKey);
}

} // namespace MemberNotice
