#include "PcscCardReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <optional>
#include <winscard.h>
#include <wintypes.h>

namespace {

constexpr quint16 SwOk = 0x9000;
// The reader's volatile key slot that the read loads the key into.
constexpr quint8 KeySlot = 0x00;

// The PC/SC context for one read, released however the read ends.
class Context {
public:
    Context() {
        m_ok = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_handle) ==
               SCARD_S_SUCCESS;
    }
    ~Context() {
        if (m_ok) {
            SCardReleaseContext(m_handle);
        }
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    bool ok() const { return m_ok; }
    SCARDCONTEXT handle() const { return m_handle; }

private:
    SCARDCONTEXT m_handle = 0;
    bool m_ok = false;
};

// A connection to the card in one reader, inside a transaction so that no other program's
// commands come between the key load and the authentication.
class Connection {
public:
    Connection(SCARDCONTEXT context, const QByteArray& reader) {
        DWORD protocol = 0;
        if (SCardConnect(context, reader.constData(), SCARD_SHARE_SHARED,
                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &m_card,
                         &protocol) != SCARD_S_SUCCESS) {
            return;
        }
        m_connected = true;
        m_pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        m_ok = SCardBeginTransaction(m_card) == SCARD_S_SUCCESS;
    }
    ~Connection() {
        if (m_ok) {
            SCardEndTransaction(m_card, SCARD_LEAVE_CARD);
        }
        if (m_connected) {
            // Reset: the sector opened by this read does not stay open for the next program.
            SCardDisconnect(m_card, SCARD_RESET_CARD);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return m_ok; }

    // The response without its status word, and the status word; nothing when the exchange
    // itself failed.
    std::optional<std::pair<QByteArray, quint16>> transmit(const QByteArray& command) {
        unsigned char response[258];
        DWORD length = sizeof response;
        if (SCardTransmit(m_card, m_pci,
                          reinterpret_cast<const unsigned char*>(command.constData()),
                          static_cast<DWORD>(command.size()), nullptr, response,
                          &length) != SCARD_S_SUCCESS ||
            length < 2) {
            return std::nullopt;
        }
        const quint16 sw = static_cast<quint16>(response[length - 2] << 8 | response[length - 1]);
        return std::make_pair(
            QByteArray(reinterpret_cast<const char*>(response), static_cast<int>(length - 2)), sw);
    }

private:
    SCARDHANDLE m_card = 0;
    const SCARD_IO_REQUEST* m_pci = nullptr;
    bool m_connected = false;
    bool m_ok = false;
};

QList<QByteArray> listReaders(SCARDCONTEXT context, const QString& nameFilter) {
    DWORD length = 0;
    if (SCardListReaders(context, nullptr, nullptr, &length) != SCARD_S_SUCCESS || length == 0) {
        return {};
    }
    QByteArray buffer(static_cast<int>(length), '\0');
    if (SCardListReaders(context, nullptr, buffer.data(), &length) != SCARD_S_SUCCESS) {
        return {};
    }
    QList<QByteArray> readers;
    // A multi-string: names ended by NUL, the list by an empty name.
    for (const QByteArray& name : buffer.left(static_cast<int>(length)).split('\0')) {
        if (!name.isEmpty() &&
            (nameFilter.isEmpty() || QString::fromUtf8(name).contains(nameFilter))) {
            readers.append(name);
        }
    }
    return readers;
}

// The first reader that holds a card, waiting up to waitMs for one to be put down; pcscd finds a
// new card only at its next poll of the reader.
std::optional<QByteArray> readerWithCard(SCARDCONTEXT context, const QList<QByteArray>& readers,
                                         int waitMs) {
    QList<SCARD_READERSTATE> states(readers.size());
    for (int i = 0; i < readers.size(); ++i) {
        states[i] = {};
        states[i].szReader = readers[i].constData();
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    QElapsedTimer clock;
    clock.start();
    DWORD timeout = 0; // the first call reports the present state at once
    for (;;) {
        const LONG rc = SCardGetStatusChange(context, timeout, states.data(),
                                             static_cast<DWORD>(states.size()));
        if (rc != SCARD_S_SUCCESS && rc != SCARD_E_TIMEOUT) {
            return std::nullopt;
        }
        for (int i = 0; i < states.size(); ++i) {
            if ((states[i].dwEventState & SCARD_STATE_PRESENT) &&
                !(states[i].dwEventState & SCARD_STATE_MUTE)) {
                return readers[i];
            }
            states[i].dwCurrentState = states[i].dwEventState & ~SCARD_STATE_CHANGED;
        }
        const qint64 left = waitMs - clock.elapsed();
        if (left <= 0) {
            return std::nullopt;
        }
        timeout = static_cast<DWORD>(left);
    }
}

QByteArray bytes(std::initializer_list<quint8> list) {
    QByteArray out;
    for (quint8 b : list) {
        out.append(static_cast<char>(b));
    }
    return out;
}

} // namespace

PcscCardReader::PcscCardReader(QString readerName, int cardWaitMs)
    : m_readerName(std::move(readerName)), m_cardWaitMs(cardWaitMs) {}

quint8 PcscCardReader::piccreadex(quint8 control, Serial& serial, quint8 area, quint8 keyA1B0,
                                  const Key& key, Data* data) {
    Q_UNUSED(control); // a PC/SC reader finds the card by itself
    if (area > 15) {
        return ReadFailed; // a 1K card has sixteen sectors
    }
    Context context;
    if (!context.ok()) {
        return ReadFailed; // no pcscd
    }
    const QList<QByteArray> readers = listReaders(context.handle(), m_readerName);
    if (readers.isEmpty()) {
        return ReadFailed;
    }
    const std::optional<QByteArray> reader =
        readerWithCard(context.handle(), readers, m_cardWaitMs);
    if (!reader) {
        return ReadFailed;
    }
    Connection card(context.handle(), *reader);
    if (!card.ok()) {
        return ReadFailed;
    }

    const auto uid = card.transmit(bytes({0xFF, 0xCA, 0x00, 0x00, 0x00}));
    if (!uid || uid->second != SwOk || uid->first.size() != static_cast<int>(serial.size())) {
        return ReadFailed;
    }
    for (size_t i = 0; i < serial.size(); ++i) {
        serial[i] = static_cast<quint8>(uid->first[static_cast<int>(i)]);
    }

    QByteArray loadKey = bytes({0xFF, 0x82, 0x00, KeySlot, 0x06});
    loadKey.append(reinterpret_cast<const char*>(key.data()), static_cast<int>(key.size()));
    const auto loaded = card.transmit(loadKey);
    if (!loaded) {
        return ReadFailed;
    }
    if (loaded->second != SwOk) {
        return KeyLoadFailed;
    }

    const quint8 firstBlock = static_cast<quint8>(area * 4);
    const quint8 keyType = keyA1B0 == 1 ? 0x60 : 0x61;
    const auto authenticated = card.transmit(
        bytes({0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, firstBlock, keyType, KeySlot}));
    if (!authenticated) {
        return ReadFailed;
    }
    if (authenticated->second != SwOk) {
        return KeyRefused;
    }

    Data blocks{};
    for (quint8 b = 0; b < 3; ++b) {
        const auto read =
            card.transmit(bytes({0xFF, 0xB0, 0x00, static_cast<quint8>(firstBlock + b), 0x10}));
        if (!read || read->second != SwOk || read->first.size() != 16) {
            return ReadFailed;
        }
        std::copy(read->first.cbegin(), read->first.cend(), blocks.begin() + b * 16);
    }
    if (data) {
        *data = blocks;
    }
    return ReadOk;
}

void PcscCardReader::pcdbeep(int milliseconds) {
    Q_UNUSED(milliseconds);
}
