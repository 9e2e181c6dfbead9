#pragma once

#include <QtGlobal>
#include <array>

// The contactless card reader at the counter, as the front desk calls it: one read of a card's
// serial number with a key, and the reader's beep. Backends: PcscCardReader (any PC/SC
// contactless reader) and SimulatedCardReader (tests).
class CardReader {
public:
    // What piccreadex returns.
    enum Status : quint8 {
        ReadOk = 0,
        KeyLoadFailed = 11, // the key could not be loaded into the reader
        KeyRefused = 12,    // the card refused the key
        ReadFailed = 1,     // any other failure: no reader, no card, a broken exchange
    };

    using Serial = std::array<quint8, 4>;
    using Key = std::array<quint8, 6>;
    using Data = std::array<quint8, 48>;

    virtual ~CardReader() = default;

    // Reads the serial number of the card on the reader and the three data blocks of sector
    // `area`, after authenticating that sector with `key` (keyA1B0: 1 key A, 0 key B).
    // `control` is the reader library's control word (0x17: find the card, read it, halt it).
    // `serial` is written whenever the card gave one; `data` (may be null) only on success.
    // Never waits for long: without a reader or a card it returns ReadFailed.
    virtual quint8 piccreadex(quint8 control, Serial& serial, quint8 area, quint8 keyA1B0,
                              const Key& key, Data* data) = 0;

    // Sounds the reader's beep for that many milliseconds.
    virtual void pcdbeep(int milliseconds) = 0;
};
