// Points by hand, the points rate, member levels and gifts on SQLite and PostgreSQL: the rules
// and the rows they write, the card taken through the per-card lock with two workstations driven
// step by step, failures that leave nothing, and the sale that follows the rate and the levels.
#include "DataModuleFixture.h"
#include "Gifts.h"
#include "Levels.h"
#include "Points.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "StoreQuery.h"
#include "TestPostgres.h"

#include <QSqlQuery>
#include <QTest>
#include <thread>

namespace {

// A fixed server time that the tests install through setServerClock, so that jfDate values come
// out as one known text and can be compared exactly; giftHistory moves it 60 seconds later to give
// one gift a later date.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));

// Takes the parsed value directly, so every literal passed here must be one that Money::parse
// accepts, such as "7.51" or "0".
Money M(const char* text) {
    return Money::parse(QString::fromUtf8(text)).value();
}

// Reads the first column of the first row as an int; besides COUNT(*) it also reads
// CardInfo.LevelId in saleFollowsRateAndLevels.
int count(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return ExecScalar(f.db(), sql, params).toInt();
}

// Renders a scalar through StoreText, so a row joined with '|' in SQL can be compared with one
// literal on both backends.
QString text(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return StoreText(ExecScalar(f.db(), sql, params));
}

// Gives "null" when Points returns nothing, so a card that is missing stays distinguishable from
// one holding "0.00".
QString points(Tdmm& dmm, const QString& cardNo) {
    const std::optional<Money> p = dmm.Points(cardNo);
    return p ? p->toString() : QStringLiteral("null");
}

// A second workstation that gives up at once instead of waiting for a lock, so that a test sees,
// without threads or sleeps, that the first one keeps it out.
void dontWait(DataModuleFixture& f, Tdmm& other) {
    // PostgreSQL's lock_timeout of 1 ms and SQLite's busy_timeout of 0 make a blocked statement
    // fail at once instead of waiting. It must be applied to the second workstation's connection
    // before that workstation touches the card.
    ExecChange(other.cnn, f.isPostgres() ? QStringLiteral("SET lock_timeout = 1")
                                         : QStringLiteral("PRAGMA busy_timeout = 0"));
}

// User 1002 and shop 1001 are the values that reappear in the "操作员:1002" remarks and in the ShopNo
// column checked below.
Points::ByHand byHand(const QString& cardNo, Points::Operation op, const char* value) {
    Points::ByHand r;
    r.cardNo = cardNo;
    r.op = op;
    r.value = M(value);
    r.userNo = 1002;
    r.shopNo = 1001;
    return r;
}

// The unit is fixed. Qty and Price go through M, so they must be valid Money literals.
Gifts::Line giftLine(const char* barcode, const char* name, const char* qty, const char* price) {
    Gifts::Line l;
    l.barcode = QString::fromUtf8(barcode);
    l.GoodsName = QString::fromUtf8(name);
    l.Danwei = QStringLiteral("个");
    l.Qty = M(qty);
    l.Price = M(price);
    return l;
}

// The lines default to empty, which the tests use for a gift of points alone.
Gifts::Gift gift(const QString& cardNo, const char* pts, QList<Gifts::Line> lines = {}) {
    Gifts::Gift g;
    g.cardNo = cardNo;
    g.points = M(pts);
    g.lines = std::move(lines);
    g.userNo = 1002;
    g.shopNo = 1001;
    return g;
}

// The gift history as the dialog's query gives it: "date card points goods qty price" per line.
QStringList history(Tdmm& dmm, const QString& cardNo) {
    // Closes the query, clears it, sets Cno and reopens it, so that each call runs the dialog's
    // own query again for the new card instead of returning the previous result.
    StoreQuery& q = *dmm.aqyZengsonglishi;
    q.close();
    q.clearParameters();
    q.setParameter(QStringLiteral("Cno"), cardNo);
    q.open();
    QStringList rows;
    // Each record becomes one space-joined string, with the fields in the order listed, read
    // through the query's text() rendering.
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (const char* field : {"jfDate", "CardNo", "jiFenShu", "GoodsName", "Qty", "Price"}) {
            cells << q.text(r, QLatin1String(field));
        }
        rows << cells.join(QLatin1Char(' '));
    }
    return rows;
}

// Draws a bill number for shop 1001 and allows overdraft, so the sale is recorded whatever balance
// the card holds. The cipher key comes from the fixture.
SaleCheckout::Payment payment(Tdmm& dmm, const QString& cardNo, const char* amount) {
    SaleCheckout::Payment p;
    p.cardNo = cardNo;
    p.amount = M(amount);
    p.amountText = QString::fromUtf8(amount);
    p.bill = Sale::DrawBill(dmm, 1001);
    p.shopNo = 1001;
    p.userNo = 1001;
    p.cipherKey = DataModuleFixture::cipherKey();
    p.allowOverdraft = true;
    return p;
}

} // namespace

// Each slot whose _data calls AddBackendRows runs once per backend row. typedValues, rateChecks
// and levelEditChecks carry their own rows and open no store. giveWaitsForTheHolder has no _data
// and builds its PostgreSQL store itself.
class TestPointsRules : public QObject {
    Q_OBJECT

private slots:
    void typedValues_data();
    void typedValues();
    void memberLookUp_data() { AddBackendRows(); }
    void memberLookUp();
    void pointsByHand_data() { AddBackendRows(); }
    void pointsByHand();
    void pointsByHandOnTwoWorkstations_data() { AddBackendRows(); }
    void pointsByHandOnTwoWorkstations();
    void rateChecks_data();
    void rateChecks();
    void rateStored_data() { AddBackendRows(); }
    void rateStored();
    void levelsStoredAndDeleted_data() { AddBackendRows(); }
    void levelsStoredAndDeleted();
    void levelEditChecks_data();
    void levelEditChecks();
    void saleFollowsRateAndLevels_data() { AddBackendRows(); }
    void saleFollowsRateAndLevels();
    void giveAgainstPointsHeld_data() { AddBackendRows(); }
    void giveAgainstPointsHeld();
    void failedGiveWritesNothing_data() { AddBackendRows(); }
    void failedGiveWritesNothing();
    void giveOnTwoWorkstations_data() { AddBackendRows(); }
    void giveOnTwoWorkstations();
    void giveWaitsForTheHolder();
    void giftHistory_data() { AddBackendRows(); }
    void giftHistory();
};

// An empty expected string means no value. Blanks around the text are trimmed. Only ParseNumber
// takes a leading minus, and only when digits follow it at once. Neither accepts '+', an exponent,
// a second point or more than two decimals.
void TestPointsRules::typedValues_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");  // ParseValue: at least 0
    QTest::addColumn<QString>("number"); // ParseNumber: a sign allowed
    QTest::newRow("whole") << "5"
                           << "5.00"
                           << "5.00";
    QTest::newRow("two decimals, blanks") << " 2.25 "
                                          << "2.25"
                                          << "2.25";
    QTest::newRow("zero") << "0"
                          << "0.00"
                          << "0.00";
    QTest::newRow("negative") << "-5"
                              << ""
                              << "-5.00";
    QTest::newRow("sign then blank") << "- 5"
                                     << ""
                                     << "";
    QTest::newRow("plus") << "+5"
                          << ""
                          << "";
    QTest::newRow("letters") << "abc"
                             << ""
                             << "";
    QTest::newRow("three decimals") << "1.234"
                                    << ""
                                    << "";
    QTest::newRow("negative, three decimals") << "-1.234"
                                              << ""
                                              << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("two points") << "1.2.3"
                                << ""
                                << "";
    QTest::newRow("exponent") << "1e3"
                              << ""
                              << "";
}

// An empty optional compares as an empty QString, which matches the "" columns. toString always
// gives two decimals, so "5" becomes "5.00".
void TestPointsRules::typedValues() {
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(QString, number);
    const std::optional<Money> v = Points::ParseValue(typed);
    QCOMPARE(v ? v->toString() : QString(), value);
    const std::optional<Money> n = Points::ParseNumber(typed);
    QCOMPARE(n ? n->toString() : QString(), number);
}

void TestPointsRules::memberLookUp() {
    MAKE_STORE(f);
    f.addCard("C1", "张三", "13800000001");
    // The card's total is 8.5 from the type 1 row less 2 from the type 3 row, which gives the 6.50
    // expected below; type 3 rows count against the member.
    f.addPoints(1, "C1", "8.5");
    f.addPoints(3, "C1", "2");
    f.addCard("C2", "李四", "13800000002");
    // Card C2 is marked lost, expired and blacklisted, to show that FindMember does not filter on
    // the card's state.
    f.exec("UPDATE CardInfo SET CardState = '挂失', IsInvaildDate = 1, InvaildDate = '2020-01-01' "
           "WHERE CardNo = 'C2'");
    f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('C2', 'N')");
    // C3's level 99 has no ctLevel row, and FindMember finds nothing for it, so the look-up
    // depends on the level row existing.
    f.addCard("C3", "王五", "", 99); // its level row does not exist

    struct Case {
        const char* typed;
        const char* found; // "card name tel points", empty: not found
    };
    // The card number is trimmed but otherwise matched exactly and with case: "c1" finds nothing.
    // An empty entry finds nothing either.
    const Case cases[] = {
        {"C1", "C1 张三 13800000001 6.50"},
        {"  C1 ", "C1 张三 13800000001 6.50"},
        {"C2", "C2 李四 13800000002 0.00"}, // lost, expired, retired: found all the same
        {"C3", ""},
        {"C4", ""},
        {"13800000001", ""}, // a phone number is not a card number here
        {"c1", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::optional<Points::Member> m =
            Points::FindMember(f.dmm(), QString::fromUtf8(c.typed));
        const QString found =
            m ? QStringList{m->CardNo, m->Pname, m->Tel, m->points.toString()}.join(
                    QLatin1Char(' '))
              : QString();
        // The typed text is the failure message, so a failing case can be identified.
        QVERIFY2(found == QString::fromUtf8(c.found), c.typed);
    }
}

void TestPointsRules::pointsByHand() {
    MAKE_STORE(f);
    // A fixed clock, so every row written below carries the same jfDate of 10:30:00.
    f.dmm().setServerClock([] { return serverTime; });
    f.addCard("C1", "张三");
    f.addPoints(1, "C1", "4");

    struct Case {
        Points::Operation op;
        const char* value;
        const char* total;
        int type;
        const char* remark;
    };
    // The cases run in sequence on one card: 4+5=9, 9−3=6, 6+0.25=6.25 and 6.25−10=−3.75. Add
    // writes JifenType 2 and Subtract writes type 3.
    const Case cases[] = {
        {Points::Operation::Add, "5", "9.00", 2, "手工增加积分. 操作员:1002"},
        {Points::Operation::Subtract, "3", "6.00", 3, "手工减去积分. 操作员:1002"},
        {Points::Operation::Add, "0.25", "6.25", 2, "手工增加积分. 操作员:1002"},
        // More than the member holds: allowed, the total goes below zero.
        {Points::Operation::Subtract, "10", "-3.75", 3, "手工减去积分. 操作员:1002"},
    };
    // Starts at 1 for the row seeded by addPoints; each ApplyByHand must add exactly one row.
    int rows = 1;
    for (const Case& c : cases) {
        const std::optional<Money> total =
            Points::ApplyByHand(f.dmm(), byHand("C1", c.op, c.value));
        QVERIFY(total);
        QCOMPARE(total->toString(), QString::fromUtf8(c.total));
        QCOMPARE(points(f.dmm(), "C1"), QString::fromUtf8(c.total));
        QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), ++rows);
        // JifenType <> 1 leaves out the seeded row. Every row shares one jfDate, so jiFenShu
        // decides the order.
        QSqlQuery q = ExecStatement(
            f.db(), "SELECT jfDate, CardNo, jiFenShu, JifenType, JifenNoStr, Beizhu, ShopNo, "
                    "JifenRate, Remark FROM Jifentable WHERE JifenType <> 1 ORDER BY jfDate, "
                    "jiFenShu");
        QString last;
        while (q.next()) {
            // Keeps the last row whose value and type match this case, which is the row just
            // written.
            if (Money::fromVariant(q.value(2)) == M(c.value) && q.value(3).toInt() == c.type) {
                last =
                    QStringList{StoreText(q.value(0)), q.value(1).toString(), q.value(4).toString(),
                                q.value(5).toString(), q.value(6).toString(), StoreText(q.value(7)),
                                StoreText(q.value(8))}
                        .join(QLatin1Char('|'));
            }
        }
        q.finish();
        // The expected row has the fixed date, the card, the literal JifenNoStr "无单号", the remark
        // naming operator 1002, shop 1001, and JifenRate and Remark both empty.
        QCOMPARE(last, QStringLiteral("2026-12-14 10:30:00|C1|无单号|") +
                           QString::fromUtf8(c.remark) + QStringLiteral("|1001||"));
    }
    // The question names the member, the operation and the value as typed.
    QCOMPARE(Points::ByHandQuestion("张三", Points::Operation::Subtract, "3"),
             QString("你确定要给会员\"张三\"操作:\"减少\"积分,3积分."));
}

// Two workstations on one card: while one holds it for its points row the other cannot write,
// and once the first commits the second writes on top of what the first wrote. A card
// renumbered after the look-up gets nothing.
void TestPointsRules::pointsByHandOnTwoWorkstations() {
    // Card C1 starts this test with 10 points.
    MAKE_STORE(f);
    f.addCard("C1", "张三");
    f.addPoints(1, "C1", "10");
    // Workstation B has its own connection. With dontWait, its attempt throws StoreError at once
    // instead of blocking the only test thread.
    std::unique_ptr<Tdmm> b = f.openDataModule("b");
    dontWait(f, *b);

    bool kept = false;
    // ApplyByHand runs the callback while its transaction holds C1, before it commits. That is the
    // window in which B's write must be refused.
    const std::optional<Money> first =
        Points::ApplyByHand(f.dmm(), byHand("C1", Points::Operation::Subtract, "4"), [&] {
            try {
                Points::ApplyByHand(*b, byHand("C1", Points::Operation::Subtract, "4"));
            } catch (const StoreError&) {
                kept = true;
            }
        });
    QVERIFY(kept);
    // A's result is 10−4=6. Two rows, the seed and A's, show that B wrote nothing.
    QCOMPARE(first.value().toString(), QString("6.00"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 2);
    const std::optional<Money> second =
        Points::ApplyByHand(*b, byHand("C1", Points::Operation::Subtract, "4"));
    // After A commits, B subtracts from A's 6 rather than from the 10 it could have seen earlier,
    // which leaves 2.
    QCOMPARE(second.value().toString(), QString("2.00"));

    // Workstation A looked the member up; B gives the card a new number meanwhile.
    QVERIFY(Points::FindMember(f.dmm(), "C1"));
    ExecChange(b->cnn, "UPDATE CardInfo SET CardNo = 'C9' WHERE CardNo = 'C1'");
    // A card number that no longer exists makes ApplyByHand return no value rather than throw, and
    // no row is added.
    QVERIFY(!Points::ApplyByHand(f.dmm(), byHand("C1", Points::Operation::Add, "5")));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 3);
}

void TestPointsRules::rateChecks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("message");
    // Empty and blank input are reported as Empty.
    QTest::newRow("empty") << "" << int(Points::RateCheck::Empty) << "不能为空.";
    QTest::newRow("blank") << "  " << int(Points::RateCheck::Empty) << "不能为空.";
    // Zero and negative numbers parse but give NotPositive. Letters or three decimals give
    // NotANumber.
    QTest::newRow("zero") << "0" << int(Points::RateCheck::NotPositive) << "不能小于或者等于0.";
    QTest::newRow("negative") << "-1" << int(Points::RateCheck::NotPositive)
                              << "不能小于或者等于0.";
    QTest::newRow("letters") << "abc" << int(Points::RateCheck::NotANumber)
                             << "“每消费多少元积1分”请输入数字,最多两位小数.";
    QTest::newRow("three decimals") << "1.234" << int(Points::RateCheck::NotANumber)
                                    << "“每消费多少元积1分”请输入数字,最多两位小数.";
    QTest::newRow("accepted") << "2.5" << int(Points::RateCheck::Accepted) << "";
}

void TestPointsRules::rateChecks() {
    QFETCH(QString, typed);
    QFETCH(int, check);
    QFETCH(QString, message);
    // The rate is preset to 7, to show that CheckRate writes through the pointer only when the
    // result is Accepted: 2.5 becomes 2.50, and every other case leaves 7.00.
    Money rate = M("7");
    const Points::RateCheck got = Points::CheckRate(typed, &rate);
    QCOMPARE(int(got), check);
    // RateCheckText gives an empty string for Accepted.
    QCOMPARE(Points::RateCheckText(got), message);
    QCOMPARE(rate.toString(), got == Points::RateCheck::Accepted ? QString("2.50") : "7.00");
}

void TestPointsRules::rateStored() {
    MAKE_STORE(f);
    // A new store reads a rate of 1.00. Saving replaces it, and the row count stays at one.
    QCOMPARE(Points::ReadRate(f.db()).value().toString(), QString("1.00"));
    Points::SaveRate(f.db(), M("2.5"));
    QCOMPARE(Points::ReadRate(f.db()).value().toString(), QString("2.50"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM JifenRate"), 1);

    // Without its row no member could pay: saving puts the row back.
    f.exec("DELETE FROM JifenRate");
    // ReadRate gives no value when the JifenRate table has no row; SaveRate then inserts one,
    // still leaving exactly one.
    QVERIFY(!Points::ReadRate(f.db()));
    Points::SaveRate(f.db(), M("3"));
    QCOMPARE(Points::ReadRate(f.db()).value().toString(), QString("3.00"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM JifenRate"), 1);
}

void TestPointsRules::levelsStoredAndDeleted() {
    MAKE_STORE(f);
    Levels::Level gold;
    gold.LevelName = QStringLiteral("金卡");
    gold.ZkRate = M("0.8");
    gold.NeedToLevel = M("100");
    gold.ctMemo = QStringLiteral("八折");
    // A new store already has one level row, since cards are later reset to LevelId 1, so the
    // first stored Auid is above 1.
    const int auid = Levels::Store(f.db(), gold);
    QVERIFY(auid > 1);
    QCOMPARE(
        text(f, "SELECT LevelName || '|' || ctMemo FROM ctLevel WHERE Auid = :a", {{"a", auid}}),
        QString("金卡|八折"));

    // With Auid set, Store updates that row and returns the same Auid. NeedToLevel cleared with
    // reset() is stored as NULL.
    gold.Auid = auid;
    gold.ZkRate = M("0.75");
    gold.NeedToLevel.reset();
    QCOMPARE(Levels::Store(f.db(), gold), auid);
    QCOMPARE(Money::fromVariant(
                 ExecScalar(f.db(), "SELECT ZkRate FROM ctLevel WHERE Auid = :a", {{"a", auid}}))
                 .value(),
             M("0.75"));
    QVERIFY(ExecScalar(f.db(), "SELECT NeedToLevel FROM ctLevel WHERE Auid = :a", {{"a", auid}})
                .isNull());
    // Two rows, not three, confirm that the second Store updated the row rather than inserting
    // one.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM ctLevel"), 2);

    // Held by a card: kept. Once no card holds it: deleted. Deleted already: gone, and an update
    // of a row that is gone is a failure, never a success.
    f.addCard("C1", "张三", "", auid);
    QCOMPARE(int(Levels::Delete(f.db(), auid)), int(Levels::Deletion::InUse));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM ctLevel"), 2);
    // Moves every card back to level 1 so that no card holds the new level.
    f.exec("UPDATE CardInfo SET LevelId = 1");
    QCOMPARE(int(Levels::Delete(f.db(), auid)), int(Levels::Deletion::Deleted));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM ctLevel"), 1);
    QCOMPARE(int(Levels::Delete(f.db(), auid)), int(Levels::Deletion::Gone));
    // Store with an Auid whose row is gone throws StoreError and inserts nothing; the count stays
    // 1.
    QVERIFY_THROWS_EXCEPTION(StoreError, Levels::Store(f.db(), gold));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM ctLevel"), 1);

    // The in-use check and the delete hold off a card changing onto the level meanwhile.
    const int silver = Levels::Store(f.db(), Levels::Level{{}, "银卡", M("0.9"), M("50"), ""});
    std::unique_ptr<Tdmm> b = f.openDataModule("b");
    dontWait(f, *b);
    {
        // B changes C1 onto silver inside a transaction it has not committed. C, which does not
        // wait, then tries the delete and must throw StoreError because of B's lock.
        StoreTransaction other(b->cnn);
        ExecChange(b->cnn, "UPDATE CardInfo SET LevelId = :l WHERE CardNo = 'C1'", {{"l", silver}});
        std::unique_ptr<Tdmm> c = f.openDataModule("c");
        dontWait(f, *c);
        QVERIFY_THROWS_EXCEPTION(StoreError, Levels::Delete(c->cnn, silver));
        other.commit();
    }
    // Once B commits, C1 holds silver, so the delete reports InUse.
    QCOMPARE(int(Levels::Delete(f.db(), silver)), int(Levels::Deletion::InUse));
}

void TestPointsRules::levelEditChecks_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    // An empty message means the value is accepted. The field name is matched without case
    // ("zkrate"). ZkRate takes a string, a double or Money, must be present and not below 0, with
    // at most two decimals. NeedToLevel may be empty or negative. LevelName is limited to 50
    // characters. ctMemo is not checked, even at 300.
    const QString zk = "“优惠折扣”请输入不小于0、最多两位小数的数字.";
    const QString need = "“升级需要点数”请输入数字,最多两位小数.";
    QTest::newRow("ZkRate 0.8") << "ZkRate" << QVariant("0.8") << "";
    QTest::newRow("ZkRate 0") << "ZkRate" << QVariant("0") << "";
    QTest::newRow("ZkRate as a number") << "zkrate" << QVariant(0.85) << "";
    QTest::newRow("ZkRate as money") << "ZkRate" << QVariant::fromValue(M("1")) << "";
    QTest::newRow("ZkRate empty") << "ZkRate" << QVariant() << zk;
    QTest::newRow("ZkRate negative") << "ZkRate" << QVariant("-0.5") << zk;
    QTest::newRow("ZkRate letters") << "ZkRate" << QVariant("abc") << zk;
    QTest::newRow("ZkRate three decimals") << "ZkRate" << QVariant(1.234) << zk;
    QTest::newRow("NeedToLevel 100") << "NeedToLevel" << QVariant("100") << "";
    QTest::newRow("NeedToLevel empty") << "NeedToLevel" << QVariant() << "";
    QTest::newRow("NeedToLevel negative") << "NeedToLevel" << QVariant("-5") << "";
    QTest::newRow("NeedToLevel letters") << "NeedToLevel" << QVariant("abc") << need;
    QTest::newRow("NeedToLevel three decimals") << "NeedToLevel" << QVariant("0.001") << need;
    QTest::newRow("LevelName 50") << "LevelName" << QVariant(QString(50, QChar(0x91D1))) << "";
    QTest::newRow("LevelName 51") << "LevelName" << QVariant(QString(51, QChar(0x91D1)))
                                  << "“会员类别名称”最多50个字.";
    QTest::newRow("ctMemo") << "ctMemo" << QVariant(QString(300, QChar('x'))) << "";
}

void TestPointsRules::levelEditChecks() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QCOMPARE(Levels::EditError(field, value), message);
}

// The sale after the rate and the levels changed: points at the new rate, the level raised by
// the new thresholds.
void TestPointsRules::saleFollowsRateAndLevels() {
    MAKE_STORE(f);
    f.addCard("C1", "张三");
    // The member starts with 10 points.
    f.addPoints(2, "C1", "10");
    // At a rate of 4, a sale of 100 earns 100/4 = 25 points.
    Points::SaveRate(f.db(), M("4"));
    // 10+25=35 reaches gold's threshold of 30 but not the 60 of the second level, so the card's
    // LevelId must become gold's Auid.
    const int gold = Levels::Store(f.db(), Levels::Level{{}, "金卡", M("0.8"), M("30"), ""});
    Levels::Store(f.db(), Levels::Level{{}, "钻石", M("0.7"), M("60"), ""});
    const SaleCheckout::Outcome out = SaleCheckout::Record(f.dmm(), payment(f.dmm(), "C1", "100"));
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    QCOMPARE(out.pointsEarned.toString(), QString("25.00"));
    QCOMPARE(count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = 'C1'"), gold);
}

void TestPointsRules::giveAgainstPointsHeld() {
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    f.addCard("C1", "张三");
    f.addPoints(1, "C1", "10");
    // The member holds 10 − 2.5 = 7.5 points.
    f.addPoints(3, "C1", "2.5");

    // One hundredth more than held is refused and writes nothing.
    Gifts::Outcome out =
        Gifts::Give(f.dmm(), gift("C1", "7.51", {giftLine("1", "毛巾", "1", "5")}));
    // A refusal reports the points held and writes nothing: Jifentable keeps its 2 seeded rows and
    // LipinTable stays empty.
    QCOMPARE(int(out.result), int(Gifts::Result::NotEnough));
    QCOMPARE(out.pointsHeld.toString(), QString("7.50"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 2);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable"), 0);

    // Exactly what is held passes; the same goods twice are two lines at the list price.
    out =
        Gifts::Give(f.dmm(), gift("C1", "7.5",
                                  {giftLine("1", "毛巾", "1", "5"), giftLine("1", "毛巾", "2", "5"),
                                   giftLine("2", "香皂", "1", "3.5")}));
    QCOMPARE(int(out.result), int(Gifts::Result::Given));
    QCOMPARE(points(f.dmm(), "C1"), QString("0.00"));
    // The id has the braced 38-character form of a UUID and is reused as the points row's
    // JifenNoStr and as each line's mid.
    QVERIFY(out.guid.startsWith('{') && out.guid.size() == 38);
    // The gift's points row has type 3, the remark naming operator 1002, and shop 1001.
    QCOMPARE(text(f,
                  "SELECT jfDate || '|' || CardNo || '|' || JifenType || '|' || Beizhu || '|' "
                  "|| ShopNo FROM Jifentable WHERE JifenNoStr = :g",
                  {{"g", out.guid}}),
             QString("2026-12-14 10:30:00|C1|3|积分赠送礼品. 操作员:1002|1001"));
    QSqlQuery q = ExecStatement(f.db(), "SELECT mid, barcode, GoodsName, Qty, danwei, Price FROM "
                                        "LipinTable ORDER BY auid");
    QStringList lines;
    while (q.next()) {
        // A mid equal to the gift's id is shown as "gift", so all three lines are checked to
        // belong to this gift.
        lines << QStringList{q.value(0).toString() == out.guid ? "gift" : q.value(0).toString(),
                             q.value(1).toString(),
                             q.value(2).toString(),
                             Money::fromVariant(q.value(3))->toString(),
                             q.value(4).toString(),
                             Money::fromVariant(q.value(5))->toString()}
                     .join(' ');
    }
    q.finish();
    QCOMPARE(lines, QStringList({"gift 1 毛巾 1.00 个 5.00", "gift 1 毛巾 2.00 个 5.00",
                                 "gift 2 香皂 1.00 个 3.50"}));

    // Nothing left: 0 points still pass (with an empty list: the points row alone); a card gone
    // is refused.
    out = Gifts::Give(f.dmm(), gift("C1", "0"));
    QCOMPARE(int(out.result), int(Gifts::Result::Given));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable WHERE JifenNoStr = :g", {{"g", out.guid}}),
             1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable"), 3);
    // A card that does not exist gives CardGone. Four Jifentable rows are the 2 seeded rows plus
    // the two gifts, with nothing written for C9.
    out = Gifts::Give(f.dmm(), gift("C9", "0"));
    QCOMPARE(int(out.result), int(Gifts::Result::CardGone));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 4);
}

// A failing line insert leaves neither the points row nor any line; the next try writes the same
// lines once, under its own points row.
void TestPointsRules::failedGiveWritesNothing() {
    MAKE_STORE(f);
    f.addCard("C1", "张三");
    f.addPoints(1, "C1", "10");
    const QList<Gifts::Line> lines = {giftLine("1", "毛巾", "1", "5"),
                                      giftLine("2", "香皂", "1", "3.5")};
    // Every LipinTable insert fails from here until dropFailure.
    f.injectFailure("LipinTable");
    Gifts::Outcome out = Gifts::Give(f.dmm(), gift("C1", "6", lines));
    // The failure comes back as a Failed outcome carrying the reason, not as an exception, and no
    // points row for the gift remains.
    QCOMPARE(int(out.result), int(Gifts::Result::Failed));
    QVERIFY(out.reason.contains("injected failure"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable"), 0);
    f.dropFailure("LipinTable");

    // The retry takes 6 of the 10 points, leaving 4, and writes both lines under its own new id.
    out = Gifts::Give(f.dmm(), gift("C1", "6", lines));
    QCOMPARE(int(out.result), int(Gifts::Result::Given));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 2);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable"), 2);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable WHERE mid = :g", {{"g", out.guid}}), 2);
    QCOMPARE(points(f.dmm(), "C1"), QString("4.00"));
}

// Both workstations looked up a member holding 10 points and each wants to give 8. While the
// first holds the card the second cannot give; afterwards the second reads the 2 points left and
// is refused. The points are never spent twice.
void TestPointsRules::giveOnTwoWorkstations() {
    MAKE_STORE(f);
    f.addCard("C1", "张三");
    f.addPoints(1, "C1", "10");
    std::unique_ptr<Tdmm> b = f.openDataModule("b");
    dontWait(f, *b);
    // Both workstations have read 10 points before either gives, so each has an out-of-date
    // picture once the first commits.
    QCOMPARE(Points::FindMember(f.dmm(), "C1")->points.toString(), QString("10.00"));
    QCOMPARE(Points::FindMember(*b, "C1")->points.toString(), QString("10.00"));

    Gifts::Outcome held;
    // The callback runs while the first Give holds the card. B's Give, unable to wait, returns
    // Failed rather than throwing.
    const Gifts::Outcome first =
        Gifts::Give(f.dmm(), gift("C1", "8", {giftLine("1", "毛巾", "1", "5")}), [&] {
            held = Gifts::Give(*b, gift("C1", "8", {giftLine("2", "香皂", "1", "3")}));
        });
    QCOMPARE(int(first.result), int(Gifts::Result::Given));
    QCOMPARE(int(held.result), int(Gifts::Result::Failed));

    // Given again after the commit, B reads the 2 points left, so giving 8 is NotEnough, and only
    // the first gift's line exists.
    const Gifts::Outcome second =
        Gifts::Give(*b, gift("C1", "8", {giftLine("2", "香皂", "1", "3")}));
    QCOMPARE(int(second.result), int(Gifts::Result::NotEnough));
    QCOMPARE(second.pointsHeld.toString(), QString("2.00"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable"), 1);
    QCOMPARE(points(f.dmm(), "C1"), QString("2.00"));

    // What is left can still be given from the second workstation.
    QCOMPARE(int(Gifts::Give(*b, gift("C1", "2")).result), int(Gifts::Result::Given));
    QCOMPARE(points(f.dmm(), "C1"), QString("0.00"));
}

// PostgreSQL: the second workstation really waits on the card while the first gives, and then
// reads the points the first left: 10 points, two gifts of 8, one given and one refused.
void TestPointsRules::giveWaitsForTheHolder() {
    if (!TestPostgres::available()) {
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    }
    // Without _data rows, the PostgreSQL store is built and set up here.
    DataModuleFixture f("postgresql");
    {
        QString error;
        QVERIFY2(f.setUp(&error), qPrintable(error));
    }
    f.addCard("C1", "张三");
    f.addPoints(1, "C1", "10");
    // A separate connection, so that counting the sessions that wait does not itself join either
    // transaction.
    const QSqlDatabase observer = f.openConnection("observer");
    // Counts the sessions in this database that are blocked on a lock; exactly one is expected,
    // the waiter's.
    const auto waiting = [&] {
        return ExecScalar(observer, "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                    "current_database() AND wait_event_type = 'Lock'")
            .toInt();
    };

    Gifts::Outcome second;
    QString failure;
    // The second workstation is opened inside the thread, and it does not use dontWait, so its
    // Give blocks on the card. The callback polls for up to 10 s until the waiter shows, and only
    // then returns, letting the first Give commit.
    std::thread other;
    const Gifts::Outcome first =
        Gifts::Give(f.dmm(), gift("C1", "8", {giftLine("1", "毛巾", "1", "5")}), [&] {
            other = std::thread([&] {
                try {
                    std::unique_ptr<Tdmm> b = f.openDataModule("waiter");
                    second = Gifts::Give(*b, gift("C1", "8", {giftLine("2", "香皂", "1", "3")}));
                } catch (const AppError& e) {
                    failure = e.message();
                }
            });
            // The first commits only once the second waits on the card.
            QTRY_VERIFY_WITH_TIMEOUT(waiting() == 1, 10000);
        });
    // The thread is joined only after the first Give returns; it is not joinable if the callback
    // never ran.
    if (other.joinable()) {
        other.join();
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(int(first.result), int(Gifts::Result::Given));
    // Once the first gift has committed, the waiter reads the 2 points left, so its gift of 8 is
    // refused.
    QCOMPARE(int(second.result), int(Gifts::Result::NotEnough));
    QCOMPARE(second.pointsHeld.toString(), QString("2.00"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM LipinTable"), 1);
    QCOMPARE(points(f.dmm(), "C1"), QString("2.00"));
}

void TestPointsRules::giftHistory() {
    MAKE_STORE(f);
    f.addCard("C1", "张三");
    f.addCard("C2", "李四");
    f.addPoints(1, "C1", "20");
    f.addPoints(1, "C2", "20");
    // C2's gift is written first but dated one minute later, and in the full listing below it
    // comes last.
    f.dmm().setServerClock([] { return serverTime.addSecs(60); });
    Gifts::Give(f.dmm(), gift("C2", "5", {giftLine("2", "香皂", "2", "3.5")}));
    f.dmm().setServerClock([] { return serverTime; });
    Gifts::Give(f.dmm(), gift("C1", "8",
                              {giftLine("1", "毛巾", "1", "5"), giftLine("1", "毛巾", "1", "5")}));
    Gifts::Give(f.dmm(), gift("C1", "1")); // no lines: no history row

    // Card C1's two identical towel lines stay two rows. The points-only gift to C1 adds none.
    QCOMPARE(history(f.dmm(), "C1"), QStringList({"2026-12-14 10:30:00 C1 8.00 毛巾 1.00 5.00",
                                                  "2026-12-14 10:30:00 C1 8.00 毛巾 1.00 5.00"}));
    // "-1" lists every card's lines.
    QCOMPARE(history(f.dmm(), "-1"), QStringList({"2026-12-14 10:30:00 C1 8.00 毛巾 1.00 5.00",
                                                  "2026-12-14 10:30:00 C1 8.00 毛巾 1.00 5.00",
                                                  "2026-12-14 10:31:00 C2 5.00 香皂 2.00 3.50"}));
    // A card that does not exist gives an empty list.
    QCOMPARE(history(f.dmm(), "C3"), QStringList());
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestPointsRules)
#include "test_points_rules.moc"
