/*
 * Checks the value types the store code depends on: Money parsing and conversion from driver
 * values, the amount product and division, Money's QVariant text, the password hash and the GUID
 * text. Money holds exact hundredths; text, doubles and products are rounded half away from zero
 * to two places, and input that is not a plain decimal number yields an empty optional instead of
 * a value. initTestCase registers Money with the meta-type system once, so QVariant can carry it
 * and convert it to text.
 */
#include "Money.h"
#include "PasswordHash.h"
#include "Tdmm.h"

#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>

class TestStoreValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterMoneyType(); }
    void parseRoundsHalfAwayFromZero_data();
    void parseRoundsHalfAwayFromZero();
    void parseRefusesWhatIsNoNumber_data();
    void parseRefusesWhatIsNoNumber();
    void driverValuesBecomeExactHundredths_data();
    void driverValuesBecomeExactHundredths();
    void amtIsQuantityTimesPrice_data();
    void amtIsQuantityTimesPrice();
    void divisionForThePointsRate();
    void variantShowsItsText();
    void passwordHashVerifiesOnlyTheExactText();
    void storedValuesThatAreNoHashNeverMatch_data();
    void storedValuesThatAreNoHashNeverMatch();
    void newGuidStrIsUpperCaseInBraces();
};

// Accepted forms include surrounding blanks, a leading plus and a point with digits on one side
// only; 1.235 rounds up to 1.24 and -1.235 to -1.24, while 2.0049999 stays at 2.00 because the
// value lies below the half.
void TestStoreValues::parseRoundsHalfAwayFromZero_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << "12"
                           << "12.00";
    QTest::newRow("one place") << "12.5"
                               << "12.50";
    QTest::newRow("blanks") << " 7.25 "
                            << "7.25";
    QTest::newRow("plus") << "+3"
                          << "3.00";
    QTest::newRow("leading point") << ".5"
                                   << "0.50";
    QTest::newRow("trailing point") << "5."
                                    << "5.00";
    QTest::newRow("down") << "1.234"
                          << "1.23";
    QTest::newRow("half up") << "1.235"
                             << "1.24";
    QTest::newRow("half, negative") << "-1.235"
                                    << "-1.24";
    QTest::newRow("carry into units") << "0.995"
                                      << "1.00";
    QTest::newRow("long tail below half") << "2.0049999"
                                          << "2.00";
    QTest::newRow("small negative") << "-0.05"
                                    << "-0.05";
    // -0.001 rounds to zero and is shown without a minus sign.
    QTest::newRow("zero") << "-0.001"
                          << "0.00";
    // Sixteen digits before the point are accepted; the "too large" refusal shows seventeen are
    // not.
    QTest::newRow("large") << "9999999999999999.99"
                           << "9999999999999999.99";
}

void TestStoreValues::parseRoundsHalfAwayFromZero() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // parse returns an empty optional for refused text, which QVERIFY catches before the value is
    // dereferenced.
    std::optional<Money> m = Money::parse(text);
    QVERIFY(m);
    QCOMPARE(m->toString(), shown);
}

// Refused forms include exponents, grouping commas, currency signs and a second point.
void TestStoreValues::parseRefusesWhatIsNoNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("point") << ".";
    QTest::newRow("letters") << "abc";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("thousands") << "1,000.00";
    QTest::newRow("currency") << "¥5";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("too large") << "12345678901234567";
}

void TestStoreValues::parseRefusesWhatIsNoNumber() {
    QFETCH(QString, text);
    QVERIFY(!Money::parse(text));
}

// Drivers hand numeric columns back as text, integers or doubles; doubles are rounded to the
// nearest hundredth, so 59.999999999999993 and 0.1 + 0.2 come out as 60.00 and 0.30. A null, a
// typed null double and non-numeric text give no value, shown here as empty.
void TestStoreValues::driverValuesBecomeExactHundredths_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("postgres numeric text") << QVariant(QStringLiteral("60.00")) << "60.00";
    QTest::newRow("sqlite integer") << QVariant(qlonglong(100)) << "100.00";
    QTest::newRow("sqlite sum just below") << QVariant(59.999999999999993) << "60.00";
    QTest::newRow("sqlite 0.1 + 0.2") << QVariant(0.1 + 0.2) << "0.30";
    QTest::newRow("negative double") << QVariant(-30.004999) << "-30.00";
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("typed null") << QVariant(QMetaType::fromType<double>()) << "";
    QTest::newRow("no number") << QVariant(QStringLiteral("x")) << "";
}

void TestStoreValues::driverValuesBecomeExactHundredths() {
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    std::optional<Money> m = Money::fromVariant(value);
    QCOMPARE(m ? m->toString() : QString(), shown);
}

void TestStoreValues::amtIsQuantityTimesPrice_data() {
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QString>("amt");
    QTest::newRow("whole") << QVariant(QStringLiteral("2")) << QVariant(QStringLiteral("9.90"))
                           << "19.80";
    QTest::newRow("rounded half up")
        << QVariant(QStringLiteral("1.5")) << QVariant(QStringLiteral("0.33")) << "0.50";
    QTest::newRow("negative rounded away")
        << QVariant(QStringLiteral("-1.5")) << QVariant(QStringLiteral("0.33")) << "-0.50";
    QTest::newRow("binary inputs") << QVariant(0.1) << QVariant(3.0) << "0.30";
    QTest::newRow("quantity null") << QVariant() << QVariant(QStringLiteral("9.90")) << "null";
    QTest::newRow("price null") << QVariant(QStringLiteral("2")) << QVariant() << "null";
}

void TestStoreValues::amtIsQuantityTimesPrice() {
    QFETCH(QVariant, qty);
    QFETCH(QVariant, price);
    QFETCH(QString, amt);
    std::optional<Money> a = Amt(qty, price);
    // "null" marks the empty optional so it can be compared as text.
    QCOMPARE(a ? a->toString() : QStringLiteral("null"), amt);
}

void TestStoreValues::divisionForThePointsRate() {
    QCOMPARE(Money::parse("100")->dividedBy(*Money::parse("3"))->toString(), QString("33.33"));
    QCOMPARE(Money::parse("5")->dividedBy(*Money::parse("0.40"))->toString(), QString("12.50"));
    QCOMPARE(Money::parse("0.05")->dividedBy(*Money::parse("2"))->toString(), QString("0.03"));
    QVERIFY(!Money::parse("5")->dividedBy(Money())); // a rate of 0 earns nothing computable
}

// A QVariant holding Money shows its text wherever Qt converts it (views, exports).
void TestStoreValues::variantShowsItsText() {
    const QVariant v = QVariant::fromValue(*Money::parse("-1234.5"));
    QCOMPARE(v.toString(), QString("-1234.50"));
    QStandardItemModel model;
    auto* item = new QStandardItem;
    // Only the edit role is set; the model returns it for the display role too, so the text comes
    // from Money's registered conversion.
    item->setData(v, Qt::EditRole);
    model.appendRow(item);
    QCOMPARE(model.index(0, 0).data().toString(), QString("-1234.50"));
}

// The stored form is an argon2 string of at most 128 characters that does not contain the
// password; only the exact text verifies, with no trimming.
void TestStoreValues::passwordHashVerifiesOnlyTheExactText() {
    const QString stored = PasswordHash::Hash("574");
    QVERIFY(stored.startsWith("$argon2"));
    QVERIFY(stored.size() <= 128);
    QVERIFY(!stored.contains("574"));
    QVERIFY(PasswordHash::Verify(stored, "574"));
    QVERIFY(!PasswordHash::Verify(stored, "574 "));
    QVERIFY(!PasswordHash::Verify(stored, " 574"));
    QVERIFY(!PasswordHash::Verify(stored, "57"));
    QVERIFY(!PasswordHash::Verify(stored, ""));
    // Each hash has its own salt; both verify.
    const QString again = PasswordHash::Hash("574");
    QVERIFY(again != stored);
    QVERIFY(PasswordHash::Verify(again, "574"));
    // Letter case and non-ASCII text count as typed.
    const QString chinese = PasswordHash::Hash("密码Ab");
    QVERIFY(PasswordHash::Verify(chinese, "密码Ab"));
    QVERIFY(!PasswordHash::Verify(chinese, "密码ab"));
}

// Stored values that are not a recognised hash are refused even when the typed text equals them,
// so clear text or any other format left in the column never matches.
void TestStoreValues::storedValuesThatAreNoHashNeverMatch_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty stored, empty typed") << ""
                                               << "";
    QTest::newRow("clear text stored") << "574"
                                       << "574";
    QTest::newRow("old DES-hex stored") << "A1B2C3D4E5F60718"
                                        << "A1B2C3D4E5F60718";
    QTest::newRow("non-Latin stored") << "密码"
                                      << "密码";
}

void TestStoreValues::storedValuesThatAreNoHashNeverMatch() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QVERIFY(!PasswordHash::Verify(stored, typed));
}

// Braced upper-case hexadecimal in 8-4-4-4-12 groups: 32 digits, 4 hyphens and 2 braces make 38
// characters; two calls must differ.
void TestStoreValues::newGuidStrIsUpperCaseInBraces() {
    const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    const QString a = Tdmm::NewGuidStr();
    const QString b = Tdmm::NewGuidStr();
    QCOMPARE(a.size(), 38);
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != b);
}

QTEST_MAIN(TestStoreValues)
#include "test_store_values.moc"
