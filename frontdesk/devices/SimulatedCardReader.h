#pragma once

#include "CardReader.h"

#include <QList>

// A reader for tests: each read takes the next scripted answer (status and serial; ReadFailed
// when none is left, as with no card) and records how it was called, and the beeps.
class SimulatedCardReader : public CardReader {
public:
    struct Answer {
        quint8 status = ReadOk;
        Serial serial{};
    };
    struct Call {
        quint8 control = 0;
        quint8 area = 0;
        quint8 keyA1B0 = 0;
        Key key{};
    };

    void queue(quint8 status, Serial serial = {}) { m_answers.append({status, serial}); }

    const QList<Call>& calls() const { return m_calls; }
    const QList<int>& beeps() const { return m_beeps; }
    void clear() {
        m_calls.clear();
        m_beeps.clear();
    }

    quint8 piccreadex(quint8 control, Serial& serial, quint8 area, quint8 keyA1B0, const Key& key,
                      Data* data) override;
    void pcdbeep(int milliseconds) override { m_beeps.append(milliseconds); }

private:
    QList<Answer> m_answers;
    QList<Call> m_calls;
    QList<int> m_beeps;
};
