#include "Money.h"

#include <QStringView>
#include <cmath>
#include <limits>

namespace {

// Rounds numerator / denominator (denominator > 0) half away from zero.
std::int64_t divideRounded(__int128 numerator, __int128 denominator) {
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator;
    if (r < 0) {
        r = -r;
    }
    if (2 * r >= denominator) {
        q += numerator < 0 ? -1 : 1;
    }
    return static_cast<std::int64_t>(q);
}

} // namespace

std::optional<Money> Money::parse(const QString& text) {
    // [+-] digits [. digits], read by hand: stores give one such text for every decimal value.
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    auto isDigit = [&](qsizetype k) {
        return k < t.size() && t[k] >= QLatin1Char('0') && t[k] <= QLatin1Char('9');
    };
    std::int64_t whole = 0;
    int wholeDigits = 0;
    for (; isDigit(i); ++i) {
        if (++wholeDigits > 16) {
            return std::nullopt; // beyond numeric(18,2)
        }
        whole = whole * 10 + (t[i].unicode() - '0');
    }
    int thousandths = 0;
    int fractionDigits = 0;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        for (; isDigit(i); ++i) {
            // Three digits decide the rounding; a longer tail only matters when the third is a
            // 5 followed by zeros, and half away from zero rounds that up either way.
            if (fractionDigits < 3) {
                thousandths = thousandths * 10 + (t[i].unicode() - '0');
            }
            ++fractionDigits;
        }
    }
    if (i != t.size() || (wholeDigits == 0 && fractionDigits == 0)) {
        return std::nullopt;
    }
    for (int k = fractionDigits; k < 3; ++k) {
        thousandths *= 10;
    }
    const std::int64_t cents = whole * 100 + (thousandths + 5) / 10;
    return fromCents(negative ? -cents : cents);
}

std::optional<Money> Money::fromVariant(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return std::nullopt;
    }
    if (value.metaType() == QMetaType::fromType<Money>()) {
        return value.value<Money>();
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return fromCents(value.toLongLong() * 100);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15) {
            return std::nullopt;
        }
        // SQLite's sums of numeric columns arrive as binary doubles such as 59.999999999999
        // or 0.30000000000000004: their nearest hundredth is the exact value.
        return fromCents(static_cast<std::int64_t>(std::llround(d * 100.0)));
    }
    default:
        return parse(value.toString());
    }
}

QString Money::toString() const {
    // Written backwards into one buffer: grids show and sum this text for every row.
    const std::uint64_t a =
        m_cents < 0 ? 0 - static_cast<std::uint64_t>(m_cents) : static_cast<std::uint64_t>(m_cents);
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    *--p = static_cast<char>('0' + a % 10);
    *--p = static_cast<char>('0' + a / 10 % 10);
    *--p = '.';
    std::uint64_t whole = a / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (m_cents < 0) {
        *--p = '-';
    }
    return QString::fromLatin1(p, end - p);
}

Money Money::operator*(Money o) const {
    return fromCents(divideRounded(static_cast<__int128>(m_cents) * o.m_cents, 100));
}

std::optional<Money> Money::dividedBy(Money divisor) const {
    if (divisor.m_cents == 0) {
        return std::nullopt;
    }
    __int128 n = static_cast<__int128>(m_cents) * 100;
    __int128 d = divisor.m_cents;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return fromCents(divideRounded(n, d));
}

std::optional<Money> Amt(const QVariant& qty, const QVariant& price) {
    const std::optional<Money> q = Money::fromVariant(qty);
    const std::optional<Money> p = Money::fromVariant(price);
    if (!q || !p) {
        return std::nullopt;
    }
    return *q * *p;
}

void RegisterMoneyType() {
    static const bool done = [] {
        qRegisterMetaType<Money>();
        QMetaType::registerConverter<Money, QString>(&Money::toString);
        return true;
    }();
    (void)done;
}
