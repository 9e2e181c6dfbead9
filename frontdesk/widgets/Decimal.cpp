/*
 * Implements exact decimal arithmetic on a signed 128-bit coefficient and a base-ten exponent.
 * Every way in except signed integers goes through parse: doubles as 15-digit text, unsigned
 * integers, strings and converted user types. Arithmetic keeps coefficients below 10^37, rounding
 * half away from zero through roundDiv. The text forms cut the digit string at the exponent with
 * splitDigits. Coefficients are not kept normalized, so equal values may carry different scales;
 * compare and the text forms handle that.
 */
#include "Decimal.h"

#include <QMetaType>
#include <cmath>

namespace {

using Int128 = __int128;

// Coefficients are kept below 10^37, so the sum of two always fits into 128 bits.
constexpr int maxDigits = 37;

Int128 pow10(int n) {
    Int128 r = 1;
    for (int i = 0; i < n; ++i) {
        r *= 10;
    }
    return r;
}

const Int128 coefficientLimit = pow10(maxDigits);

Int128 absolute(Int128 v) {
    return v < 0 ? -v : v;
}

// Counts the decimal digits of the magnitude; zero counts as one digit.
int digitCount(Int128 v) {
    v = absolute(v);
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Divides by 10^k, rounding half away from zero.
Int128 roundDiv(Int128 v, int k) {
    if (k <= 0) {
        return v;
    }
    // Every coefficient kept is below 10^37, so dividing by more than 10^38 always rounds to zero.
    if (k > maxDigits + 1) {
        return 0;
    }
    const Int128 d = pow10(k);
    // C++ division truncates toward zero, so the remainder's magnitude decides the carry: v =
    // -125, k = 1 gives q = -12, r = 5, 2r >= 10, result -13.
    const Int128 q = v / d;
    const Int128 r = absolute(v % d);
    if (r * 2 >= d) {
        return v < 0 ? q - 1 : q + 1;
    }
    return q;
}

QString digitsOf(Int128 v) {
    v = absolute(v);
    if (v == 0) {
        return QStringLiteral("0");
    }
    // 48 bytes hold the at most 39 digits of a 128-bit magnitude; digits are written backwards
    // from the end.
    char buf[48];
    int i = sizeof(buf);
    while (v > 0) {
        buf[--i] = char('0' + int(v % 10));
        v /= 10;
    }
    return QString::fromLatin1(buf + i, int(sizeof(buf)) - i);
}

// Splits D * 10^e into its integer and fraction digits, exactly.
void splitDigits(const QString& digits, int e, QString& intPart, QString& fracPart) {
    if (e >= 0) {
        intPart = digits + QString(e, QLatin1Char('0'));
        fracPart.clear();
        return;
    }
    // Example with digits "125": e = -1 gives p = 2, so "12" and "5"; e = -4 gives p = -1, so "0"
    // and "0125"; e = 2 gives "12500" and no fraction.
    const int p = int(digits.size()) + e;
    if (p > 0) {
        intPart = digits.left(p);
        fracPart = digits.mid(p);
    } else {
        intPart = QStringLiteral("0");
        fracPart = QString(-p, QLatin1Char('0')) + digits;
    }
}

} // namespace

Decimal Decimal::normalized() const {
    // Strips trailing zeros so equal values share one coefficient, e.g. 1500 * 10^-2 becomes 15 *
    // 10^0; zero becomes the default 0 * 10^0.
    if (m_coefficient == 0) {
        return Decimal();
    }
    Int128 c = m_coefficient;
    int e = m_exponent;
    while (c % 10 == 0) {
        c /= 10;
        ++e;
    }
    return Decimal(c, e);
}

std::optional<Decimal> Decimal::parse(QStringView text) {
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    Int128 coefficient = 0;
    int exponent = 0;
    int significant = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (; i < n; ++i) {
        const QChar ch = text[i];
        // A second point rejects the text; a point before any digit, as in ".5", is allowed.
        if (ch == QLatin1Char('.')) {
            if (inFraction) {
                return std::nullopt;
            }
            inFraction = true;
            continue;
        }
        // The first non-digit ends the mantissa; unless an exponent part starts there, the final i
        // != n check rejects the text.
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
            break;
        }
        anyDigit = true;
        const int d = ch.unicode() - '0';
        // Leading zeros add to the coefficient without counting as significant, so "0.000123" ends
        // with coefficient 123 and exponent -6, using three of the 37 digits.
        if (significant < maxDigits) {
            coefficient = coefficient * 10 + d;
            if (coefficient != 0) {
                ++significant;
            }
            if (inFraction) {
                --exponent;
            }
        } else {
            // Digits beyond what we keep: round on the first one dropped, count the rest.
            if (significant == maxDigits) {
                if (d >= 5) {
                    coefficient += 1;
                }
                ++significant;
            }
            // Each dropped integer digit raises the exponent so the magnitude stays right; a
            // dropped fraction digit needs no adjustment.
            if (!inFraction) {
                ++exponent;
            }
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
            expNegative = text[i] == QLatin1Char('-');
            ++i;
        }
        int value = 0;
        bool expDigit = false;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            expDigit = true;
            value = value * 10 + (text[i].unicode() - '0');
            // The cap keeps the int from overflowing while exponent digits accumulate.
            if (value > 100000) {
                return std::nullopt;
            }
        }
        if (!expDigit) {
            return std::nullopt;
        }
        exponent += expNegative ? -value : value;
    }
    if (i != n) {
        return std::nullopt;
    }
    if (coefficient >= coefficientLimit) { // a rounding carry reached the 38th digit
        // Example: 37 nines rounded up reach 10^37, which becomes 10^36 with the exponent one
        // higher.
        coefficient = roundDiv(coefficient, 1);
        ++exponent;
    }
    return Decimal(negative ? -coefficient : coefficient, exponent);
}

std::optional<Decimal> Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The 15-significant-digit 'g' text drops binary noise: 0.1 + 0.2 as a double prints as "0.3".
    return parse(QString::number(value, 'g', 15));
}

std::optional<Decimal> Decimal::fromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Signed integers are exact through fromInteger; unsigned ones go through text because
        // values above the qint64 range would wrap.
        return fromInteger(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return parse(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::QString:
        return parse(value.toString());
    case QMetaType::QByteArray:
        return parse(QString::fromLatin1(value.toByteArray()));
    default:
        // A number type of the program's own (money) that converts to its decimal text.
        // One look-up of the converter: footers read a value this way for every row.
        if (value.typeId() >= QMetaType::User) {
            QString text;
            if (QMetaType::convert(value.metaType(), value.constData(),
                                   QMetaType::fromType<QString>(), &text)) {
                return parse(text);
            }
        }
        return std::nullopt;
    }
}

int Decimal::compare(const Decimal& other) const {
    // Signs decide first; two zeros compare equal whatever their exponents.
    const int sa = m_coefficient < 0 ? -1 : (m_coefficient > 0 ? 1 : 0);
    const int sb = other.m_coefficient < 0 ? -1 : (other.m_coefficient > 0 ? 1 : 0);
    if (sa != sb || sa == 0) {
        return sa < sb ? -1 : (sa > sb ? 1 : 0);
    }
    // Same sign, both non-zero: compare magnitudes by the place of the leading digit first.
    const int ma = digitCount(m_coefficient) + m_exponent;
    const int mb = digitCount(other.m_coefficient) + other.m_exponent;
    int magnitude = 0;
    if (ma != mb) {
        magnitude = ma < mb ? -1 : 1;
    } else {
        // Same leading place, e.g. 15 * 10^-1 against 150 * 10^-2: the coarser coefficient is
        // scaled to the finer exponent, giving 150 against 150, equal.
        Int128 a = absolute(m_coefficient);
        Int128 b = absolute(other.m_coefficient);
        if (m_exponent > other.m_exponent) {
            a *= pow10(m_exponent - other.m_exponent);
        } else if (other.m_exponent > m_exponent) {
            b *= pow10(other.m_exponent - m_exponent);
        }
        magnitude = a < b ? -1 : (a > b ? 1 : 0);
    }
    return sa > 0 ? magnitude : -magnitude;
}

Decimal Decimal::operator-() const {
    return Decimal(-m_coefficient, m_exponent);
}

Decimal Decimal::operator+(const Decimal& other) const {
    if (other.m_coefficient == 0) {
        return *this;
    }
    if (m_coefficient == 0) {
        return other;
    }
    // Footers add values of one scale row by row: no rescaling, no digit count.
    if (m_exponent == other.m_exponent) {
        const Int128 sum = m_coefficient + other.m_coefficient;
        if (absolute(sum) < coefficientLimit) {
            return Decimal(sum, m_exponent);
        }
    }
    // Otherwise the operand with the larger exponent is scaled down to the smaller exponent.
    const Decimal& hi = m_exponent >= other.m_exponent ? *this : other;
    const Decimal& lo = m_exponent >= other.m_exponent ? other : *this;
    int shift = hi.m_exponent - lo.m_exponent;
    // Room to scale the coarser operand up; what does not fit is rounded off the finer one.
    const int room = maxDigits - digitCount(hi.m_coefficient);
    Int128 loCoefficient = lo.m_coefficient;
    int exponent = lo.m_exponent;
    // Example: hi = 1 * 10^40, lo = 1 * 10^0: shift 40 and room 36, so lo rounds off 4 places to 0
    // at exponent 4, and hi is scaled by 10^36.
    if (shift > room) {
        loCoefficient = roundDiv(loCoefficient, shift - room);
        exponent += shift - room;
        shift = room;
    }
    Int128 sum = hi.m_coefficient * pow10(shift) + loCoefficient;
    // Two coefficients below 10^37 can still sum to 10^37 or more; one rounded digit less brings
    // the sum back under the limit.
    if (absolute(sum) >= coefficientLimit) {
        sum = roundDiv(sum, 1);
        ++exponent;
    }
    return Decimal(sum, exponent);
}

Decimal Decimal::operator*(const Decimal& other) const {
    Int128 a = m_coefficient;
    Int128 b = other.m_coefficient;
    if (a == 0 || b == 0) {
        return Decimal();
    }
    int exponent = m_exponent + other.m_exponent;
    // Keep the product below 10^37: shorten the longer factor, rounding.
    int da = digitCount(a);
    int db = digitCount(b);
    // Digit counts are recomputed after each rounding, since 999 may round to 100. Example: 20 and
    // 19 digits shorten to 19 and 19, then to 18 and 19, whose product stays below 10^37.
    while (da + db > maxDigits) {
        if (da >= db) {
            a = roundDiv(a, 1);
            da = digitCount(a);
        } else {
            b = roundDiv(b, 1);
            db = digitCount(b);
        }
        ++exponent;
    }
    return Decimal(a * b, exponent);
}

Decimal Decimal::rounded(int decimals) const {
    // Values with that many decimals or fewer come back unchanged and unpadded. Otherwise k digits
    // are dropped: 12345 * 10^-3 at 2 decimals gives k = 1 and 1235 * 10^-2.
    if (-m_exponent <= decimals) {
        return *this;
    }
    const int k = -m_exponent - decimals;
    return Decimal(roundDiv(m_coefficient, k), -decimals);
}

QString Decimal::toGeneralText() const {
    Decimal d = normalized();
    if (d.m_coefficient == 0) {
        return QStringLiteral("0");
    }
    constexpr int precision = 15;
    Int128 c = absolute(d.m_coefficient);
    int e = d.m_exponent;
    const int n = digitCount(c);
    // Above 15 significant digits the coefficient is rounded to 15, and trailing zeros the
    // rounding made are stripped again.
    if (n > precision) {
        c = roundDiv(c, n - precision);
        e += n - precision;
        while (c % 10 == 0) {
            c /= 10;
            ++e;
        }
    }
    const QString digits = digitsOf(c);
    const int leading = int(digits.size()) - 1 + e; // power of ten of the leading digit
    QString out = d.m_coefficient < 0 ? QStringLiteral("-") : QString();
    // Example: 1.5E-6 is digits "15" with e = -7, so leading = -6 < -5 and the form is scientific;
    // 0.00001 has leading -5 and stays plain.
    if (leading >= precision || leading < -5) {
        out += digits.left(1);
        if (digits.size() > 1) {
            out += QLatin1Char('.') + digits.mid(1);
        }
        out += QLatin1Char('E') + QString::number(leading);
        return out;
    }
    QString intPart;
    QString fracPart;
    splitDigits(digits, e, intPart, fracPart);
    out += intPart;
    if (!fracPart.isEmpty()) {
        out += QLatin1Char('.') + fracPart;
    }
    return out;
}

QString Decimal::toFixedText(int decimals, bool thousands) const {
    decimals = qMax(0, decimals);
    const Decimal r = rounded(decimals);
    QString intPart;
    QString fracPart;
    splitDigits(digitsOf(r.m_coefficient), r.m_exponent, intPart, fracPart);
    // A zero coefficient with a positive exponent splits to "000"; this loop reduces it to "0".
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0'))) {
        intPart.remove(0, 1);
    }
    // rounded does not pad, so the fraction is padded or cut here to exactly decimals places: 2.5
    // at 2 decimals gives "50".
    fracPart = fracPart.leftJustified(decimals, QLatin1Char('0'), true);
    if (thousands) {
        // Inserting from the right keeps the earlier positions valid: 1234567 gets commas at 4,
        // then 1, giving 1,234,567.
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) {
            intPart.insert(i, QLatin1Char(','));
        }
    }
    // The sign is taken after rounding, so a value that rounds to zero prints without a minus.
    QString out = r.m_coefficient < 0 ? QStringLiteral("-") : QString();
    out += intPart;
    if (decimals > 0) {
        out += QLatin1Char('.') + fracPart;
    }
    return out;
}

QString Decimal::toPlainText() const {
    const Decimal d = normalized();
    QString intPart;
    QString fracPart;
    splitDigits(digitsOf(d.m_coefficient), d.m_exponent, intPart, fracPart);
    QString out = d.m_coefficient < 0 ? QStringLiteral("-") : QString();
    out += intPart;
    if (!fracPart.isEmpty()) {
        out += QLatin1Char('.') + fracPart;
    }
    return out;
}

double Decimal::toDouble() const {
    const QString text = (m_coefficient < 0 ? QStringLiteral("-") : QString()) +
                         digitsOf(m_coefficient) + QLatin1Char('e') + QString::number(m_exponent);
    return text.toDouble();
}
