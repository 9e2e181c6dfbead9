/*
 * Plays a GSM modem on a pseudo-terminal. The constructor opens the pty pair and a wake pipe and
 * starts a thread running run(), which waits on the master side and passes what arrives to
 * handleBytes. handleBytes splits the bytes into AT command lines for handleCommand or, after
 * AT+CMGS=n, into a Ctrl-Z-ended PDU for handlePdu, which decodes it with decodeSubmit, accepts or
 * refuses it and records it. The test thread sets refusals and reads the records under m_mutex,
 * while m_pending, m_pduLength, m_echo and m_messageReference are touched only by the simulator's
 * thread. The destructor raises m_stopping and wakes the thread through the pipe before joining
 * it.
 */
#include "ModemSim.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

// GSM 03.38 default alphabet, and the characters of its escape table.
const char16_t kGsmAlphabet[] = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1b"
                                u"ÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                                u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§"
                                u"¿abcdefghijklmnopqrstuvwxyzäöñüà";

// Turns the septet that follows an escape (0x1B) into its escape-table character; any septet the
// table lacks becomes a space.
QChar gsmEscaped(int septet) {
    switch (septet) {
    case 0x0A:
        return QChar(0x0C);
    case 0x14:
        return QLatin1Char('^');
    case 0x28:
        return QLatin1Char('{');
    case 0x29:
        return QLatin1Char('}');
    case 0x2F:
        return QLatin1Char('\\');
    case 0x3C:
        return QLatin1Char('[');
    case 0x3D:
        return QLatin1Char('~');
    case 0x3E:
        return QLatin1Char(']');
    case 0x40:
        return QLatin1Char('|');
    case 0x65:
        return QChar(0x20AC);
    default:
        return QLatin1Char(' ');
    }
}

// Septets `skip` to `count` of packed 7-bit user data.
QString unpackSeptets(const QByteArray& data, int count, int skip) {
    QString out;
    bool escape = false;
    for (int i = skip; i < count; ++i) {
        // Septet i starts at bit i*7 of the packed data. For example, septet 3 starts at bit 21,
        // which is byte 2 with shift 5: three bits come from byte 2 and four from byte 3 shifted
        // up by 3.
        const int bit = i * 7;
        const int byte = bit / 8;
        const int shift = bit % 8;
        // Bytes past the end read as 0, so a septet that runs past the data does not go out of
        // range.
        auto octet = [&data](int k) {
            return k < data.size() ? static_cast<uint8_t>(data.at(k)) : uint8_t(0);
        };
        int value = octet(byte) >> shift;
        // With shift 0 or 1, all seven bits lie in one octet, so the next octet is not needed.
        if (shift > 1) {
            value |= octet(byte + 1) << (8 - shift);
        }
        value &= 0x7F;
        // An escape only changes how the next septet is read. A trailing escape with no septet
        // after it adds nothing.
        if (escape) {
            out += gsmEscaped(value);
            escape = false;
        } else if (value == 0x1B) {
            escape = true;
        } else {
            out += QChar(kGsmAlphabet[value]);
        }
    }
    return out;
}

} // namespace

ModemSim::ModemSim() {
    char name[128] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    m_path = QString::fromLocal8Bit(name);
    // Raw mode on the slave stops the tty driver from echoing or translating \r, so the master
    // sees the agent's bytes exactly as written.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // The pipe is non-blocking so that run's drain loop ends once the pipe is empty. The master
    // side is also non-blocking, so the read loop in run stops when no more input is waiting.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    // The thread is started only after every descriptor is set, because run uses all of them.
    m_thread = std::thread([this] { run(); });
}

ModemSim::~ModemSim() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    // The flag is set before the byte is written. In the other order, the thread could wake, find
    // no stop, and then block forever in a poll that has no time-out.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &c, 1);
    m_thread.join();
    // The descriptors are closed only after the join, because until then the thread may still be
    // polling or reading them.
    for (int fd : {m_master, m_slave, m_wakeRead, m_wakeWrite}) {
        ::close(fd);
    }
}

void ModemSim::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void ModemSim::refuseNumber(const QString& number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedNumbers.insert(number);
}

void ModemSim::allowNumber(const QString& number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedNumbers.remove(number);
}

// Refusals are kept in a list, so the same part number can be refused more than once, one part
// each time.
void ModemSim::refusePart(int part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedParts.append(part);
}

QList<ModemSim::Pdu> ModemSim::pdus() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pdus;
}

QStringList ModemSim::commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

// Refusals and the message reference counter are kept, so later sends are numbered on from where
// they were.
void ModemSim::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pdus.clear();
    m_commands.clear();
}

QList<QPair<QString, QString>> ModemSim::delivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<QPair<QString, QString>> out;
    // One modem sends the parts of a message in order: part 1 starts a message, the next parts
    // of the same reference complete it; anything else leaves it unfinished.
    std::optional<Pdu> current;
    QString text;
    for (const Pdu& p : m_pdus) {
        if (!p.accepted) {
            current.reset();
            continue;
        }
        // A PDU without a concatenation header is a whole message on its own. It also ends any
        // message that was waiting for further parts.
        if (p.reference < 0) {
            out.append({p.number, p.text});
            current.reset();
            continue;
        }
        // Part 1 always starts a new message and drops any message left unfinished.
        if (p.part == 1) {
            current = p;
            text = p.text;
        } else if (current && current->reference == p.reference && current->number == p.number &&
                   p.part == current->part + 1) {
            current->part = p.part;
            text += p.text;
        } else {
            // A part that does not follow the current message is dropped. So if part 2 of 3 was
            // refused, part 3 finds no current message and nothing is delivered.
            current.reset();
            continue;
        }
        // A message declared with one part is delivered here, right after its part 1.
        if (current && current->part == current->parts) {
            out.append({p.number, text});
            current.reset();
        }
    }
    return out;
}

std::optional<ModemSim::Pdu> ModemSim::decodeSubmit(const QByteArray& hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits, and an odd digit count does not encode
    // back to the same string. Comparing the round trip, ignoring case, refuses both.
    if (b.isEmpty() || QByteArray::fromHex(hex).toHex().toUpper() != hex.toUpper()) {
        return std::nullopt;
    }
    auto at = [&b](int i) { return static_cast<uint8_t>(b.at(i)); };
    Pdu pdu;
    pdu.hex = hex;
    // Octet 0 gives the length of the service-centre field, which is skipped. tpduLength counts
    // what follows it, and handlePdu compares that with the n of AT+CMGS.
    int i = 1 + at(0);
    pdu.tpduLength = static_cast<int>(b.size()) - i;
    // The first octet, the message reference, the digit count and the type of number must all be
    // present.
    if (i + 4 > b.size()) {
        return std::nullopt;
    }
    const uint8_t first = at(i++);
    if ((first & 0x03) != 0x01) { // not an SMS-SUBMIT
        return std::nullopt;
    }
    // Bit 0x40 flags a user-data header. Bits 3–4 give the validity-period format, which sets how
    // many octets are skipped further down.
    const bool header = first & 0x40;
    const int validity = (first >> 3) & 0x03;
    ++i; // message reference
    const int digits = at(i++);
    const uint8_t type = at(i++);
    // The number's octets, plus the protocol identifier and the coding octet, must fit in the
    // data.
    if (i + (digits + 1) / 2 + 2 > b.size()) {
        return std::nullopt;
    }
    // A type-of-number field of 0x10 marks an international number, which is stored with a leading
    // "+".
    QString number = (type & 0x70) == 0x10 ? QStringLiteral("+") : QString();
    for (int d = 0; d < digits; ++d) {
        const uint8_t octet = at(i + d / 2);
        // Digits are stored as swapped semi-octets, low nibble first. The filler nibble of an odd
        // digit count is never read, because d stops at digits.
        number += QString::number(d % 2 == 0 ? (octet & 0x0F) : (octet >> 4), 16);
    }
    pdu.number = number;
    i += (digits + 1) / 2;
    ++i; // protocol identifier
    const uint8_t coding = at(i++);
    // No validity period takes 0 octets, the relative form takes 1, and the other two forms take
    // 7.
    i += validity == 2 ? 1 : (validity == 0 ? 0 : 7);
    if (i >= b.size()) {
        return std::nullopt;
    }
    const int userLength = at(i++);
    const QByteArray data = b.mid(i);
    // Coding bits 2–3 set to binary 10 mean UCS-2. Any other value is read as the 7-bit alphabet.
    const bool ucs2 = (coding & 0x0C) == 0x08;

    int headerOctets = 0;
    if (header) {
        if (data.isEmpty()) {
            return std::nullopt;
        }
        // The header length counts the octets after the length octet, so the length octet itself
        // is added here.
        headerOctets = 1 + static_cast<uint8_t>(data.at(0));
        // Each information element is an id, a length and that many octets. Elements other than
        // the two concatenation forms are stepped over.
        for (int h = 1; h + 1 < headerOctets;) {
            const int id = static_cast<uint8_t>(data.at(h));
            const int length = static_cast<uint8_t>(data.at(h + 1));
            const QByteArray element = data.mid(h + 2, length);
            if (id == 0x00 && length == 3) {
                pdu.reference = static_cast<uint8_t>(element.at(0));
                pdu.parts = static_cast<uint8_t>(element.at(1));
                pdu.part = static_cast<uint8_t>(element.at(2));
            } else if (id == 0x08 && length == 4) {
                pdu.reference =
                    static_cast<uint8_t>(element.at(0)) * 256 + static_cast<uint8_t>(element.at(1));
                pdu.parts = static_cast<uint8_t>(element.at(2));
                pdu.part = static_cast<uint8_t>(element.at(3));
            }
            h += 2 + length;
        }
    }
    if (ucs2) {
        // For UCS-2, the user-data length counts octets, header included. The data must be exactly
        // that long, and the text after the header must be whole 16-bit units.
        if (data.size() != userLength || (userLength - headerOctets) % 2 != 0) {
            return std::nullopt;
        }
        for (int c = headerOctets; c + 1 < userLength; c += 2) {
            pdu.text += QChar(static_cast<char16_t>(static_cast<uint8_t>(data.at(c)) * 256 +
                                                    static_cast<uint8_t>(data.at(c + 1))));
        }
    } else {
        // For the 7-bit alphabet, the length counts septets. For example, 160 septets take
        // (1120+7)/8 = 140 octets.
        if (data.size() != (userLength * 7 + 7) / 8) {
            return std::nullopt;
        }
        // Text starts at the first septet boundary after the header. For example, a 6-octet header
        // is 48 bits, so 7 septets are skipped and one fill bit is lost.
        const int skip = (headerOctets * 8 + 6) / 7;
        pdu.text = unpackSeptets(data, userLength, skip);
    }
    return pdu;
}

void ModemSim::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        // The poll has no time-out. It returns when the line has data or when the destructor
        // writes to the wake pipe.
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        ::poll(fds, 2, -1);
        // The pipe is emptied so that it does not stay readable and make every later poll return
        // at once.
        char drain[64];
        while (::read(m_wakeRead, drain, sizeof drain) > 0) {
        }
        QByteArray input;
        char buffer[512];
        // Everything waiting on the master side is gathered first, so one call to handleBytes sees
        // all the bytes of this wake-up.
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                input.append(buffer, n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        if (!input.isEmpty()) {
            handleBytes(input);
        }
    }
}

void ModemSim::reply(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A short write sends the rest again. When the line is full, the loop waits up to 100 ms
        // for room; any other error drops the rest of the reply.
        const ssize_t n = ::write(m_master, bytes.constData() + done,
                                  static_cast<std::size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

void ModemSim::handleBytes(const QByteArray& bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A silent modem discards the bytes without buffering them, so nothing sent while it is
        // silent is answered later.
        if (m_silent) {
            return;
        }
    }
    // m_pending keeps a partial line or PDU until the bytes that complete it arrive.
    m_pending += bytes;
    for (;;) {
        // After a "> " prompt, everything up to Ctrl-Z (0x1A) is the PDU, whatever line breaks it
        // contains.
        if (m_pduLength >= 0) {
            const qsizetype end = m_pending.indexOf('\x1A');
            const qsizetype cancel = m_pending.indexOf('\x1B');
            // An escape (0x1B) that comes before Ctrl-Z cancels the PDU. The modem answers OK and
            // returns to reading commands.
            if (cancel >= 0 && (end < 0 || cancel < end)) {
                m_pending.remove(0, cancel + 1);
                m_pduLength = -1;
                reply("\r\nOK\r\n");
                continue;
            }
            if (end < 0) {
                return;
            }
            const QByteArray hex = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            if (m_echo) {
                reply(hex + "\x1A");
            }
            handlePdu(hex);
            continue;
        }
        // Commands end at \r. Any \n is dropped afterwards, so lines ending in \r\n are read the
        // same way.
        const qsizetype end = m_pending.indexOf('\r');
        if (end < 0) {
            return;
        }
        QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        line.replace('\n', QByteArray());
        line.replace('\x1B', QByteArray()); // escape outside a PDU: nothing to cancel
        if (line.trimmed().isEmpty()) {
            continue;
        }
        // With echo on, the line is repeated before its result, as a modem with echo on does.
        if (m_echo) {
            reply(line + "\r");
        }
        handleCommand(line.trimmed());
    }
}

void ModemSim::handleCommand(const QByteArray& line) {
    // Commands are matched in upper case but recorded as they came.
    const QByteArray command = line.toUpper();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.append(QString::fromLatin1(line));
    }
    const QByteArray ok = "\r\nOK\r\n";
    if (command == "AT" || command == "ATZ" || command == "AT+CMGF=0" || command == "AT+CFUN=1" ||
        command.startsWith("AT+CMEE=") || command == "AT+CMGF=?") {
        reply(command == "AT+CMGF=?" ? QByteArray("\r\n+CMGF: (0)\r\n") + ok : ok);
    } else if (command == "ATE0" || command == "ATE1") {
        m_echo = command == "ATE1";
        reply(ok);
    } else if (command == "AT+CGMI") {
        reply("\r\nParvane test modem\r\n" + ok);
    } else if (command == "AT+CGMM") {
        reply("\r\nPTM-1\r\n" + ok);
    } else if (command == "AT+CGMR") {
        reply("\r\n1.0\r\n" + ok);
    } else if (command == "AT+CSCA?") {
        reply("\r\n+CSCA: \"+8613800100500\",145\r\n" + ok);
    } else if (command.startsWith("AT+CMGS=")) {
        bool isNumber = false;
        // The text after "AT+CMGS=" must be a positive number, or the command gets ERROR and no
        // prompt.
        const int length = command.mid(8).toInt(&isNumber);
        if (!isNumber || length <= 0) {
            reply("\r\nERROR\r\n");
            return;
        }
        // From here on, handleBytes reads PDU bytes instead of command lines.
        m_pduLength = length;
        reply("\r\n> ");
    } else {
        reply("\r\nERROR\r\n");
    }
}

void ModemSim::handlePdu(const QByteArray& hex) {
    const int declared = m_pduLength;
    // The PDU state is cleared before decoding, so whatever the outcome, the next bytes are read
    // as commands.
    m_pduLength = -1;
    std::optional<Pdu> pdu = decodeSubmit(hex);
    // A PDU that cannot be decoded is still recorded, not accepted, with only its hex and declared
    // length.
    if (!pdu) {
        Pdu bad;
        bad.hex = hex;
        bad.declaredLength = declared;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pdus.append(bad);
        reply("\r\n+CMS ERROR: 304\r\n"); // invalid PDU mode parameter
        return;
    }
    pdu->declaredLength = declared;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The checks run in this order: a length mismatch comes first, then a refused number, then
        // a refused part.
        if (pdu->tpduLength != declared) {
            error = 304;
        } else if (m_refusedNumbers.contains(pdu->number)) {
            error = 500;
        } else if (pdu->reference >= 0 && m_refusedParts.contains(pdu->part)) {
            // A part refusal is used up when it fires, and it applies only to PDUs with a
            // concatenation header.
            m_refusedParts.removeOne(pdu->part);
            error = 500;
        }
        pdu->accepted = error == 0;
        m_pdus.append(*pdu);
    }
    if (error != 0) {
        reply(QStringLiteral("\r\n+CMS ERROR: %1\r\n").arg(error).toLatin1());
    } else {
        // Only accepted PDUs advance the reference, which wraps at 256: the first is 1, and the
        // 256th is 0.
        reply(QStringLiteral("\r\n+CMGS: %1\r\n\r\nOK\r\n")
                  .arg(++m_messageReference % 256)
                  .toLatin1());
    }
}
