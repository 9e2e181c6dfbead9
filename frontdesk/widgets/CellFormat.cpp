/*
 * Turns grid cell values into display text. ClassifyCell sorts a value into empty, number, date,
 * date-and-time or text, using its QVariant type and the column kind. FormatCell then sends
 * numbers to FormatNumber and dates to FormatDateTime, and gives anything that cannot be read that
 * way back as plain text. Stored dates in text are read only in the fixed forms "yyyy-MM-dd" and
 * "yyyy-MM-dd HH:mm:ss", position by position. SpreadsheetFormat rewrites a display format as a
 * spreadsheet number format.
 */
#include "CellFormat.h"

namespace {

// Only ASCII digits count. Other Unicode digits are refused, which keeps stored dates strictly in
// their fixed form.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads count digits starting at from: "2024" gives 2024, and any non-digit gives -1. It does no
// bounds check, so callers must know the string is long enough.
int digitsAt(QStringView s, qsizetype from, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[from + i];
        if (!isDigit(c)) {
            return -1;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" exactly (a 'T' also separates date and time).
std::optional<QDateTime> parseStoredDate(QStringView s) {
    // Only the two fixed lengths are read. Checking the length first is also what keeps every
    // digitsAt call below within the string.
    if (s.size() != 10 && s.size() != 19) {
        return std::nullopt;
    }
    if (s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-')) {
        return std::nullopt;
    }
    const int y = digitsAt(s, 0, 4);
    const int mo = digitsAt(s, 5, 2);
    const int d = digitsAt(s, 8, 2);
    if (y < 0 || mo < 0 || d < 0) {
        return std::nullopt;
    }
    // QDate's own validity check refuses impossible days such as "2024-02-30".
    const QDate date(y, mo, d);
    if (!date.isValid()) {
        return std::nullopt;
    }
    QTime time(0, 0);
    if (s.size() == 19) {
        if ((s[10] != QLatin1Char(' ') && s[10] != QLatin1Char('T')) || s[13] != QLatin1Char(':') ||
            s[16] != QLatin1Char(':')) {
            return std::nullopt;
        }
        const int h = digitsAt(s, 11, 2);
        const int mi = digitsAt(s, 14, 2);
        const int se = digitsAt(s, 17, 2);
        if (h < 0 || mi < 0 || se < 0) {
            return std::nullopt;
        }
        // QTime refuses values such as hour 24 or minute 60.
        time = QTime(h, mi, se);
        if (!time.isValid()) {
            return std::nullopt;
        }
    }
    // Marked UTC without any conversion, so "2024-12-31 22:00:00" keeps 22:00:00.
    return QDateTime(date, time, Qt::UTC);
}

// Bool and Char are not listed. A bool never counts as a number and ends up as text
// ("True"/"False").
bool isNumericType(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Invalid, null and empty strings are empty. A string of only spaces is not.
bool isEmptyValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        return true;
    }
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

QString plainText(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (v.typeId() == QMetaType::QByteArray) {
        return QString::fromUtf8(v.toByteArray());
    }
    return v.toString();
}

// Drops the quote characters and keeps what lies between them. The other quote kind inside a
// quoted stretch stays literal ('a"b' gives a"b). An unclosed quote keeps the rest of the text.
QString stripQuotes(const QString& s) {
    QString out;
    QChar quote;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else {
                out += c;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Numbers and any other types give no date. Callers fall back to plain text for them.
std::optional<QDateTime> CellDateTime(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            return std::nullopt;
        }
        // Rebuilt from its date and time parts, so the wall-clock reading is kept whatever zone
        // the driver attached.
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid()) {
            return std::nullopt;
        }
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    case QMetaType::QString:
        return parseStoredDate(value.toString());
    default:
        return std::nullopt;
    }
}

// The order of the tests matters. An empty value is Empty under every kind, and a Text column
// stops before any type test. Numeric types are numbers even in a Date column. Under Auto, a
// string that holds a number stays Text: only Number columns parse digits out of text.
CellKind ClassifyCell(const QVariant& value, ColumnKind kind) {
    if (isEmptyValue(value)) {
        return CellKind::Empty;
    }
    const int type = value.typeId();
    if (kind == ColumnKind::Text) {
        return CellKind::Text;
    }
    if (isNumericType(type)) {
        return CellKind::Number;
    }
    if (type == QMetaType::QDate) {
        // A null or invalid QDate counts as empty rather than as a date.
        return value.toDate().isValid() ? CellKind::Date : CellKind::Empty;
    }
    if (type == QMetaType::QDateTime) {
        return value.toDateTime().isValid() ? CellKind::DateTime : CellKind::Empty;
    }
    if (type >= QMetaType::User && value.canConvert<QString>()) {
        // A number type of the program's own (money) that converts to its decimal text.
        return Decimal::parse(value.toString()) ? CellKind::Number : CellKind::Text;
    }
    if (type == QMetaType::QString) {
        const QString s = value.toString();
        if (kind == ColumnKind::Number) {
            return Decimal::parse(s) ? CellKind::Number : CellKind::Text;
        }
        if (kind == ColumnKind::Auto || kind == ColumnKind::Date) {
            if (parseStoredDate(s)) {
                // The 10-character form has no time part. A "2024-12-31" string is a Date and
                // "2024-12-31 08:00:00" is a DateTime.
                return s.size() == 10 ? CellKind::Date : CellKind::DateTime;
            }
        }
    }
    return CellKind::Text;
}

// An example: "0.##" gives fracMin 0 and fracMax 2. A fixed text "1.50" is trimmed to "1.5", and
// "2.00" to "2" with its point dropped. Under "000", the int part "7" is padded to "007".
QString FormatNumber(const Decimal& value, const QString& displayFormat) {
    if (displayFormat.isEmpty()) {
        return value.toGeneralText();
    }
    // Placeholders run from the first '0', '#' or '.' to the last '0' or '#'.
    const QString format = displayFormat.section(QLatin1Char(';'), 0, 0);
    qsizetype first = -1;
    qsizetype last = -1;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0) {
                first = i;
            }
            last = i;
        } else if (c == QLatin1Char('.') && first < 0) {
            first = i;
        }
    }
    if (last < 0) {
        // With no digit placeholder, the format's own text is shown and the value is not.
        return stripQuotes(format);
    }
    const QString prefix = stripQuotes(format.left(first));
    const QString suffix = stripQuotes(format.mid(last + 1));
    const QString body = format.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString intSpec = point < 0 ? body : body.left(point);
    const QString fracSpec = point < 0 ? QString() : body.mid(point + 1);
    // A ',' anywhere in the int spec turns on grouping. minInt counts its '0's, so "#,##0" gives
    // minInt 1.
    const bool thousands = intSpec.contains(QLatin1Char(','));
    const int minInt = int(intSpec.count(QLatin1Char('0')));
    const int fracMin = int(fracSpec.count(QLatin1Char('0')));
    const int fracMax = fracMin + int(fracSpec.count(QLatin1Char('#')));

    QString text = value.toFixedText(fracMax, thousands);
    // The sign is taken off here and put back in front of the prefix later, so a format with
    // literal text shows "-" before that text.
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) {
        text.remove(0, 1);
    }
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString fracPart = text.section(QLatin1Char('.'), 1, 1);
    while (fracPart.size() > fracMin && fracPart.endsWith(QLatin1Char('0'))) {
        fracPart.chop(1);
    }
    // Under ".##", the value 0.5 shows as ".5": with no required int digit, a bare zero int part
    // is dropped.
    if (minInt == 0 && intPart == QLatin1String("0")) {
        intPart.clear();
    } else {
        // Group commas are not counted as digits when deciding how many zeros to pad.
        const int digits = int(intPart.size() - intPart.count(QLatin1Char(',')));
        if (digits < minInt) {
            intPart.prepend(QString(minInt - digits, QLatin1Char('0')));
        }
    }
    QString out = negative ? QStringLiteral("-") : QString();
    out += prefix + intPart;
    if (!fracPart.isEmpty()) {
        out += QLatin1Char('.') + fracPart;
    }
    return out + suffix;
}

QString FormatDateTime(const QDateTime& value, bool withTime, const QString& displayFormat) {
    if (displayFormat.isEmpty()) {
        return value.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                       : QStringLiteral("yyyy-MM-dd"));
    }
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool afterHour = false;
    const qsizetype n = displayFormat.size();
    // Runs are counted without regard to case, so "Mm" is one run of two. A quote copies
    // everything up to the same quote character, and an unclosed quote copies the rest of the
    // format.
    for (qsizetype i = 0; i < n;) {
        const QChar c = displayFormat[i];
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < n && displayFormat[i + run].toLower() == lower) {
            ++run;
        }
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = displayFormat.indexOf(c, i + 1);
            out += displayFormat.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (lower == QLatin1Char('y')) {
            // Three or more y's give the full year padded to four digits. One or two give year %
            // 100 as two digits.
            out += run >= 3 ? QString::number(d.year()).rightJustified(4, QLatin1Char('0'))
                            : two(d.year() % 100);
        } else if (lower == QLatin1Char('m')) {
            // afterHour survives non-letters, so in "hh:mm" the ':' keeps it set and mm gives
            // minutes. Any letter other than h clears it.
            if (afterHour) {
                out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            } else {
                out += run >= 2 ? two(d.month()) : QString::number(d.month());
            }
        } else if (lower == QLatin1Char('d')) {
            out += run >= 2 ? two(d.day()) : QString::number(d.day());
        } else if (lower == QLatin1Char('h')) {
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
        } else if (lower == QLatin1Char('n')) {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lower == QLatin1Char('s')) {
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
        } else if (lower == QLatin1Char('z')) {
            out += run >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'))
                            : QString::number(t.msec());
        } else {
            // Characters that are not tokens, such as '/', ':' or spaces, are copied as they
            // stand.
            out += displayFormat.mid(i, run);
        }
        if (lower == QLatin1Char('h')) {
            afterHour = true;
        } else if (lower.isLetter()) {
            afterHour = false;
        }
        i += run;
    }
    return out;
}

QString FormatCell(const QVariant& value, ColumnKind kind, const QString& displayFormat) {
    switch (ClassifyCell(value, kind)) {
    case CellKind::Empty:
        return QString();
    case CellKind::Number: {
        const std::optional<Decimal> d = Decimal::fromVariant(value);
        // If the value does not convert to a Decimal, its plain text is shown instead.
        return d ? FormatNumber(*d, displayFormat) : plainText(value);
    }
    case CellKind::Date:
    case CellKind::DateTime: {
        const std::optional<QDateTime> dt = CellDateTime(value);
        if (!dt) {
            return plainText(value);
        }
        // The value is classified again to decide whether the time is shown. A QDateTime value
        // therefore shows its time even at midnight.
        const bool withTime = ClassifyCell(value, kind) == CellKind::DateTime;
        return FormatDateTime(*dt, withTime, displayFormat);
    }
    case CellKind::Text:
        break;
    }
    return plainText(value);
}

// Quotes of either kind become double quotes, and quoted text is copied unchanged. Outside quotes,
// n or N becomes m, so "hh:nn 'h'" gives hh:mm "h".
QString SpreadsheetFormat(const QString& displayFormat) {
    QString out;
    QChar quote;
    for (QChar c : displayFormat) {
        if (!quote.isNull()) {
            out += c == quote ? QLatin1Char('"') : c;
            if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            out += QLatin1Char('"');
        } else if (c == QLatin1Char('n') || c == QLatin1Char('N')) {
            out += QLatin1Char('m');
        } else {
            out += c;
        }
    }
    return out;
}
