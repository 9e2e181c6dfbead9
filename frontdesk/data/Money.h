#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

// An exact decimal with two places: money in yuan, points, quantities, rates. Held as hundredths
// in a 64-bit integer; every rounding is half away from zero. No binary floating point takes part
// in a comparison, a sum or a text shown to an operator.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(std::int64_t cents) {
        Money m;
        m.m_cents = cents;
        return m;
    }

    // "12", "12.5", "-0.05", " 1.234 " (rounded to 1.23), "1.235" (1.24), "+3". Nothing else:
    // no exponent, no thousands separator, no currency sign.
    static std::optional<Money> parse(const QString& text);

    // A value as a database driver gives it: text or a decimal text (PostgreSQL numeric), an
    // integer, or a binary double (SQLite numeric), which is rounded to hundredths at once.
    // Null or empty gives nothing; so does text that is no number.
    static std::optional<Money> fromVariant(const QVariant& value);

    constexpr std::int64_t cents() const { return m_cents; }
    constexpr bool isZero() const { return m_cents == 0; }

    // "0.00", "-12.50": the form in which amounts travel on the pages and receipts.
    QString toString() const;
    // The value to bind as a statement parameter for a numeric column (its text form: both
    // backends read it exactly).
    QVariant toBindValue() const { return toString(); }

    constexpr Money operator-() const { return fromCents(-m_cents); }
    constexpr Money operator+(Money o) const { return fromCents(m_cents + o.m_cents); }
    constexpr Money operator-(Money o) const { return fromCents(m_cents - o.m_cents); }
    Money& operator+=(Money o) {
        m_cents += o.m_cents;
        return *this;
    }
    Money& operator-=(Money o) {
        m_cents -= o.m_cents;
        return *this;
    }
    // The product rounded to hundredths, half away from zero (quantity x price).
    Money operator*(Money o) const;
    // The quotient rounded to hundredths, half away from zero (amount / points rate); nothing
    // for a divisor of zero.
    std::optional<Money> dividedBy(Money divisor) const;

    constexpr auto operator<=>(const Money&) const = default;

private:
    std::int64_t m_cents = 0;
};

Q_DECLARE_METATYPE(Money)

// Amt of a sale or gift line: quantity x price, null when either is null.
std::optional<Money> Amt(const QVariant& qty, const QVariant& price);

// Registers Money with Qt's meta-type system so that a QVariant holding one converts to its text
// (views, exports) and compares by value (sorting). Called by the data module; safe to repeat.
void RegisterMoneyType();
