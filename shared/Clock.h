#pragma once

#include <QDateTime>

// The workstation's clock, in whole seconds. Tests fix it; everything else reads it here.
namespace Clock {

QDateTime Now();

// Fixes the clock at a time (an invalid time restores the real clock).
void Fix(const QDateTime& at);

// The text form of dates and times in the store and in the log: "yyyy-MM-dd HH:mm:ss".
QString Text(const QDateTime& at);

} // namespace Clock
