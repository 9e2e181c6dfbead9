/*
 * Hands out the current time cut to whole seconds, or the fixed time while one is set.
 */
#include "Clock.h"

namespace Clock {

namespace {
QDateTime fixedTime;
}

QDateTime Now() {
    if (fixedTime.isValid()) {
        return fixedTime;
    }
    QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds: 10:15:07.842 becomes 10:15:07.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

void Fix(const QDateTime& at) {
    fixedTime = at;
}

QString Text(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace Clock
