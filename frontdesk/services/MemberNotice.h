#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class OptionIni;

// The automatic message that tells a member what was done to his card (card change, loss,
// return, restore, password reset).
namespace MemberNotice {

// The text to send when sending is enabled and the action's switch (section SMS: "IsGua" for
// card changes and states, "IsZZ" for passwords) reads "1"; nothing otherwise. The text:
// name "你好!你的会员卡号:" card "，于日期" time " 进行了"" word "操作" and the suffix key's text.
std::optional<QString> Compose(bool smsEnabled, const OptionIni& ini, const QString& switchKey,
                               const QString& suffixKey, const QString& name, const QString& cardNo,
                               const QDateTime& serverTime, const QString& word);

} // namespace MemberNotice
