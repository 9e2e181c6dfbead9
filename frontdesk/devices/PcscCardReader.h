#pragma once

#include "CardReader.h"

#include <QString>

// A contactless reader through PC/SC (pcsclite and pcscd): the readers of the PC/SC standard for
// contactless storage cards (ACR122U, OMNIKEY 5x21, SCM SCL3711, Identiv uTrust and the like),
// which take the pseudo-APDUs GET DATA (UID), LOAD KEYS, GENERAL AUTHENTICATE and READ BINARY.
//
// A read waits up to `cardWaitMs` for a card on the first reader (in pcscd's order) whose name
// contains `readerName` (empty: any reader); the serial is the card's UID, which must be exactly
// four bytes (a seven-byte UID is a failed read, never cut). A key the reader does not take is
// KeyLoadFailed, a key the card does not take KeyRefused, anything else ReadFailed.
//
// PC/SC has no standard command for the reader's buzzer: pcdbeep does nothing, and readers that
// beep when they find a card do so on their own.
class PcscCardReader : public CardReader {
public:
    explicit PcscCardReader(QString readerName = QString(), int cardWaitMs = 1000);

    quint8 piccreadex(quint8 control, Serial& serial, quint8 area, quint8 keyA1B0, const Key& key,
                      Data* data) override;
    void pcdbeep(int milliseconds) override;

private:
    QString m_readerName;
    int m_cardWaitMs;
};
