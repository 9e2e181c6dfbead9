/*
 * Reads a member's card. ReadKey turns the CardKey setting into the key bytes, and Read asks the
 * reader for the card's serial with that key and derives the card number. The failure helpers
 * choose the operator's message and decide whether the two beeps sound first.
 */
#include "CardReading.h"

#include "AppError.h"
#include "CardNumber.h"
#include "SystemSettings.h"

#include <QRegularExpression>
#include <QThread>

namespace CardReading {

CardReader::Key ReadKey() {
    const QString text = SystemSettings::CardKey().trimmed();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (!hex.match(text).hasMatch()) {
        // The key itself is a secret: the message never shows it.
        throw AppError(QStringLiteral("设置 CardKey 必须是12位十六进制数字."));
    }
    // The pattern check guarantees twelve hex digits, so fromHex yields six bytes, which are
    // copied in order into the key.
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    CardReader::Key key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<quint8>(bytes[static_cast<int>(i)]);
    }
    return key;
}

Result Read(CardReader& reader) {
    const CardReader::Key key = ReadKey();
    CardReader::Serial serial{};
    CardReader::Data data{};
    Result result;
    // The serial is turned into a card number only on ReadOk; for any other status cardNo stays
    // empty.
    result.status = reader.piccreadex(Control, serial, Area, KeyA, key, &data);
    if (result.status == CardReader::ReadOk) {
        result.cardNo = CardNumber::FromSerial(serial);
    }
    return result;
}

QString FailureText(quint8 status) {
    switch (status) {
    case CardReader::ReadOk:
        return QString();
    case CardReader::KeyLoadFailed:
        return QStringLiteral("载入IC卡密码错误，非法无效卡.");
    case CardReader::KeyRefused:
        return QStringLiteral("IC卡密码验证错误，非法无效卡.");
    default:
        return QStringLiteral("读卡错误，请检查卡是否放好？");
    }
}

// Key load and key refusal failures are shown without beeps; every other non-OK status beeps.
bool BeepsOnFailure(quint8 status) {
    return status != CardReader::ReadOk && status != CardReader::KeyLoadFailed &&
           status != CardReader::KeyRefused;
}

void FailureBeeps(CardReader& reader) {
    reader.pcdbeep(BeepMs);
    // The pause of the same length keeps the two beeps apart, so they are heard as two.
    QThread::msleep(BeepMs);
    reader.pcdbeep(BeepMs);
}

} // namespace CardReading
