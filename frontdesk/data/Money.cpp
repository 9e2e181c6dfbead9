#include "Money.h"

#include <QRegularExpression>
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
    static const QRegularExpression form(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty()) {
        return std::nullopt;
    }
    if (whole.size() > 16) {
        return std::nullopt; // beyond numeric(18,2)
    }
    std::int64_t cents = whole.isEmpty() ? 0 : whole.toLongLong() * 100;
    if (!fraction.isEmpty()) {
        QString f = fraction;
        if (f.size() < 3) {
            f = (f + QStringLiteral("000")).left(3);
        }
        // Three digits decide the rounding; a longer tail only matters when the third is a 5
        // followed by zeros, and half away from zero rounds that up either way.
        const int thousandths = f.left(3).toInt();
        cents += (thousandths + 5) / 10;
    }
    if (m.captured(1) == QLatin1String("-")) {
        cents = -cents;
    }
    return fromCents(cents);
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
