#include "GammuModem.h"

#include "SystemSettings.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gammu.h>
#include <vector>

namespace {

// Long enough for a network that is slow to accept a part, short enough that a modem that went
// quiet in the middle of a send does not hold the agent for long.
constexpr int kPartAcceptSeconds = 60;

struct SendStatus {
    bool answered = false;
    bool accepted = false;
};

void sendStatusCallback(GSM_StateMachine*, int status, int, void* userData) {
    auto* result = static_cast<SendStatus*>(userData);
    result->answered = true;
    result->accepted = status == 0;
}

// The library's text form: UCS-2, big-endian, two zero bytes at the end. DecodeUTF8 does not
// depend on the process locale, which EncodeUnicode would.
std::vector<unsigned char> libraryText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::vector<unsigned char> out(static_cast<std::size_t>(text.size() + 1) * 2 + 2, 0);
    DecodeUTF8(out.data(), utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return out;
}

// The GSM 03.38 default alphabet holds all of printable ASCII except the backtick, some of it as
// escaped pairs that the library writes; any other character needs UCS-2.
bool needsUnicode(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 0x20 && u < 0x7F && u != u'`') || u == u'\n' || u == u'\r';
        if (!plain) {
            return true;
        }
    }
    return false;
}

} // namespace

GammuModem::GammuModem() {
    m_state = GSM_AllocStateMachine();
}

GammuModem::~GammuModem() {
    Sms_Disconnection();
    GSM_FreeStateMachine(m_state);
}

bool GammuModem::failed(int error) {
    if (error == ERR_NONE) {
        return false;
    }
    m_lastError = QString::fromUtf8(GSM_ErrorString(static_cast<GSM_Error>(error)));
    return true;
}

bool GammuModem::Sms_Connection(int port, int baudRate) {
    return connectDevice(SystemSettings::SerialPortPath(port), baudRate);
}

bool GammuModem::connectDevice(const QString& devicePath, int baudRate) {
    Sms_Disconnection();
    if (baudRate <= 0) {
        m_lastError = QStringLiteral("bad baud rate");
        return false;
    }
    GSM_Config* config = GSM_GetConfig(m_state, 0);
    std::free(config->Device);
    config->Device = strdup(devicePath.toLocal8Bit().constData());
    std::free(config->Connection);
    // "at<rate>": the generic AT driver at that speed.
    config->Connection = strdup(QStringLiteral("at%1").arg(baudRate).toLatin1().constData());
    config->Model[0] = '\0';
    config->SyncTime = FALSE;
    config->LockDevice = FALSE;
    config->StartInfo = FALSE;
    config->UseGlobalDebugFile = FALSE;
    // PARVANE_GAMMU_DEBUG=1: the library's trace of the line on standard error.
    const bool trace = !qEnvironmentVariableIsEmpty("PARVANE_GAMMU_DEBUG");
    std::strcpy(config->DebugLevel, trace ? "textall" : "");
    if (trace) {
        config->DebugFile = strdup("/dev/stderr");
        GSM_SetDebugFileDescriptor(stderr, FALSE, GSM_GetDebug(m_state));
        GSM_SetDebugLevel("textall", GSM_GetDebug(m_state));
    }
    GSM_SetConfigNum(m_state, 1);

    if (failed(GSM_InitConnection(m_state, 1))) {
        return false;
    }
    m_connected = true;
    return true;
}

int GammuModem::Sms_Send(const QString& number, const QString& text) {
    if (!m_connected) {
        m_lastError = QStringLiteral("not connected");
        return 0;
    }
    if (number.isEmpty() || number.size() > GSM_MAX_NUMBER_LENGTH) {
        m_lastError = QStringLiteral("bad number");
        return 0;
    }

    // The service centre, read from the SIM once per connection.
    if (!m_haveServiceCentre) {
        GSM_SMSC smsc{};
        smsc.Location = 1;
        if (failed(GSM_GetSMSC(m_state, &smsc))) {
            return 0;
        }
        CopyUnicodeString(m_serviceCentre, smsc.Number);
        m_haveServiceCentre = true;
    }

    std::vector<unsigned char> body = libraryText(text);
    GSM_MultiPartSMSInfo info;
    GSM_ClearMultiPartSMSInfo(&info);
    info.Class = -1;
    info.EntriesNum = 1;
    info.UnicodeCoding = needsUnicode(text) ? TRUE : FALSE;
    info.Entries[0].ID = SMS_ConcatenatedTextLong;
    info.Entries[0].Buffer = body.data();

    GSM_MultiSMSMessage parts{};
    if (failed(GSM_EncodeMultiPartSMS(GSM_GetDebug(m_state), &info, &parts))) {
        return 0;
    }
    if (parts.Number < 1) {
        m_lastError = QStringLiteral("nothing to send");
        return 0;
    }
    const std::vector<unsigned char> recipient = libraryText(number);
    SendStatus status;
    GSM_SetSendSMSStatusCallback(m_state, sendStatusCallback, &status);
    for (int i = 0; i < parts.Number; ++i) {
        GSM_SMSMessage& part = parts.SMS[i];
        CopyUnicodeString(part.SMSC.Number, m_serviceCentre);
        part.SMSC.Location = 0; // the number above, not the SIM's entry read again
        std::memcpy(part.Number, recipient.data(), std::min(sizeof part.Number, recipient.size()));
        part.PDU = SMS_Submit;
        status = SendStatus{};
        if (failed(GSM_SendSMS(m_state, &part))) {
            GSM_SetSendSMSStatusCallback(m_state, nullptr, nullptr);
            return 0;
        }
        // The library reports the network's answer through the callback while it reads.
        QDeadlineTimer deadline(kPartAcceptSeconds * 1000);
        while (!status.answered && !deadline.hasExpired()) {
            GSM_ReadDevice(m_state, TRUE);
        }
        if (!status.accepted) {
            m_lastError = status.answered ? QStringLiteral("the network refused a part")
                                          : QStringLiteral("no answer to a part");
            GSM_SetSendSMSStatusCallback(m_state, nullptr, nullptr);
            return 0;
        }
    }
    GSM_SetSendSMSStatusCallback(m_state, nullptr, nullptr);
    return 1;
}

void GammuModem::Sms_Disconnection() {
    if (m_connected) {
        GSM_TerminateConnection(m_state);
        m_connected = false;
    }
    m_haveServiceCentre = false;
}
