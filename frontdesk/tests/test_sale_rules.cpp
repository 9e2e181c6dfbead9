// The sale rules without windows: amounts and the change, the payment checks, points, levels,
// line prices and line edits; the member check, goods look-up and the goods picker's filters on
// SQLite and PostgreSQL.
#include "DataModuleFixture.h"
#include "Sale.h"
#include "StoreQuery.h"
#include "TestPostgres.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Unwraps the parse with value(), so a literal that fails to parse throws std::bad_optional_access
// instead of quietly becoming zero. Use it only for constants known to be valid amounts.
Money M(const char* text) {
    return Money::parse(QString::fromUtf8(text)).value();
}

// Goods of the price and picker cases.
void addGoods(DataModuleFixture& f) {
    // A null Mprice pointer is bound as a null QVariant, so that column holds NULL. UserMprice
    // text is bound as an int. ProKindId codes nest by prefix: "0101" sits under "01" and "0201"
    // under "02". The kind-filter cases rely on that nesting, and the names holding % and _ feed
    // the literal-wildcard cases.
    const char* rows[][7] = {
        // barcode, name, unit, price, Mprice, UserMprice, ProKindId, (pinyin below)
        {"1001", "洗发水", "瓶", "50", "45", "0", "01"},
        {"1002", "护发素", "瓶", "33.33", "20", "1", "0101"},
        {"2001", "Shampoo%Pro", "瓶", "10", nullptr, "0", "02"},
        {"2002", "Shampoo_X", "支", "12.5", nullptr, "0", "0201"},
        {"2003", "shampooAB", "支", "8", nullptr, "0", "03"},
    };
    // Initials are paired with the rows by index. The loop bound of 5 must match the length of
    // both arrays.
    const char* pinyin[] = {"XFS", "HFS", "S%P", "S_X", "SAB"};
    for (int i = 0; i < 5; ++i) {
        // Name and unit go through fromUtf8 because those literals hold Chinese text. The other
        // columns are plain ASCII and are bound as they stand.
        f.exec("INSERT INTO Base_table (barcode, goodsname, unit, price, Mprice, UserMprice, "
               "ProKindId, pinyin) VALUES (:b, :n, :u, :p, :m, :um, :k, :py)",
               {{"b", rows[i][0]},
                {"n", QString::fromUtf8(rows[i][1])},
                {"u", QString::fromUtf8(rows[i][2])},
                {"p", rows[i][3]},
                {"m", rows[i][4] ? QVariant(rows[i][4]) : QVariant()},
                {"um", QString(rows[i][5]).toInt()},
                {"k", rows[i][6]},
                {"py", pinyin[i]}});
    }
}

// Reads the barcode of every record in the query's own order. Comparing the result with an
// expected list therefore checks the row order as well as the membership.
QStringList barcodes(const StoreQuery& q) {
    QStringList list;
    for (int r = 0; r < q.recordCount(); ++r) {
        list << q.text(r, "barcode");
    }
    return list;
}

} // namespace

// Qt Test pairs each X_data slot with X and runs X once for every row the data slot adds. The
// three database tests take their rows from AddBackendRows, so they run once for each backend row
// it supplies.
class TestSaleRules : public QObject {
    Q_OBJECT

private slots:
    void amounts_data();
    void amounts();
    void changeRule_data();
    void changeRule();
    void paymentChecks_data();
    void paymentChecks();
    void points_data();
    void points();
    void levels_data();
    void levels();
    void linePrices_data();
    void linePrices();
    void expiry_data();
    void expiry();
    void smallRules();
    void memberCheck_data() { AddBackendRows(); }
    void memberCheck();
    void linesOnTheTicket_data() { AddBackendRows(); }
    void linesOnTheTicket();
    void goodsPickerFilters_data() { AddBackendRows(); }
    void goodsPickerFilters();
};

// An empty expected value means ParseAmount returns no value. The rows pin down these rules: sign
// characters and a second point are refused, a point alone is refused, and blanks around the text
// are trimmed. A third decimal is refused even when it is zero, and results always print with two
// decimals.
void TestSaleRules::amounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value"); // empty: refused
    QTest::newRow("whole") << "12"
                           << "12.00";
    QTest::newRow("two decimals") << "12.34"
                                  << "12.34";
    QTest::newRow("one decimal") << "0.5"
                                 << "0.50";
    QTest::newRow("trailing point") << "7."
                                    << "7.00";
    QTest::newRow("point first") << ".5"
                                 << "0.50";
    QTest::newRow("blanks around") << " 3.10 "
                                   << "3.10";
    QTest::newRow("zero passes") << "0"
                                 << "0.00";
    QTest::newRow("third decimal") << "33.333"
                                   << "";
    QTest::newRow("third decimal zero") << "1.230"
                                        << "";
    QTest::newRow("negative") << "-1"
                              << "";
    QTest::newRow("plus sign") << "+1"
                               << "";
    QTest::newRow("two points") << "1.2.3"
                                << "";
    QTest::newRow("point alone") << "."
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letters") << "12a"
                             << "";
    QTest::newRow("exponent") << "1e3"
                              << "";
    // Sixteen whole digits are refused. These rows show no shorter length being accepted, so the
    // exact limit is not pinned here.
    QTest::newRow("sixteen whole digits") << "1234567890123456"
                                          << "";
}

void TestSaleRules::amounts() {
    QFETCH(QString, typed);
    QFETCH(QString, value);
    const std::optional<Money> m = Sale::ParseAmount(typed);
    // A refusal maps to an empty string, so it meets the empty expected column in the same
    // QCOMPARE.
    QCOMPARE(m ? m->toString() : QString(), value);
}

// Change is paid minus due, with both sides read under the amount rules. A shortfall comes back as
// a negative change rather than a refusal: 50 due and 20.5 paid gives -29.50. Either side failing
// to parse yields no value.
void TestSaleRules::changeRule_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("change"); // empty: "输入金额错误！"
    QTest::newRow("paid as due") << "35.5"
                                 << "35.5"
                                 << "0.00";
    QTest::newRow("exact cents") << "33.33"
                                 << "100"
                                 << "66.67";
    // In binary doubles, 0.3 minus 0.1 is 0.19999999999999998. Expecting exactly 0.20 checks that
    // the difference is kept in exact cents.
    QTest::newRow("binary trap") << "0.1"
                                 << "0.3"
                                 << "0.20";
    QTest::newRow("paid below due") << "50"
                                    << "20.5"
                                    << "-29.50";
    QTest::newRow("due of zero") << "0"
                                 << "10"
                                 << "10.00";
    QTest::newRow("emptied box") << "35.5"
                                 << ""
                                 << "";
    QTest::newRow("second point") << "35.5"
                                  << "10.."
                                  << "";
    QTest::newRow("third decimal paid") << "35.5"
                                        << "100.005"
                                        << "";
    QTest::newRow("third decimal due") << "33.333"
                                       << "100"
                                       << "";
}

void TestSaleRules::changeRule() {
    QFETCH(QString, due);
    QFETCH(QString, paid);
    QFETCH(QString, change);
    const std::optional<Money> c = Sale::Change(due, paid);
    QCOMPARE(c ? c->toString() : QString(), change);
}

// These rows fix the refusals. Blank text, including only spaces, is Empty, and unparsable or
// negative text is NotAnAmount. BelowLines applies only when there are lines. OverBalance applies
// when the amount exceeds the balance, unless overdraft is allowed or the sale is retail.
void TestSaleRules::paymentChecks_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("hasLines");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("retail");
    QTest::addColumn<bool>("overdraft");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<int>("refusal");
    using R = Sale::Refusal;
    QTest::newRow("empty") << "  " << false << "0" << false << false << "100" << int(R::Empty);
    QTest::newRow("not a number") << "1.2.3" << false << "0" << false << false << "100"
                                  << int(R::NotAnAmount);
    QTest::newRow("negative") << "-5" << false << "0" << false << false << "100"
                              << int(R::NotAnAmount);
    QTest::newRow("third decimal")
        << "33.333" << false << "0" << false << false << "100" << int(R::NotAnAmount);
    QTest::newRow("zero passes") << "0" << false << "0" << false << false << "0" << int(R::None);
    QTest::newRow("below the lines")
        << "39.99" << true << "40" << false << false << "100" << int(R::BelowLines);
    QTest::newRow("equal to the lines")
        << "40" << true << "40" << false << false << "100" << int(R::None);
    QTest::newRow("no lines: any amount")
        << "1" << false << "40" << false << false << "100" << int(R::None);
    QTest::newRow("equal to the balance")
        << "70" << false << "0" << false << false << "70" << int(R::None);
    QTest::newRow("one cent over")
        << "70.01" << false << "0" << false << false << "70" << int(R::OverBalance);
    QTest::newRow("one cent over, overdraft allowed")
        << "70.01" << false << "0" << false << true << "70" << int(R::None);
    // Retail skips the balance test: 500 against a balance of 0 passes. Row 199 shows that the
    // lines-total test still applies to retail.
    QTest::newRow("retail: no balance")
        << "500" << true << "40" << true << false << "0" << int(R::None);
    QTest::newRow("retail below the lines")
        << "10" << true << "40" << true << false << "0" << int(R::BelowLines);
}

void TestSaleRules::paymentChecks() {
    QFETCH(QString, amount);
    QFETCH(bool, hasLines);
    QFETCH(QString, total);
    QFETCH(bool, retail);
    QFETCH(bool, overdraft);
    QFETCH(QString, balance);
    QFETCH(int, refusal);
    Sale::PaymentCheck c;
    c.amountText = amount;
    c.hasLines = hasLines;
    // The total and balance are dereferenced straight from parse, so every total and balance in
    // the data must be a valid amount.
    c.linesTotal = *Money::parse(total);
    c.retail = retail;
    c.allowOverdraft = overdraft;
    c.balance = *Money::parse(balance);
    // The Refusal result is cast to int to match the int column the data rows were written with.
    QCOMPARE(int(Sale::CheckPayment(c)), refusal);
}

// Points are the amount divided by the rate, rounded to cents half away from zero. For example,
// 1/3 = 0.333 gives 0.33, 2/3 = 0.666 gives 0.67, and 0.05/2 = 0.025 gives 0.03. A rate of zero
// yields no value instead of a division.
void TestSaleRules::points_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("points"); // empty: no points (the payment fails)
    QTest::newRow("95 at 10") << "95"
                              << "10"
                              << "9.50";
    QTest::newRow("1 at 3") << "1"
                            << "3"
                            << "0.33";
    QTest::newRow("2 at 3 rounds up") << "2"
                                      << "3"
                                      << "0.67";
    QTest::newRow("half away from zero") << "0.05"
                                         << "2"
                                         << "0.03";
    QTest::newRow("rate of one") << "123.45"
                                 << "1"
                                 << "123.45";
    QTest::newRow("rate of zero") << "10"
                                  << "0"
                                  << "";
}

void TestSaleRules::points() {
    QFETCH(QString, amount);
    QFETCH(QString, rate);
    QFETCH(QString, points);
    const std::optional<Money> p = Sale::PointsEarned(*Money::parse(amount), *Money::parse(rate));
    QCOMPARE(p ? p->toString() : QString(), points);
}

// The expected level is the highest one whose NeedToLevel the total reaches. For example, 600
// passes 100 and 500, which gives 3. When thresholds are equal the later entry wins: at 1000 both
// 4 and 5 qualify and 5 is taken. With a threshold of 500, only 4 and 5 remain, so a total of 400
// changes nothing.
void TestSaleRules::levels_data() {
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("level"); // 0: unchanged
    // Levels as the store gives them: threshold, then Auid.
    QTest::newRow("exact threshold") << "0"
                                     << "100" << 2;
    QTest::newRow("two passed") << "0"
                                << "600" << 3;
    QTest::newRow("below every higher") << "0"
                                        << "99.99" << 0;
    QTest::newRow("tie: the last of equal thresholds") << "0"
                                                       << "1000" << 5;
    QTest::newRow("never lower") << "500"
                                 << "400" << 0;
    QTest::newRow("from a middle level") << "100"
                                         << "500" << 3;
}

void TestSaleRules::levels() {
    QFETCH(QString, threshold);
    QFETCH(QString, total);
    QFETCH(int, level);
    const QList<Sale::Level> levels = {
        {2, M("100")}, {3, M("500")}, {4, M("1000")}, {5, M("1000")}};
    // Only levels with a NeedToLevel strictly above the current threshold are handed to
    // LevelReached, so a member's own level or lower ones can never be returned.
    QList<Sale::Level> above;
    for (const Sale::Level& l : levels) {
        if (l.NeedToLevel > *Money::parse(threshold)) {
            above << l;
        }
    }
    const std::optional<int> reached =
        Sale::LevelReached(*Money::parse(threshold), *Money::parse(total), above);
    // value_or(0) turns "no level reached" into the 0 that the data rows use for unchanged.
    QCOMPARE(reached.value_or(0), level);
}

// With a rate, the line price is price times ZkRate rounded half away from zero. For example,
// 33.33 × 0.85 = 28.3305 gives 28.33, and 0.10 × 0.85 = 0.085 gives 0.09. The member price
// replaces this only when userMprice is set. In the first row, Mprice 45 is ignored and 50 × 0.8 =
// 40.00 is charged. Without a rate the list price is charged.
void TestSaleRules::linePrices_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("mprice");
    QTest::addColumn<bool>("userMprice");
    QTest::addColumn<QString>("zkRate"); // empty: retail
    QTest::addColumn<QString>("charged");
    QTest::newRow("level 0.8") << "50"
                               << "45" << false << "0.8"
                               << "40.00";
    QTest::newRow("level 0.8 rounds half away") << "33.33"
                                                << "" << false << "0.85"
                                                << "28.33";
    QTest::newRow("level 0.85 of 0.10") << "0.10"
                                        << "" << false << "0.85"
                                        << "0.09";
    QTest::newRow("member price wins") << "50"
                                       << "45" << true << "0.8"
                                       << "45.00";
    QTest::newRow("retail: list price") << "50"
                                        << "45" << true << ""
                                        << "50.00";
}

void TestSaleRules::linePrices() {
    QFETCH(QString, price);
    QFETCH(QString, mprice);
    QFETCH(bool, userMprice);
    QFETCH(QString, zkRate);
    QFETCH(QString, charged);
    Sale::Goods g;
    // These stay optionals. An empty mprice or zkRate string parses to nullopt, which LinePrice
    // reads as no member price, or as retail.
    g.price = Money::parse(price);
    g.mprice = Money::parse(mprice);
    g.userMprice = userMprice;
    const std::optional<Money> p = Sale::LinePrice(g, Money::parse(zkRate));
    QCOMPARE(p ? p->toString() : QString(), charged);
}

void TestSaleRules::expiry_data() {
    QTest::addColumn<bool>("limited");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<bool>("expired");
    QTest::newRow("expiry day is taken") << true << "2026-12-14" << false;
    QTest::newRow("day after") << true << "2026-12-13" << true;
    QTest::newRow("with a time") << true << "2026-12-13 23:59:59" << true;
    QTest::newRow("not limited") << false << "2020-01-01" << false;
    QTest::newRow("no date") << true << "" << false;
}

// The reference day is fixed so the rows hold on any day. The expiry day itself still counts as
// valid, and the day before the reference day is expired even when a late time is attached. An
// unlimited card or an empty date is never expired.
void TestSaleRules::expiry() {
    QFETCH(bool, limited);
    QFETCH(QString, expiry);
    QFETCH(bool, expired);
    QCOMPARE(Sale::IsExpired(limited, expiry, QDate(2026, 12, 14)), expired);
}

void TestSaleRules::smallRules() {
    // The employee name is shown with every '&' removed and a trailing parenthesised part dropped.
    QCOMPARE(Sale::EmployeeName("&Tom(剪发)"), QString("Tom"));
    QCOMPARE(Sale::EmployeeName("李&&四"), QString("李四"));
    // PointsRemark prints the rate without padded decimals (10 and 2.5). MessageText, by contrast,
    // prints the Money balance with two decimals (34.5 becomes 34.50) and passes the amount text
    // through unchanged.
    QCOMPARE(Sale::PointsRemark(M("10")), QString("10元积1分,消费自动累加的积分"));
    QCOMPARE(Sale::PointsRemark(M("2.5")), QString("2.5元积1分,消费自动累加的积分"));
    QCOMPARE(Sale::LastTicketText("35.5", "64.50"), QString("上单:35.5  找零:64.50"));
    QCOMPARE(
        Sale::MessageText("张三", "3054211", "2026-12-14 10:30:00", "35.5", M("34.5"), "欢迎再来"),
        QString("张三你好!你的会员卡号:3054211，于日期2026-12-14 10:30:00 "
                "发送一笔消费,消费金额:35.5元,还有余额:34.50元欢迎再来"));
    QCOMPARE(Sale::NotNormalText("挂失"),
             QString("该卡已经\"挂失\"!,请找主管或者经理核对该卡的是否有效？"));
    QCOMPARE(Sale::ExpiredText("2026-12-13"),
             QString("该卡超过有效期,它的有效期是：\"2026-12-13\"!,请找主管或者经理核对该卡的是否"
                     "有效？"));
    // Line edits: a clear message for a negative value or a third decimal; zero passes.
    for (const char* field : {"Qty", "Price", "Ticheng"}) {
        QVERIFY(Sale::LineEditError(field, "2").isEmpty());
        QVERIFY(Sale::LineEditError(field, "0").isEmpty());
        QVERIFY(Sale::LineEditError(field, "1.25").isEmpty());
        QVERIFY(!Sale::LineEditError(field, "-1").isEmpty());
        QVERIFY(!Sale::LineEditError(field, "1.255").isEmpty());
        QVERIFY(!Sale::LineEditError(field, "abc").isEmpty());
    }
    // The refusal text names the field in Chinese; for Qty it contains 数量.
    QVERIFY(Sale::LineEditError("Qty", "-1").contains("数量"));
    // Only the exact text "00" counts as retail. A longer code or a leading blank does not, so no
    // trimming is applied.
    QVERIFY(Sale::IsRetail("00"));
    QVERIFY(!Sale::IsRetail("000"));
    QVERIFY(!Sale::IsRetail(" 00"));
}

void TestSaleRules::memberCheck() {
    MAKE_STORE(f);
    // The server clock is pinned so the expiry checks compare against a fixed day, not the
    // machine's date.
    f.dmm().setServerClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); });
    f.exec("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES ('金卡', 0.8, 100)");
    f.addCard("3054211", "张三", "13800138000", 2);
    f.addTopUp("3054211", "100");
    // Balance here is 100 topped up minus 70.01 deducted, which gives 29.99. In the cases below
    // that balance is flagged low while 4001's 30.00 is not.
    f.addDeduction("3054211", "70.01");
    f.addPoints(1, "3054211", "12.5");
    f.addCard("4001", "李四", "13911112222");
    f.addTopUp("4001", "30");
    f.addCard("5001", "挂失卡");
    f.exec("UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = '5001'");
    f.addCard("6001", "今天到期");
    f.exec("UPDATE CardInfo SET IsInvaildDate = 1, InvaildDate = '2026-12-14' "
           "WHERE CardNo = '6001'");
    f.addCard("6002", "昨天到期");
    f.exec("UPDATE CardInfo SET IsInvaildDate = 1, InvaildDate = '2026-12-13' "
           "WHERE CardNo = '6002'");
    // Card 7001 points to level 99, which has no ctLevel row. The cases expect NotFound for it, so
    // a card without a matching level is treated as missing.
    f.addCard("7001", "没有等级", QString(), 99);

    struct Case {
        const char* typed;
        Sale::Check outcome;
        const char* cardNo;
        const char* balance; // "" when null
        const char* points;
        bool low;
    };
    // The card is found by card number or by phone (13800138000 resolves to 3054211). Only 3054211
    // has a points row, so only it carries points. Cards without top-ups, and refused cards, have
    // a null balance. In these rows lowBalance is set only on accepted cards, and a null balance
    // counts as low.
    const Case cases[] = {
        {"3054211", Sale::Check::Accepted, "3054211", "29.99", "12.50", true},
        {"13800138000", Sale::Check::Accepted, "3054211", "29.99", "12.50", true},
        {"4001", Sale::Check::Accepted, "4001", "30.00", "", false},
        {"5001", Sale::Check::NotNormal, "5001", "", "", false},
        {"6001", Sale::Check::Accepted, "6001", "", "", true},
        {"6002", Sale::Check::Expired, "6002", "", "", false},
        {"7001", Sale::Check::NotFound, "", "", "", false},
        {"999", Sale::Check::NotFound, "", "", "", false},
        {"", Sale::Check::NotFound, "", "", "", false},
    };
    for (const Case& c : cases) {
        const Sale::CheckResult r = Sale::CheckMember(f.dmm(), c.typed, false);
        const QByteArray what = QByteArray("case ") + c.typed;
        QVERIFY2(r.outcome == c.outcome, what);
        QVERIFY2(r.member.CardNo == c.cardNo, what);
        // Checks both the balance value and its presence. A null balance becomes "0.00" through
        // value_or, and the presence test then insists that it is absent.
        QVERIFY2(r.member.balance.value_or(Money()).toString() ==
                         (QByteArray(c.balance).isEmpty() ? "0.00" : c.balance) &&
                     r.member.balance.has_value() == !QByteArray(c.balance).isEmpty(),
                 what);
        QVERIFY2(r.member.points.has_value() == !QByteArray(c.points).isEmpty(), what);
        QVERIFY2(r.lowBalance == c.low, what);
    }
    // The level fields of the accepted card come from its ctLevel row. CheckMember also leaves
    // that card's row in aqyCheckMember, which row 430 reads.
    const Sale::CheckResult gold = Sale::CheckMember(f.dmm(), "3054211", false);
    QCOMPARE(gold.member.LevelName, QString("金卡"));
    QCOMPARE(gold.member.ZkRate, M("0.8"));
    QCOMPARE(gold.member.NeedToLevel, M("100"));
    QCOMPARE(gold.member.Tel, QString("13800138000"));
    QCOMPARE(f.dmm().aqyCheckMember->text(0, "CardNo"), QString("3054211"));
    // With consumption without top-up allowed there is no warning.
    QVERIFY(!Sale::CheckMember(f.dmm(), "3054211", true).lowBalance);
    // For an expired card, expiryText carries the stored expiry date text.
    QCOMPARE(Sale::CheckMember(f.dmm(), "6002", false).expiryText, QString("2026-12-13"));
}

void TestSaleRules::linesOnTheTicket() {
    MAKE_STORE(f);
    addGoods(f);
    // Barcodes must match exactly. A prefix ("100") or a trailing blank ("1001 ") finds nothing.
    QVERIFY(!Sale::FindGoods(f.db(), "100").has_value());
    QVERIFY(!Sale::FindGoods(f.db(), "1001 ").has_value());
    StoreQuery& ticket = *f.dmm().aqySale;
    // The editable fields and their validator are set before open so the model can apply them to
    // the rows that follow.
    ticket.setEditableFields(Sale::EditableLineFields(), &Sale::LineEditError);
    ticket.open();
    QVERIFY(ticket.isEmpty());
    const Money gold = M("0.8");
    // Each appended line starts at quantity 1 with OldPrice set to the list price. Price comes
    // from the line-price rule: 50 × 0.8 = 40 for the first line, the member price 20 for 1002,
    // and the list price 50 when no rate is given. That makes 40 + 20 + 50 = 110.
    Sale::AppendLine(ticket, *Sale::FindGoods(f.db(), "1001"), gold);
    Sale::AppendLine(ticket, *Sale::FindGoods(f.db(), "1002"), gold);
    Sale::AppendLine(ticket, *Sale::FindGoods(f.db(), "1001"), std::nullopt);
    QCOMPARE(ticket.recordCount(), 3);
    const char* expected[][6] = {
        // Goodsname, Qty, Danwei, OldPrice, Price, Amt
        {"洗发水", "1.00", "瓶", "50.00", "40.00", "40.00"},
        {"护发素", "1.00", "瓶", "33.33", "20.00", "20.00"},
        {"洗发水", "1.00", "瓶", "50.00", "50.00", "50.00"},
    };
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(ticket.text(r, "Mid"), QString("guid"));
        QCOMPARE(ticket.text(r, "Goodsname"), QString::fromUtf8(expected[r][0]));
        QCOMPARE(ticket.text(r, "Qty"), QString(expected[r][1]));
        QCOMPARE(ticket.text(r, "Danwei"), QString::fromUtf8(expected[r][2]));
        QCOMPARE(ticket.text(r, "OldPrice"), QString(expected[r][3]));
        QCOMPARE(ticket.text(r, "Price"), QString(expected[r][4]));
        QCOMPARE(ticket.text(r, "Amt"), QString(expected[r][5]));
        QCOMPARE(ticket.text(r, "Employee"), QString());
        QCOMPARE(ticket.text(r, "Ticheng"), QString("0.00"));
    }
    QCOMPARE(Sale::LinesTotal(ticket), M("110"));

    // Edits through the model, as the grid makes them: good values are taken, bad ones refused
    // with a message and the line keeps its value.
    QSignalSpy refused(&ticket, &StoreQuery::editRefused);
    const int qty = ticket.fieldIndex("Qty");
    const int price = ticket.fieldIndex("Price");
    const int name = ticket.fieldIndex("Goodsname");
    QVERIFY(ticket.flags(ticket.index(0, qty)) & Qt::ItemIsEditable);
    QVERIFY(!(ticket.flags(ticket.index(0, name)) & Qt::ItemIsEditable));
    // Writing to a non-editable column returns false without emitting editRefused. The count of 3
    // at row 485 comes only from the bad quantities.
    QVERIFY(!ticket.setData(ticket.index(0, name), "x"));
    QVERIFY(ticket.setData(ticket.index(0, qty), "3"));
    QVERIFY(ticket.setData(ticket.index(1, price), "19.99"));
    QCOMPARE(ticket.text(0, "Amt"), QString("120.00"));
    QCOMPARE(ticket.text(1, "Amt"), QString("19.99"));
    // Each bad value returns false, emits editRefused once and leaves Qty at 3.00.
    for (const char* bad : {"-1", "2.345", "abc"}) {
        QVERIFY(!ticket.setData(ticket.index(0, qty), bad));
    }
    QCOMPARE(refused.count(), 3);
    QCOMPARE(ticket.text(0, "Qty"), QString("3.00"));
    QCOMPARE(Sale::LinesTotal(ticket), M("189.99"));
    ticket.close();
}

// Each filter is a SQL text with its bound parameters, and they are opened on the shared goods
// query. The expected lists show several rules. A kind code matches its sub-kinds by prefix, and
// an empty code matches everything. Names and initials match anywhere in the text and ignore case.
// A typed % or _ matches only itself.
void TestSaleRules::goodsPickerFilters() {
    MAKE_STORE(f);
    addGoods(f);
    StoreQuery& goods = *f.dmm().aqyGoods;
    struct Case {
        const char* tag;
        Sale::GoodsFilter filter;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"all", Sale::AllGoods(), {"1001", "1002", "2001", "2002", "2003"}},
        {"category with its sub-categories", Sale::GoodsOfKind("01"), {"1001", "1002"}},
        {"sub-category", Sale::GoodsOfKind("0201"), {"2002"}},
        {"every category", Sale::GoodsOfKind(""), {"1001", "1002", "2001", "2002", "2003"}},
        {"name", Sale::GoodsNamed("发"), {"1001", "1002"}},
        {"name without regard to case", Sale::GoodsNamed("SHAMPOO"), {"2001", "2002", "2003"}},
        {"a typed % is literal", Sale::GoodsNamed("%"), {"2001"}},
        {"a typed _ is literal", Sale::GoodsNamed("o_x"), {"2002"}},
        {"the escape character itself", Sale::GoodsNamed("!"), {}},
        {"initials", Sale::GoodsWithInitials("fs"), {"1001", "1002"}},
        {"initials: % literal", Sale::GoodsWithInitials("s%"), {"2001"}},
        {"initials: _ literal", Sale::GoodsWithInitials("_"), {"2002"}},
        {"quote in the text", Sale::GoodsNamed("'"), {}},
    };
    for (const Case& c : cases) {
        goods.open(c.filter.sql, c.filter.params);
        QVERIFY2(barcodes(goods) == c.expected,
                 qPrintable(QString(c.tag) + ": " + barcodes(goods).join(',')));
    }
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestSaleRules)
#include "test_sale_rules.moc"
