#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Tdmm;

// The members whose birthday is today or near, by the workstation's date.
namespace Birthdays {

// A member of a list: the columns the birthday window shows.
struct Member {
    QString cardNo;
    QString pname;
    QString psex;
    QString birthday; // "yyyy-MM-dd"
    QString tel;
    QString paddr;
};

// The four lists: today, and the next birthdays after today within 7, 14 and 30 days. Each
// member's next birthday counts (this year's, or next year's once it has passed), so the lists
// run over the year end; a birthday on 29 February falls on 28 February in common years.
// Today's members are in the first list only. Today's list is ordered by card number, the
// others by the next birthday, then card number.
struct Lists {
    QList<Member> today;
    QList<Member> oneWeek;
    QList<Member> twoWeeks;
    QList<Member> oneMonth;
};

// The birthday of a year: 29 February is 28 February in a common year.
QDate InYear(const QDate& birthday, int year);
// The first birthday after the given day (never that day itself).
QDate NextAfter(const QDate& birthday, const QDate& day);

// Reads the members with a birthday. Throws StoreError.
Lists Read(Tdmm& dmm, const QDate& today);

// The greeting of a member.
QString Greeting(const QString& pname, const QString& bosday);

// Why the greeting cannot go now, in the order an operator meets the reasons: no sending mode
// (Sendsms empty or "0"), another list than today's, nobody's birthday today, greetings not
// enabled (IsBosday empty or "0"). Nothing when it may go.
std::optional<QString> GreetingRefusal(const QString& sendsms, bool todayListShown,
                                       bool nobodyToday, const QString& isBosday);

// Hands a message on to a number; true when it was sent or queued.
using Sender = std::function<bool(const QString& text, const QString& tel)>;

// Hands each of today's members his greeting, in list order, and returns the members whose
// greeting was not handed on. A member without a number is one of them; nothing is sent for him.
QList<Member> SendGreetings(const QList<Member>& today, const QString& bosday, const Sender& send);

// The error text that lists the failed greetings: one line per member, name and number.
QString FailureReport(const QList<Member>& failed);

} // namespace Birthdays
