/*
 * Checks a group message, then sends it either through the provider's service or as queue rows,
 * depending on the mode read from the ini. It also keeps the last typed message in a GBK file next
 * to Option.ini, with an ini flag marking it as saved. Refusal must come first, because the send
 * itself does not check the text's encoding or the length of the numbers.
 */
#include "GroupSms.h"

#include "GbkText.h"
#include "OptionIni.h"
#include "SmsSettings.h"
#include "SmsText.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "u_sms.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace GroupSms {

std::optional<QString> Refusal(const QStringList& numbers, bool smsEnabled, const QString& text) {
    if (numbers.isEmpty()) {
        return QStringLiteral("发送列表没有任何电话!");
    }
    if (!smsEnabled) {
        return QStringLiteral("没有设置允许发短信!");
    }
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("发送的短信内容不能为空!");
    }
    // Reached only after the list, the setting and the text have passed, so the operator sees the
    // earliest problem first.
    return UnsendableRefusal(numbers, text);
}

std::optional<QString> UnsendableRefusal(const QStringList& numbers, const QString& text) {
    // Messages travel in GBK: a character it cannot hold would reach the phones as "?".
    if (!SmsText::ToGbk(text)) {
        return QStringLiteral("短信内容含有无法发送的字符(GBK之外的字符)，请修改后再发送!");
    }
    for (const QString& tel : numbers) {
        if (tel.size() > MaxTelLength) {
            return QStringLiteral("电话号码太长(超过%1个字符): %2").arg(MaxTelLength).arg(tel);
        }
    }
    return std::nullopt;
}

bool IsLong(const QString& text) {
    return SmsText::SmsTextLength(text) > SmsText::UnitLength;
}

Outcome SendThroughService(const SmsSending::Workstation& ws, const QStringList& numbers,
                           const QString& text) {
    const auto account = SmsSettings::ReadAccount(ws.ini, ws.cipherKey);
    SmsServiceSetting setting = SmsServiceSetting::Read(ws.ini);
    setting.timeoutMs = ws.timeoutMs;
    u_sms client(setting);
    // A missing account and a failed connect give the same message. The text is sent only after
    // connect returns a positive value.
    if (!account || client.of_connect(account->userName, account->password) <= 0) {
        return {false, QStringLiteral("短信连接失败!")};
    }
    QString providerText;
    // The provider reports how many messages it sent. Zero or less counts as a failure, and the
    // provider's own text is appended to the message.
    const int sent = client.of_sendtext(numbers.join(QLatin1Char(',')), text, providerText);
    if (sent <= 0) {
        return {false, QStringLiteral("短信发送失败!") + providerText};
    }
    return {true, QStringLiteral("成功发送短信,发送数量: %1 条.").arg(sent)};
}

void QueueAll(Tdmm& dmm, const QStringList& numbers, const QString& text, int userNo, int shopNo) {
    StoreTransaction transaction(dmm.cnn);
    // One moment for the whole send, as it is one unit: the server's time is read once.
    const QString queuedAt = dmm.ServerNowText();
    for (const QString& tel : numbers) {
        SmsSending::QueueMessageAt(dmm, text, tel, userNo, shopNo, queuedAt);
    }
    transaction.commit();
}

Outcome Send(const SmsSending::Workstation& ws, const QStringList& numbers, const QString& text) {
    const QString mode = SmsSettings::SendMode(ws.ini);
    // The service is checked before the queue. A mode that is neither gives the same text as a
    // disabled send.
    if (SmsSettings::SendsThroughService(mode)) {
        return SendThroughService(ws, numbers, text);
    }
    if (SmsSettings::SendsThroughQueue(mode)) {
        QueueAll(ws.dmm, numbers, text, ws.userNo, ws.shopNo);
        return {true, QStringLiteral("成功处理,短信已经发送到后台,后台服务程序会发送短信.")};
    }
    return {false, QStringLiteral("没有设置允许发短信!")};
}

namespace {
const QString optionFile = QStringLiteral("Option.ini");
const QString smsSection = QStringLiteral("SMS");
const QString savedKey = QStringLiteral("qftext");
} // namespace

QString SavedTextPath(const OptionIni& ini) {
    return QDir(ini.folder()).filePath(QStringLiteral("smstext.txt"));
}

void SaveText(const OptionIni& ini, const QString& text) {
    const QString path = SavedTextPath(ini);
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits to "a", "b" and an empty line. The empty last line is dropped, giving
    // "a\r\nb\r\n". An empty text produces an empty file.
    if (lines.constLast().isEmpty()) {
        lines.removeLast(); // a last line break ends the last line, it starts none
    }
    QString content;
    for (const QString& line : lines) {
        content += line + QStringLiteral("\r\n");
    }
    QByteArray bytes;
    try {
        // An encoding failure is thrown again as a message that names the file, before anything is
        // opened or written.
        bytes = Gbk::encode(content);
    } catch (const AppError&) {
        throw AppError(QStringLiteral("无法保存 ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(": 内容含有GBK之外的字符."));
    }
    QSaveFile file(path);
    // A short write or a failed commit throws. The old file then stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw AppError(QStringLiteral("无法保存 ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(": ") + file.errorString());
    }
    // The flag is set only after the file has been committed, so LoadText never trusts a file that
    // was never written.
    ini.WriteOptionIni(optionFile, smsSection, savedKey, QStringLiteral("ok"));
}

std::optional<QString> LoadText(const OptionIni& ini) {
    // An unset flag means no text has been saved, even when a file is present.
    if (ini.ReadOptionIni(optionFile, smsSection, savedKey).isEmpty()) {
        return std::nullopt;
    }
    QFile file(SavedTextPath(ini));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QString text = Gbk::decode(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    // The file's lines, each ended by CR LF (or a bare LF or CR), as the lines of an edit box.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text;
}

} // namespace GroupSms
