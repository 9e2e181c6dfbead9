/*
 * Plays back the scripted answers one per read, but records each call first, so a read past the
 * end of the script still shows in calls() and leaves the serial untouched.
 */
#include "SimulatedCardReader.h"

quint8 SimulatedCardReader::piccreadex(quint8 control, Serial& serial, quint8 area, quint8 keyA1B0,
                                       const Key& key, Data* data) {
    m_calls.append({control, area, keyA1B0, key});
    if (m_answers.isEmpty()) {
        return ReadFailed;
    }
    const Answer answer = m_answers.takeFirst();
    serial = answer.serial;
    if (answer.status == ReadOk && data) {
        data->fill(0);
    }
    return answer.status;
}
