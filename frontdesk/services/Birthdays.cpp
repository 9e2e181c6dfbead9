/*
 * Builds the birthday window's four lists and sends today's greetings. Read takes every CardInfo
 * row with a birthday and maps that birthday into the current year through InYear and NextAfter.
 * It then files the member either in today's list or by the days to his next birthday.
 * GreetingRefusal decides whether sending may start; SendGreetings passes each of today's members
 * to the caller's Sender, and FailureReport turns the ones left over into one message.
 */
#include "Birthdays.h"

#include "StoreSql.h"
#include "Tdmm.h"

#include <algorithm>

namespace Birthdays {

// QDate(year, 2, 29) is invalid in a common year, so 28 February stands in: birthday 2000-02-29 in
// 2023 gives 2023-02-28.
QDate InYear(const QDate& birthday, int year) {
    if (birthday.month() == 2 && birthday.day() == 29 && !QDate::isLeapYear(year)) {
        return QDate(year, 2, 28);
    }
    return QDate(year, birthday.month(), birthday.day());
}

QDate NextAfter(const QDate& birthday, const QDate& day) {
    const QDate thisYear = InYear(birthday, day.year());
    // The comparison is strict, so on the birthday itself next year's date is taken: birthday
    // 03-10 on 2024-03-10 gives 2025-03-10.
    return thisYear > day ? thisYear : InYear(birthday, day.year() + 1);
}

Lists Read(Tdmm& dmm, const QDate& today) {
    QSqlQuery q = ExecStatement(
        dmm.cnn, QStringLiteral("SELECT CardNo, Pname, Psex, Birthday, Tel, Paddr FROM CardInfo "
                                "WHERE Birthday IS NOT NULL ORDER BY CardNo"));
    Lists lists;
    while (q.next()) {
        const QString stored = StoreText(q.value(3));
        // Only the first ten characters are parsed, so a stored value with a time part still reads
        // as a date; a value that does not parse skips the member.
        const QDate birthday = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!birthday.isValid()) {
            continue;
        }
        const Member m{q.value(0).toString(), q.value(1).toString(),
                       q.value(2).toString(), birthday.toString(QStringLiteral("yyyy-MM-dd")),
                       q.value(4).toString(), q.value(5).toString()};
        // Today's members are matched against today directly, because NextAfter would push their
        // birthday a year ahead.
        if (InYear(birthday, today.year()) == today) {
            lists.today.append(m);
            continue;
        }
        // Example: today 2024-12-28 and birthday 01-03 give 2025-01-03, which is 6 days away, so
        // the member enters all three lists.
        const qint64 days = today.daysTo(NextAfter(birthday, today));
        // The windows nest, so a member within 7 days is also in the 14-day and 30-day lists.
        if (days <= 7) {
            lists.oneWeek.append(m);
        }
        if (days <= 14) {
            lists.twoWeeks.append(m);
        }
        if (days <= 30) {
            lists.oneMonth.append(m);
        }
    }
    q.finish();
    // The nearest birthdays first; the rows came in card-number order.
    for (QList<Member>* list : {&lists.oneWeek, &lists.twoWeeks, &lists.oneMonth}) {
        // stable_sort keeps card-number order among equal next birthdays; the texts were written
        // as "yyyy-MM-dd" above, so they parse back to valid dates.
        std::stable_sort(list->begin(), list->end(), [&](const Member& a, const Member& b) {
            return NextAfter(QDate::fromString(a.birthday, QStringLiteral("yyyy-MM-dd")), today) <
                   NextAfter(QDate::fromString(b.birthday, QStringLiteral("yyyy-MM-dd")), today);
        });
    }
    return lists;
}

QString Greeting(const QString& pname, const QString& bosday) {
    return QStringLiteral("亲爱的") + pname + QStringLiteral("今天是你生日,祝你生日快乐") + bosday;
}

std::optional<QString> GreetingRefusal(const QString& sendsms, bool todayListShown,
                                       bool nobodyToday, const QString& isBosday) {
    // The first condition that holds is the only reason returned.
    if (sendsms.isEmpty() || sendsms == QLatin1String("0")) {
        return QStringLiteral("无法发送短信,你没有充值或者购买短信.");
    }
    if (!todayListShown) {
        return QStringLiteral("只发今天生日的会员祝福短信.");
    }
    if (nobodyToday) {
        return QStringLiteral("今天没有人生日.");
    }
    if (isBosday.isEmpty() || isBosday == QLatin1String("0")) {
        return QStringLiteral("没有设置允许生日短信提醒功能,请在短信设置里面设置生日是否发送短信.");
    }
    return std::nullopt;
}

QList<Member> SendGreetings(const QList<Member>& today, const QString& bosday, const Sender& send) {
    QList<Member> failed;
    for (const Member& m : today) {
        // The empty-number test comes first, so send is never called for a member without a
        // number.
        if (m.tel.trimmed().isEmpty() || !send(Greeting(m.pname, bosday), m.tel)) {
            failed.append(m);
        }
    }
    return failed;
}

QString FailureReport(const QList<Member>& failed) {
    QStringList lines{QStringLiteral("祝福短信发送失败:")};
    for (const Member& m : failed) {
        lines.append(m.pname + QLatin1Char(' ') +
                     (m.tel.trimmed().isEmpty() ? QStringLiteral("(没有电话号码)") : m.tel));
    }
    // An empty list gives just the heading line.
    return lines.join(QLatin1Char('\n'));
}

} // namespace Birthdays
