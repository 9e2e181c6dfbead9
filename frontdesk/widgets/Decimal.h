#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

// An exact decimal number for sums and texts shown to the operator: a 128-bit coefficient times a
// power of ten. Values read from the database as binary doubles are taken at 15 significant digits,
// the precision they were written with, so 0.1 + 0.2 is exactly 0.3 here. Beyond 38 digits a sum
// keeps its 37 leading digits, far more than any text shows.
class Decimal {
public:
    Decimal() = default;
    static Decimal fromInteger(qint64 value) { return Decimal(value, 0); }

    // "12.50", "-3", ".5", "1e+20", "1.5E-07"; blanks around the number are allowed. Nothing else.
    static std::optional<Decimal> parse(QStringView text);
    // Integers exactly, doubles at 15 significant digits, text by parse(), and a type of the
    // program's own that converts to decimal text (money). Null, empty, boolean or non-numeric
    // values give nothing.
    static std::optional<Decimal> fromVariant(const QVariant& value);
    static std::optional<Decimal> fromDouble(double value);

    bool isZero() const { return m_coefficient == 0; }
    bool isNegative() const { return m_coefficient < 0; }
    int compare(const Decimal& other) const;

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const { return *this + (-other); }
    Decimal operator*(const Decimal& other) const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    bool operator==(const Decimal& other) const { return compare(other) == 0; }
    bool operator<(const Decimal& other) const { return compare(other) < 0; }

    // Rounded half away from zero to the given number of decimals.
    Decimal rounded(int decimals) const;

    // The general number-to-text form: at most 15 significant digits, no trailing zeros, a decimal
    // point only when needed; scientific ("1.5E-6", "1E20") when the number has more than 15
    // integer digits or is below 0.00001.
    QString toGeneralText() const;
    // Fixed decimals, rounded half away from zero; with thousands separators when asked.
    QString toFixedText(int decimals, bool thousands = false) const;
    // Every digit, no exponent: "1234.5", "-0.001".
    QString toPlainText() const;
    double toDouble() const;

private:
    Decimal(__int128 coefficient, int exponent)
        : m_coefficient(coefficient), m_exponent(exponent) {}
    Decimal normalized() const;

    __int128 m_coefficient = 0;
    int m_exponent = 0; // value = coefficient * 10^exponent
};
