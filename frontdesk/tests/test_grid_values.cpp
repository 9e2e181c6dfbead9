// Exact numbers and the texts the grids show: the footer's general form, display formats,
// and how a value is classified for sorting and export.
#include "CellFormat.h"
#include "Decimal.h"

#include <QDate>
#include <QTest>

// Checks, without widgets, the number type the grid uses for sums, the display formats and cell
// classification. Most checks are data-driven, one QTest row per case.
class TestGridValues : public QObject {
    Q_OBJECT

private slots:
    void generalText_data();
    void generalText();
    void sumsAreExact();
    void parseRejectsWhatIsNotANumber_data();
    void parseRejectsWhatIsNotANumber();
    void displayFormat_data();
    void displayFormat();
    void dateFormat_data();
    void dateFormat();
    void classify_data();
    void classify();
    void postgresTimestampsKeepTheirWallClock();
    void spreadsheetFormat();
};

// General text keeps up to 15 significant digits, drops trailing zeros and a negative zero's sign,
// and switches to exponent form beyond that range.
void TestGridValues::generalText_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << QVariant(400) << "400";
    // As a double, 0.1 + 0.2 is 0.30000000000000004; rounding to 15 significant digits leaves 0.3.
    QTest::newRow("double without noise") << QVariant(0.1 + 0.2) << "0.3";
    QTest::newRow("trailing zeros go") << QVariant(QStringLiteral("12.50")) << "12.5";
    QTest::newRow("negative") << QVariant(-100.25) << "-100.25";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    QTest::newRow("negative zero") << QVariant(-0.0) << "0";
    QTest::newRow("fifteen digits")
        << QVariant(QStringLiteral("123456789012345")) << "123456789012345";
    QTest::newRow("rounded to fifteen digits")
        << QVariant(QStringLiteral("1234567890.123456789")) << "1234567890.12346";
    QTest::newRow("sixteen integer digits")
        << QVariant(QStringLiteral("1234567890123456")) << "1.23456789012346E15";
    QTest::newRow("huge") << QVariant(1e20) << "1E20";
    QTest::newRow("small but fixed") << QVariant(QStringLiteral("0.00001")) << "0.00001";
    QTest::newRow("too small for fixed") << QVariant(1.5e-6) << "1.5E-6";
    // Rounding at the 15th digit carries through every 9, giving 10.
    QTest::newRow("rounding carries") << QVariant(QStringLiteral("9.9999999999999999")) << "10";
    // This integer also has sixteen digits, so it takes the same exponent form.
    QTest::newRow("long long") << QVariant(qlonglong(9007199254740993LL)) << "9.00719925474099E15";
}

void TestGridValues::generalText() {
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // fromVariant returns an empty optional for anything that is not a number; every value here
    // must convert.
    const std::optional<Decimal> d = Decimal::fromVariant(value);
    QVERIFY(d);
    QCOMPARE(d->toGeneralText(), text);
}

// Adding 0.01 a hundred thousand times must give exactly 1000.
void TestGridValues::sumsAreExact() {
    // A float would drift here; the footer must not.
    Decimal sum;
    for (int i = 0; i < 100000; ++i) {
        sum += *Decimal::fromDouble(0.01);
    }
    QCOMPARE(sum.toGeneralText(), QStringLiteral("1000"));

    // This sum is zero only if fromDouble yields the decimals 0.1 and 0.2 rather than their binary
    // approximations.
    Decimal mixed = *Decimal::fromDouble(0.1) + *Decimal::fromDouble(0.2) - *Decimal::parse(u"0.3");
    QVERIFY(mixed.isZero());

    // Far apart magnitudes keep the leading digits.
    const Decimal big = *Decimal::parse(u"1e30") + *Decimal::parse(u"0.000001");
    QCOMPARE(big.toGeneralText(), QStringLiteral("1E30"));
    QVERIFY(big.compare(*Decimal::parse(u"1e30")) >= 0);

    // 3 × 19.99 = 59.97 exactly.
    const Decimal product = *Decimal::parse(u"3") * *Decimal::fromDouble(19.99);
    QCOMPARE(product.toPlainText(), QStringLiteral("59.97"));
    QCOMPARE(Decimal::parse(u"2.675")->toFixedText(2), QStringLiteral("2.68"));
    // The double nearest 2.675 lies just below it, so getting 2.68 again shows that fromDouble
    // works from the decimal form. Halves round away from zero, and −0.004 rounds to 0.00 without
    // a sign.
    QCOMPARE(Decimal::fromDouble(2.675)->toFixedText(2), QStringLiteral("2.68"));
    QCOMPARE(Decimal::parse(u"-2.675")->toFixedText(2), QStringLiteral("-2.68"));
    QCOMPARE(Decimal::parse(u"-0.004")->toFixedText(2), QStringLiteral("0.00"));
    QCOMPARE(Decimal::parse(u"1234567.891")->toFixedText(2, true), QStringLiteral("1,234,567.89"));

    // compare is numeric: 10 > 9, −10 < −9, and 1.50 equals 1.5.
    QVERIFY(Decimal::parse(u"10")->compare(*Decimal::parse(u"9")) > 0);
    QVERIFY(Decimal::parse(u"-10")->compare(*Decimal::parse(u"-9")) < 0);
    QVERIFY(Decimal::parse(u"1.50")->compare(*Decimal::parse(u"1.5")) == 0);
    QVERIFY(Decimal::parse(u"0.5")->compare(*Decimal::parse(u"-7")) > 0);
}

// Each value must make fromVariant fail: null, empty text, text that is not wholly a number, a
// boolean, NaN or a date.
void TestGridValues::parseRejectsWhatIsNotANumber_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("empty text") << QVariant(QString());
    QTest::newRow("letters") << QVariant(QStringLiteral("abc"));
    QTest::newRow("two points") << QVariant(QStringLiteral("1.2.3"));
    QTest::newRow("trailing junk") << QVariant(QStringLiteral("12元"));
    QTest::newRow("bare exponent") << QVariant(QStringLiteral("1e"));
    QTest::newRow("boolean") << QVariant(true);
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("date") << QVariant(QDate(2024, 1, 5));
}

void TestGridValues::parseRejectsWhatIsNotANumber() {
    QFETCH(QVariant, value);
    QVERIFY(!Decimal::fromVariant(value));
}

// Format rules: 0 is a required digit, # an optional one and a comma groups thousands. Other
// characters or quoted text print literally, and an empty format gives the general text. Halves
// round away from zero, so 0.125 becomes 0.13 and 2.5 with "0" becomes 3.
void TestGridValues::displayFormat_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("money") << "12.5"
                           << "0.00"
                           << "12.50";
    QTest::newRow("money rounds half away") << "0.125"
                                            << "0.00"
                                            << "0.13";
    QTest::newRow("negative money") << "-0.125"
                                    << "0.00"
                                    << "-0.13";
    QTest::newRow("thousands") << "1234567.5"
                               << "#,##0.00"
                               << "1,234,567.50";
    QTest::newRow("optional decimals") << "3.10"
                                       << "0.##"
                                       << "3.1";
    QTest::newRow("optional decimals, integer") << "3"
                                                << "0.##"
                                                << "3";
    QTest::newRow("whole number") << "2.5"
                                  << "0"
                                  << "3";
    QTest::newRow("literal suffix") << "8"
                                    << "0.00元"
                                    << "8.00元";
    QTest::newRow("quoted prefix") << "8"
                                   << "\"¥\"0.00"
                                   << "¥8.00";
    QTest::newRow("general") << "8.10"
                             << ""
                             << "8.1";
}

void TestGridValues::displayFormat() {
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(*Decimal::parse(value), format), text);
    // The same pattern applied through FormatCell to the value as a double must give identical
    // text.
    QCOMPARE(FormatCell(QVariant(value.toDouble()), ColumnKind::Auto, format), text);
}

// With an empty format, stored text is shown as is, a date-time as yyyy-mm-dd hh:mm:ss and a date
// as its date alone. "nn" means minutes, and "mm" after an hour also means minutes. Single letters
// drop the zero padding, and quoted text is literal.
void TestGridValues::dateFormat_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    const QDateTime dt(QDate(2024, 3, 7), QTime(9, 5, 4));
    QTest::newRow("stored text") << QVariant(QStringLiteral("2024-03-07 09:05:04")) << ""
                                 << "2024-03-07 09:05:04";
    QTest::newRow("date time value") << QVariant(dt) << ""
                                     << "2024-03-07 09:05:04";
    QTest::newRow("date value") << QVariant(QDate(2024, 3, 7)) << ""
                                << "2024-03-07";
    QTest::newRow("nn for minutes") << QVariant(dt) << "yyyy-mm-dd hh:nn:ss"
                                    << "2024-03-07 09:05:04";
    QTest::newRow("minutes after hour") << QVariant(dt) << "hh:mm"
                                        << "09:05";
    QTest::newRow("short forms") << QVariant(dt) << "yy/m/d h:n"
                                 << "24/3/7 9:5";
    QTest::newRow("quoted literal") << QVariant(dt) << "yyyy\"年\"m\"月\"d\"日\""
                                    << "2024年3月7日";
}

void TestGridValues::dateFormat() {
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(FormatCell(value, ColumnKind::Auto, format), text);
}

// Auto columns classify by the value: digits stored as text stay Text, and a date string counts
// only if the date is valid. A Number column parses text as a number, and a Text column keeps
// every value as Text.
void TestGridValues::classify_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expected");
    const int autoKind = int(ColumnKind::Auto);
    QTest::newRow("null") << QVariant() << autoKind << int(CellKind::Empty);
    QTest::newRow("empty text") << QVariant(QString()) << autoKind << int(CellKind::Empty);
    QTest::newRow("double") << QVariant(1.5) << autoKind << int(CellKind::Number);
    QTest::newRow("digits as text stay text")
        << QVariant(QStringLiteral("1522")) << autoKind << int(CellKind::Text);
    QTest::newRow("digits in a number column")
        << QVariant(QStringLiteral("15.22")) << int(ColumnKind::Number) << int(CellKind::Number);
    QTest::newRow("stored date time")
        << QVariant(QStringLiteral("2024-01-05 10:00:00")) << autoKind << int(CellKind::DateTime);
    QTest::newRow("stored date") << QVariant(QStringLiteral("2024-01-05")) << autoKind
                                 << int(CellKind::Date);
    QTest::newRow("impossible date is text")
        << QVariant(QStringLiteral("2024-02-30")) << autoKind << int(CellKind::Text);
    QTest::newRow("date in a text column")
        << QVariant(QStringLiteral("2024-01-05")) << int(ColumnKind::Text) << int(CellKind::Text);
    QTest::newRow("number in a text column")
        << QVariant(7) << int(ColumnKind::Text) << int(CellKind::Text);
}

void TestGridValues::classify() {
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(int, expected);
    // The kind travels through the test data as an int and is cast back to ColumnKind here.
    QCOMPARE(int(ClassifyCell(value, ColumnKind(kind))), expected);
}

void TestGridValues::postgresTimestampsKeepTheirWallClock() {
    // The PostgreSQL driver marks timestamps without zone as UTC; shown as stored, never shifted.
    const QDateTime utc(QDate(2024, 6, 1), QTime(23, 30, 0), Qt::UTC);
    // A UTC value keeps 23:30 and is not converted to local time.
    QCOMPARE(FormatCell(utc, ColumnKind::Auto, QString()), QStringLiteral("2024-06-01 23:30:00"));
    const QDateTime local(QDate(2024, 6, 1), QTime(23, 30, 0), Qt::LocalTime);
    QCOMPARE(CellDateTime(local)->time(), QTime(23, 30, 0));
}

// nn becomes the spreadsheet's mm for minutes, and a single-quoted literal becomes double-quoted,
// while a plain numeric pattern passes through unchanged.
void TestGridValues::spreadsheetFormat() {
    QCOMPARE(SpreadsheetFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss")),
             QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    QCOMPARE(SpreadsheetFormat(QStringLiteral("0.00")), QStringLiteral("0.00"));
    QCOMPARE(SpreadsheetFormat(QStringLiteral("0.00'元'")), QStringLiteral("0.00\"元\""));
}

QTEST_GUILESS_MAIN(TestGridValues)
#include "test_grid_values.moc"
