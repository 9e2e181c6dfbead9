#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <thread>

// A GSM modem played on a pseudo-terminal: the agent opens the slave side by its path, the
// simulator answers AT commands in PDU mode on the master side from a thread of its own. It
// keeps its own slave descriptor open, so the line stays up while the agent has it closed.
class ModemSim {
public:
    // One SMS-SUBMIT as it came in on the line.
    struct Pdu {
        QString number; // "+" first for an international number
        QString text;
        int reference = -1; // of a concatenated message's header; -1 without one
        int parts = 1;
        int part = 1;
        int declaredLength = 0; // the n of AT+CMGS=n
        int tpduLength = 0;     // the octets after the service-centre field
        bool accepted = false;
        QByteArray hex;
    };

    ModemSim();
    ~ModemSim();
    ModemSim(const ModemSim&) = delete;
    ModemSim& operator=(const ModemSim&) = delete;

    QString path() const { return m_path; }

    // A silent modem reads its line and answers nothing.
    void setSilent(bool silent);
    // Every message to this number is refused with +CMS ERROR.
    void refuseNumber(const QString& number);
    void allowNumber(const QString& number);
    // The next part with this part number of a concatenated message is refused.
    void refusePart(int part);

    QList<Pdu> pdus() const;
    QStringList commands() const;
    // The whole texts delivered, number then text, parts joined in order; a message of which a
    // part was refused is not delivered.
    QList<QPair<QString, QString>> delivered() const;
    void clear();

    // Decodes an SMS-SUBMIT PDU (hex, service-centre field first); nothing when it is malformed.
    static std::optional<Pdu> decodeSubmit(const QByteArray& hex);

private:
    void run();
    void handleBytes(const QByteArray& bytes);
    void handleCommand(const QByteArray& line);
    void handlePdu(const QByteArray& hex);
    void reply(const QByteArray& bytes);

    QString m_path;
    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    bool m_stopping = false;
    bool m_silent = false;
    bool m_echo = true;
    QSet<QString> m_refusedNumbers;
    QList<int> m_refusedParts;
    QByteArray m_pending;
    int m_pduLength = -1; // waiting for a PDU of this declared length after "> "
    int m_messageReference = 0;
    QList<Pdu> m_pdus;
    QStringList m_commands;
};
