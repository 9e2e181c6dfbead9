#pragma once

#include "StoreSql.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// A range of journal dates with both ends included, held as the texts that the statements bind:
// "yyyy-MM-dd HH:mm:ss". Journal rows hold whole seconds, so an end of "... 23:59:59" takes the
// whole last second and leaves out midnight of the next day; an end is never bound as a bare date
// (which would stop at the day's first second).
struct DateRange {
    QString start;
    QString end;

    // One whole day: 00:00:00 to 23:59:59.
    static DateRange Day(const QDate& day);
    // Today by the workstation's clock.
    static DateRange Today();
    // From one picked date and time to another, in whole seconds.
    static DateRange Between(const QDateTime& from, const QDateTime& to);

    // "<column> >= :st AND <column> <= :et" for a fixed column text, and the values it binds.
    static QString Where(const QString& column);
    StoreParams params() const;
};
