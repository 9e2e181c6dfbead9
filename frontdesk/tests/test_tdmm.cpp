/*
 * Runs the data module Tdmm and its named StoreQuery objects against a fresh store for each
 * backend row. Each test builds the store with MAKE_STORE, fills it through fixture helpers or raw
 * SQL, and reads the results back through the module's queries and methods. The tests cover the
 * sign rules of the balance and points sums, journal listings and report parameters, and the
 * per-kind bill serial counter, including two threads drawing at once. They also cover member
 * look-ups and the indexes their plans must use, the category tree, masked passwords, in-memory
 * sale lines, server time, logging, error text and the prepared statements kept per connection.
 */
#include "Clock.h"
#include "DataModuleFixture.h"
#include "DateRange.h"
#include "MoneyRecords.h"
#include "PasswordHash.h"
#include "StoreSchema.h"
#include "TdmmOt.h"
#include "TestPostgres.h"

#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// Turns an optional Money into text that can be compared. An absent value becomes the word null,
// so a missing sum and a sum of 0.00 compare as different strings.
QString moneyText(const std::optional<Money>& m) {
    return m ? m->toString() : QStringLiteral("null");
}

// The plan the database chooses for a statement, one line per step.
QString planOf(DataModuleFixture& f, const QString& sql, const StoreParams& params) {
    // Both branches return every plan step joined with newlines; lookUpsUseTheirIndexes then
    // searches this text for index names and for table scans.
    QSqlDatabase db = f.db();
    QString plan;
    // The two backends differ in EXPLAIN syntax and in where the step text lies: PostgreSQL gives
    // one text column, while SQLite's EXPLAIN QUERY PLAN puts the step detail in its fourth
    // column, index 3.
    if (f.isPostgres()) {
        // Empty tables are cheaper to scan than to seek; forbid scans where a seek is possible.
        ExecChange(db, QStringLiteral("SET enable_seqscan = off"));
        // EXPLAIN cannot be prepared: the test's fixed values go into the text.
        QString text = sql;
        // Each ":name" is replaced as plain text by its value in single quotes, in the order the
        // parameters are listed. For example, ":CNo" with 13800000000 becomes '13800000000'.
        for (const auto& [name, value] : params) {
            text.replace(QLatin1Char(':') + name,
                         QLatin1Char('\'') + value.toString() + QLatin1Char('\''));
        }
        QSqlQuery q = ExecStatement(db, QStringLiteral("EXPLAIN ") + text);
        while (q.next()) {
            plan += q.value(0).toString() + QLatin1Char('\n');
        }
        // The result is released before the next SET runs on the same connection.
        q.finish();
        // Sequential scans are allowed again so that later statements in the same test are planned
        // normally.
        ExecChange(db, QStringLiteral("SET enable_seqscan = on"));
    } else {
        // SQLite plans a prepared statement, so here the parameters are bound as given rather than
        // written into the text.
        QSqlQuery q = ExecStatement(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
        while (q.next()) {
            plan += q.value(3).toString() + QLatin1Char('\n');
        }
        q.finish();
    }
    return plan;
}

} // namespace

// A Qt Test class: each private slot is a test case. A slot with the suffix _data runs first and
// adds one row per backend through AddBackendRows, so its test runs once on each database.
class TestTdmm : public QObject {
    Q_OBJECT

private slots:
    void balanceAndPointsFollowTheSignRules_data() { AddBackendRows(); }
    void balanceAndPointsFollowTheSignRules();
    void cardWithoutRowsHasNullBalanceAndPoints_data() { AddBackendRows(); }
    void cardWithoutRowsHasNullBalanceAndPoints();
    void cardFileAggregatesEachJournalOnItsOwn_data() { AddBackendRows(); }
    void cardFileAggregatesEachJournalOnItsOwn();
    void cardFileTextTakesAConditionAndAnOrder_data() { AddBackendRows(); }
    void cardFileTextTakesAConditionAndAnOrder();
    void moneyStaysExactOverManyRows_data() { AddBackendRows(); }
    void moneyStaysExactOverManyRows();
    void journalListingsShowSignedAmounts_data() { AddBackendRows(); }
    void journalListingsShowSignedAmounts();
    void reportQueriesTakeTheirParameters_data() { AddBackendRows(); }
    void reportQueriesTakeTheirParameters();
    void nextSerialNoCountsOverAllShops_data() { AddBackendRows(); }
    void nextSerialNoCountsOverAllShops();
    void emptyingTheJournalsDoesNotRestartSerials_data() { AddBackendRows(); }
    void emptyingTheJournalsDoesNotRestartSerials();
    void billNumbersAreUniqueButNoneRepeats_data() { AddBackendRows(); }
    void billNumbersAreUniqueButNoneRepeats();
    // This test has no _data slot: it needs no store and runs once, on a module whose connection
    // is never opened.
    void nextSerialNoRefusesOtherPrefixes();
    void twoConnectionsNeverDrawTheSameNumber_data() { AddBackendRows(); }
    void twoConnectionsNeverDrawTheSameNumber();
    void memberNameOf_data() { AddBackendRows(); }
    void memberNameOf();
    void checkMemberByNumberOrPhone_data() { AddBackendRows(); }
    void checkMemberByNumberOrPhone();
    void memberCheckEqualsTheThreeLookUps_data() { AddBackendRows(); }
    void memberCheckEqualsTheThreeLookUps();
    // Its rows are built by hand and cross both backend names with every statement case.
    void lookUpsUseTheirIndexes_data();
    void lookUpsUseTheirIndexes();
    void readOptionFlag_data() { AddBackendRows(); }
    void readOptionFlag();
    void categoryTreeWhateverTheInsertOrder_data() { AddBackendRows(); }
    void categoryTreeWhateverTheInsertOrder();
    void operatorGridMasksBothPasswords_data() { AddBackendRows(); }
    void operatorGridMasksBothPasswords();
    void saleLinesCalculateAmtAndStayInMemory_data() { AddBackendRows(); }
    void saleLinesCalculateAmtAndStayInMemory();
    void serverNowInWholeSecondsWithFallBack_data() { AddBackendRows(); }
    void serverNowInWholeSecondsWithFallBack();
    void datesReadBackAsTheStoredText_data() { AddBackendRows(); }
    void datesReadBackAsTheStoredText();
    void writeAppLogStoresTheGivenTime_data() { AddBackendRows(); }
    void writeAppLogStoresTheGivenTime();
    void queryErrorsCarryTheDriverText_data() { AddBackendRows(); }
    void queryErrorsCarryTheDriverText();
    void closeAllQueries_data() { AddBackendRows(); }
    void closeAllQueries();
    void keptStatementsFollowTheStore_data() { AddBackendRows(); }
    void keptStatementsFollowTheStore();
};

// Top-up 100, payment 30, cancelled top-up 20, cancelled payment 10: 60. Points 5 + 2 - 3: 4.
// Rows of other types and of other cards do not count.
void TestTdmm::balanceAndPointsFollowTheSignRules() {
    // MAKE_STORE gives the fixture f a fresh, empty store for the backend of the current data row.
    MAKE_STORE(f);
    f.addCard("1001");
    f.addTopUp("1001", "100");
    f.addDeduction("1001", "30");
    // Cancellation kind 1 is a cancelled top-up, which subtracts, and kind 2 a cancelled payment,
    // which adds back: 100 − 30 − 20 + 10 = 60.
    f.addCancellation(1, "1001", "20");
    f.addCancellation(2, "1001", "10");
    // Points of kinds 1 and 2 add and kind 3 subtracts: 5 + 2 − 3 = 4.
    f.addPoints(1, "1001", "5");
    f.addPoints(2, "1001", "2");
    f.addPoints(3, "1001", "3");
    // Noise: another card, and types that count for nothing.
    f.addTopUp("2002", "999");
    // RType 7, UType 9 and JifenType 4 lie outside the counted types. Their large amounts, 500 and
    // 50, would show at once in the sums if they were counted.
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType) VALUES ('1001', 500, 7)");
    f.exec("INSERT INTO UnRecharge (CardNo, Uvalue, UType) VALUES ('1001', 500, 9)");
    f.exec("INSERT INTO Jifentable (CardNo, jiFenShu, JifenType) VALUES ('1001', 50, 4)");

    QCOMPARE(moneyText(f.dmm().Balance("1001")), QString("60.00"));
    QCOMPARE(moneyText(f.dmm().Points("1001")), QString("4.00"));
    // aqySumJIfen is read without being opened here, so Points leaves it open on this card's sum.
    QCOMPARE(f.dmm().aqySumJIfen->text(0, "Jifen"), QString("4.00"));

    // The year-end's carried balance counts plus.
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rsn) VALUES ('1001', 7.5, 3, "
           "'None')");
    // A row of RType 3 with Rsn 'None' adds 7.50: 60 + 7.50 = 67.50.
    QCOMPARE(moneyText(f.dmm().Balance("1001")), QString("67.50"));
}

void TestTdmm::cardWithoutRowsHasNullBalanceAndPoints() {
    MAKE_STORE(f);
    f.addCard("1001");
    f.addTopUp("2002", "10");
    // Card 1001 has no journal rows; only card 2002 does. Both sums are therefore null, not 0.00.
    QCOMPARE(moneyText(f.dmm().Balance("1001")), QString("null"));
    QCOMPARE(moneyText(f.dmm().Points("1001")), QString("null"));
    // Even with no rows to sum, the sum query returns exactly one row, whose Yue column is null.
    QVERIFY(f.dmm().aqySumYue->isNull(0, "Yue"));
    QCOMPARE(f.dmm().aqySumYue->recordCount(), 1);
    // Rows in one journal only are enough for a value; a sum of 0 is 0, not null.
    f.addCancellation(2, "1001", "4");
    // A cancelled payment alone gives +4.00. A cancelled top-up of 4 then brings the sum to 0.00,
    // which shows as 0.00 and not as null.
    QCOMPARE(moneyText(f.dmm().Balance("1001")), QString("4.00"));
    f.addCancellation(1, "1001", "4");
    QCOMPARE(moneyText(f.dmm().Balance("1001")), QString("0.00"));
    // Rows only of types that do not count leave it null.
    f.exec("INSERT INTO Jifentable (CardNo, jiFenShu, JifenType) VALUES ('1001', 50, 4)");
    // Rows of type 4 are filtered out before summing, so the points sum stays null.
    QCOMPARE(moneyText(f.dmm().Points("1001")), QString("null"));
}

// Several rows in each journal: a join of the journals would multiply the sums.
void TestTdmm::cardFileAggregatesEachJournalOnItsOwn() {
    MAKE_STORE(f);
    f.addCard("A1", "甲");
    f.addCard("B2", "乙");
    f.addCard("C3", "丙");
    // A1 gets three rows in each journal. Summed over a join, each total would be multiplied by
    // the row counts of the other journals.
    for (int i = 0; i < 3; ++i) {
        f.addTopUp("A1", "10");
        f.addCancellation(2, "A1", "1");
        f.addPoints(1, "A1", "2");
    }
    f.addCancellation(1, "A1", "0.5");
    f.addPoints(2, "B2", "1.25");
    f.addTopUp("ZZ", "5"); // a journal card without a CardInfo row is not listed

    // Opened with no arguments, aqyCardinfo runs its designed text, which lists one row per
    // CardInfo row.
    StoreQuery* q = f.dmm().aqyCardinfo;
    q->open();
    QCOMPARE(q->recordCount(), 3);
    QHash<QString, QPair<QString, QString>> got;
    for (int r = 0; r < q->recordCount(); ++r) {
        got.insert(q->text(r, "CardNo"), {q->isNull(r, "Yue") ? "null" : q->text(r, "Yue"),
                                          q->isNull(r, "Jifen") ? "null" : q->text(r, "Jifen")});
        QVERIFY(q->hasField("Pname"));
        QVERIFY(q->hasField("GuidStr"));
    }
    // A1 balance: 3 × 10 + 3 × 1 (cancelled payments) − 0.5 (cancelled top-up) = 32.50. A1 points:
    // 3 × 2 = 6.00.
    QCOMPARE(got.value("A1"), qMakePair(QString("32.50"), QString("6.00")));
    // B2 has points only, so its Yue is null, and C3 has neither sum.
    QCOMPARE(got.value("B2"), qMakePair(QString("null"), QString("1.25")));
    QCOMPARE(got.value("C3"), qMakePair(QString("null"), QString("null")));
    // The grid shows the model: Money as its text, null as nothing; it sorts by value.
    f.addCard("D4");
    f.addTopUp("D4", "4.50");
    // The query is reopened so that the newly added card D4 appears in the grid.
    q->open();
    const int yue = q->fieldIndex("Yue");
    QVERIFY(yue >= 0);
    // SortRole hands the proxy each cell's value, so 4.50 sorts below 32.50 even though "4.50" >
    // "32.50" as text.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(q);
    proxy.setSortRole(StoreQuery::SortRole);
    proxy.sort(yue);
    QStringList order;
    for (int r = 0; r < proxy.rowCount(); ++r) {
        // The display text is read, so the null Yue of B2 and C3 shows as an empty string.
        order << proxy.index(r, yue).data().toString();
    }
    QCOMPARE(order, QStringList({"4.50", "32.50", "", ""})); // Qt puts nulls last
    // fieldIndex accepts the lower-case name, and the header for that column reads as the column's
    // name once lowered.
    QCOMPARE(q->headerData(q->fieldIndex("cardno"), Qt::Horizontal).toString().toLower(),
             QString("cardno"));
}

// The card-file page runs the designed text with " ORDER BY CardNo", or restricted by a condition.
void TestTdmm::cardFileTextTakesAConditionAndAnOrder() {
    MAKE_STORE(f);
    f.addCard("300", "张三", "13900000003");
    f.addCard("100", "李四", "13900000001");
    f.addCard("200", "张五", "13900000002");
    f.addTopUp("200", "8");
    StoreQuery* q = f.dmm().aqyCardinfo;
    // open(sql, params) runs the given text with the given parameters on this query object.
    q->open(Tdmm::CardinfoSql() + " ORDER BY CardNo", {});
    QCOMPARE(q->text(0, "CardNo"), QString("100"));
    QCOMPARE(q->text(2, "CardNo"), QString("300"));
    // LIKE '张%' matches the two names that begin with that character, 张三 and 张五. Ordered by
    // CardNo, card 200 comes first.
    q->open(Tdmm::CardinfoSql() + " WHERE Pname LIKE :v ORDER BY CardNo", {{"v", "张%"}});
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->text(0, "CardNo"), QString("200"));
    // The condition and order appended to CardinfoSql keep the per-card sums: card 200's single
    // top-up of 8 shows as 8.00.
    QCOMPARE(q->text(0, "Yue"), QString("8.00"));
    q->open(Tdmm::CardinfoSql() + " WHERE CardNo = :v", {{"v", "300"}});
    QCOMPARE(q->recordCount(), 1);
}

// Amounts with cents summed over many rows keep every cent on both backends.
void TestTdmm::moneyStaysExactOverManyRows() {
    MAKE_STORE(f);
    f.addCard("1");
    {
        // The 2001 inserts are committed together in one transaction before any sum is read.
        StoreTransaction t(f.db());
        for (int i = 0; i < 1000; ++i) {
            f.addTopUp("1", "0.10");
            f.addPoints(1, "1", "0.01");
        }
        f.addDeduction("1", "0.30");
        t.commit();
    }
    // 1000 × 0.10 − 0.30 = 99.70 and 1000 × 0.01 = 10.00. A binary floating-point sum of 0.10 a
    // thousand times does not come to exactly 100.
    QCOMPARE(moneyText(f.dmm().Balance("1")), QString("99.70"));
    QCOMPARE(moneyText(f.dmm().Points("1")), QString("10.00"));
}

void TestTdmm::journalListingsShowSignedAmounts() {
    MAKE_STORE(f);
    f.addCard("1", "甲");
    f.addTopUp("1", "100", "CZ1001000001");
    f.addDeduction("1", "30", "KF1001000001");
    f.addCancellation(1, "1", "20", "ZC1001000001");
    f.addCancellation(2, "1", "10", "ZK1001000001");
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn) "
           "VALUES ('1', 5, 3, '2024-01-01 00:00:00', 'None')");

    // aqyLiushui takes the card number through its CNo parameter, which must be set before open.
    StoreQuery* l = f.dmm().aqyLiushui;
    l->setParameter("CNo", "1");
    l->open();
    QStringList rows;
    for (int r = 0; r < l->recordCount(); ++r) {
        rows << l->text(r, "type1") + " " + l->text(r, "Rvalue") + " " + l->text(r, "Rsn");
    }
    // Amounts are signed by their effect on the balance: payments and cancelled top-ups are
    // negative, while top-ups, cancelled payments and the carried balance are positive.
    QCOMPARE(rows,
             QStringList({"结存 5.00 None", "充值 100.00 CZ1001000001", "扣费 -30.00 KF1001000001",
                          "撤销充值 -20.00 ZC1001000001", "撤销扣费 10.00 ZK1001000001"}));
    // Rows added by the fixture helpers read back with this date and time.
    QCOMPARE(l->text(1, "Rdate"), QString("2024-03-01 10:00:00"));

    // aqyRecharge lists only top-ups and cancelled top-ups, 2 rows here, with the cancellation
    // shown negative.
    StoreQuery* rec = f.dmm().aqyRecharge;
    rec->open();
    QCOMPARE(rec->recordCount(), 2);
    QCOMPARE(rec->text(0, "Rtype") + rec->text(0, "Rvalue"), QString("充值100.00"));
    QCOMPARE(rec->text(1, "Rtype") + rec->text(1, "Rvalue"), QString("撤销-20.00"));

    // aqyListhty lists a card's payments and cancelled payments with the operator's name. Here the
    // payment is positive and its cancellation negative, the reverse of the balance listing.
    StoreQuery* h = f.dmm().aqyListhty;
    h->setParameter("CNo", "1");
    h->open();
    QCOMPARE(h->recordCount(), 2);
    QCOMPARE(h->text(0, "RValue"), QString("30.00"));
    QCOMPARE(h->text(0, "UserName"), QString("管理员"));
    QCOMPARE(h->text(1, "RValue"), QString("-10.00"));
}

void TestTdmm::reportQueriesTakeTheirParameters() {
    MAKE_STORE(f);
    f.addCard("1", "甲");
    f.addCard("2", "乙");
    // Each GUID links a bill's RechargeRecords row (GUIDSTR) to its SaleTable lines (Mid).
    const QString guid1 = Tdmm::NewGuidStr();
    const QString guid2 = Tdmm::NewGuidStr();
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, GUIDSTR) VALUES "
           "('1', 20, 2, '2024-05-01 10:00:00', 'KF1001000001', :g)",
           {{"g", guid1}});
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, GUIDSTR) VALUES "
           "('2', 9, 2, '2024-05-02 23:59:59', 'KF1001000002', :g)",
           {{"g", guid2}});
    f.exec("INSERT INTO SaleTable (Mid, Goodsname, Qty, Price, Employee, Ticheng) VALUES "
           "(:g, '洗发', 2, 5.50, '小王', 1.10)",
           {{"g", guid1}});
    f.exec("INSERT INTO SaleTable (Mid, Goodsname, Qty, Price, Employee, Ticheng) VALUES "
           "(:g, '剪发', 1, 9, '小李', 2)",
           {{"g", guid2}});
    // This sale line's Mid matches no bill, so it has no date or card, and every date-ranged
    // report below leaves it out.
    f.exec("INSERT INTO SaleTable (Mid, Goodsname, Qty, Price, Employee, Ticheng) VALUES "
           "('guid', '未付', 1, 1, '小王', 5)");
    f.addPoints(1, "1", "20", "KF1001000001");
    f.addPoints(3, "1", "5", "ZK1001000001");

    StoreQuery* d = f.dmm().aqyTiChangDetail;
    d->setParameter("st", "2024-05-01 00:00:00");
    d->setParameter("et", "2024-05-02 23:59:59");
    // Binding nullopt leaves the name filter open, so lines of every employee are listed.
    Tdmm::BindReportName(*d, "empy", std::nullopt);
    d->open();
    QCOMPARE(d->recordCount(), 2);
    // Amt is Qty × Price: 2 × 5.50 = 11.00.
    QCOMPARE(d->text(0, "Amt"), QString("11.00"));
    QCOMPARE(d->text(0, "CardNo"), QString("1"));
    // Binding a name restricts the same query to that employee's lines; the query is reopened to
    // apply it.
    Tdmm::BindReportName(*d, "empy", QString("小李"));
    d->open();
    QCOMPARE(d->recordCount(), 1);
    QCOMPARE(d->text(0, "Goodsname"), QString("剪发"));
    // The range compares the full date and time.
    d->setParameter("et", "2024-05-02 23:59:58");
    d->open();
    QCOMPARE(d->recordCount(), 0);

    StoreQuery* s = f.dmm().aqyTcSum;
    s->setParameter("st", "2024-05-01 00:00:00");
    s->setParameter("et", "2024-05-31 23:59:59");
    s->open();
    QCOMPARE(s->recordCount(), 2);
    // tc totals Ticheng per employee. The unlinked line of 小王 with 5 is not counted, so 小王 stays
    // at 1.10.
    QCOMPARE(s->text(0, "Employee") + s->text(0, "tc"), QString("小李2.00"));
    QCOMPARE(s->text(1, "Employee") + s->text(1, "tc"), QString("小王1.10"));

    StoreQuery* m = f.dmm().aqyMemberSale;
    m->setParameter("st", "2024-05-01 00:00:00");
    m->setParameter("et", "2024-05-31 23:59:59");
    Tdmm::BindReportName(*m, "MName", QString("乙"));
    m->open();
    QCOMPARE(m->recordCount(), 1);
    // The member-sale report filters by member name and shows the bill's amount: 乙 paid 9, shown
    // as 9.00.
    QCOMPARE(m->text(0, "Pname") + m->text(0, "Amt"), QString("乙9.00"));

    StoreQuery* j = f.dmm().aqyMemberJifen;
    j->setParameter("st", "2024-01-01 00:00:00");
    j->setParameter("et", "2024-12-31 23:59:59");
    Tdmm::BindReportName(*j, "Pne", std::nullopt);
    j->open();
    QCOMPARE(j->recordCount(), 2);
    QStringList points;
    for (int r = 0; r < j->recordCount(); ++r) {
        points << j->text(r, "jiFenShu");
    }
    points.sort();
    // Kind 3 points list negative, so the two rows show as −5.00 and 20.00.
    QCOMPARE(points, QStringList({"-5.00", "20.00"}));

    StoreQuery* sp = f.dmm().aqyQFCard;
    // A value of −1 lists both cards, while 1002 lists none of them.
    sp->setParameter("sp", -1);
    sp->open();
    QCOMPARE(sp->recordCount(), 2);
    sp->setParameter("sp", 1002);
    sp->open();
    QCOMPARE(sp->recordCount(), 0);

    StoreQuery* up = f.dmm().aqyJifenUpdata;
    f.exec("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES ('银卡', 0.9, 100), "
           "('金卡', 0.8, 500)");
    // ntl is bound as Money's bind value. Levels whose NeedToLevel exceeds it are listed: 99.99
    // keeps both the 100 and the 500 level, and 100 keeps only the 500 level.
    up->setParameter("ntl", Money::parse("99.99")->toBindValue());
    up->open();
    QCOMPARE(up->recordCount(), 2);
    QCOMPARE(up->text(0, "LevelName") + up->text(0, "ZkRate"), QString("银卡0.90"));
    up->setParameter("ntl", Money::parse("100")->toBindValue());
    up->open();
    QCOMPARE(up->recordCount(), 1);
}

// None gives 000001; serials continue over every shop and every length of shop number (reading
// characters 7 to 12 of the greatest bill would give 000006 after CZ1001000100, and 000001 to
// every bill of a shop with a shorter number).
void TestTdmm::nextSerialNoCountsOverAllShops() {
    MAKE_STORE(f);
    Tdmm& dmm = f.dmm();
    // Each kind's counter starts at 1 and is padded to six digits.
    QCOMPARE(dmm.NextSerialNo("CZ"), QString("000001"));
    QCOMPARE(dmm.NextSerialNo("CZ"), QString("000002"));
    QCOMPARE(dmm.NextSerialNo("KF"), QString("000001")); // each kind on its own
    QCOMPARE(dmm.NextSerialNo("ZC"), QString("000001"));
    QCOMPARE(dmm.NextSerialNo("ZK"), QString("000001"));
    // Bills drawn by shops 1001, 1002 and 7 share the one counter of their kind.
    QStringList bills;
    // The shop number is not passed to NextSerialNo, so these four draws continue the single CZ
    // counter: 3, 4, 5, 6.
    for (const QString& shop : {"1001", "1002", "7", "1001"}) {
        bills << "CZ" + shop + dmm.NextSerialNo("CZ");
    }
    QCOMPARE(bills, QStringList({"CZ1001000003", "CZ1002000004", "CZ7000005", "CZ1001000006"}));
    // A serial past six digits is given as it is.
    f.exec("UPDATE BillSerial SET LastSerial = 999999 WHERE Kind = 'KF'");
    QCOMPARE(dmm.NextSerialNo("KF"), QString("1000000"));
    // A store whose counter row went missing starts it again at 1.
    f.exec("DELETE FROM BillSerial WHERE Kind = 'ZK'");
    QCOMPARE(dmm.NextSerialNo("ZK"), QString("000001"));
}

void TestTdmm::emptyingTheJournalsDoesNotRestartSerials() {
    MAKE_STORE(f);
    Tdmm& dmm = f.dmm();
    f.addCard("1");
    f.addTopUp("1", "10", "CZ1001" + dmm.NextSerialNo("CZ"));
    f.addTopUp("1", "10", "CZ1001" + dmm.NextSerialNo("CZ"));
    f.exec("DELETE FROM RechargeRecords");
    f.exec("DELETE FROM UnRecharge");
    // Both journals are empty, yet the counter gives 3: the serial does not come from the greatest
    // bill stored in the journals.
    QCOMPARE(dmm.NextSerialNo("CZ"), QString("000003"));
    // The year-end clear leaves the counter running as well.
    dmm.RunYearClear();
    QCOMPARE(dmm.NextSerialNo("CZ"), QString("000004"));
}

void TestTdmm::billNumbersAreUniqueButNoneRepeats() {
    MAKE_STORE(f);
    f.addTopUp("1", "10", "CZ1001000001");
    // Top-ups and deductions share RechargeRecords (RType 1 and 2 in these tests), and one bill
    // number may not appear in both, even for different cards.
    QVERIFY_THROWS_EXCEPTION(StoreError, f.addDeduction("2", "10", "CZ1001000001"));
    f.addCancellation(1, "1", "10", "ZC1001000001");
    // Cancelled top-ups and cancelled payments share UnRecharge under the same rule.
    QVERIFY_THROWS_EXCEPTION(StoreError, f.addCancellation(2, "1", "10", "ZC1001000001"));
    // Every carried-forward row of the year end has the bill number "None".
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rsn) VALUES ('1', 1, 3, 'None')");
    // A second row with bill 'None' inserts without error: the uniqueness rule does not cover
    // these rows.
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rsn) VALUES ('2', 1, 3, 'None')");
}

void TestTdmm::nextSerialNoRefusesOtherPrefixes() {
    // The connection named here is never opened. Only the four upper-case prefixes are accepted,
    // and lower-case "cz" is refused as well.
    Tdmm dmm(QStringLiteral("no-connection"));
    QVERIFY_THROWS_EXCEPTION(AppError, dmm.NextSerialNo("XX"));
    QVERIFY_THROWS_EXCEPTION(AppError, dmm.NextSerialNo("cz"));
}

// Two workstations draw at the same moment, each on its own connection and thread.
void TestTdmm::twoConnectionsNeverDrawTheSameNumber() {
    MAKE_STORE(f);
    constexpr int perWorker = 150;
    QList<QStringList> drawn(2);
    // Each thread writes only to its own index of drawn and errors, and the main thread reads them
    // only after both waits return.
    QStringList errors(2);
    std::atomic<int> ready{0};
    // Each thread builds its own Tdmm on a connection name unique to its index and backend,
    // because a Qt database connection must be used only in the thread that created it.
    auto worker = [&](int index) {
        const QString name = QStringLiteral("draw-%1-%2").arg(index).arg(f.backend());
        {
            Tdmm dmm(name);
            QString error;
            if (!dmm.OpenConnection(f.settings(), f.programFolder(), DataModuleFixture::cipherKey(),
                                    &error)) {
                errors[index] = error;
                return;
            }
            // The ready count holds both threads until both connections are open, so their 150
            // draws each overlap in time.
            ++ready;
            while (ready.load() < 2) {
                QThread::yieldCurrentThread();
            }
            try {
                for (int i = 0; i < perWorker; ++i) {
                    drawn[index] << dmm.NextSerialNo("KF");
                }
            } catch (const AppError& e) {
                errors[index] = e.message();
            }
            // The connection is closed inside the scope, before the Tdmm and its queries are
            // destroyed.
            dmm.CloseConnection();
        }
        // removeDatabase runs after the braces, once nothing in this thread still holds the
        // connection.
        QSqlDatabase::removeDatabase(name);
    };
    std::unique_ptr<QThread> a(QThread::create(worker, 0));
    std::unique_ptr<QThread> b(QThread::create(worker, 1));
    a->start();
    b->start();
    // Each thread is given up to 120 seconds to finish.
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
    QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
    QStringList all = drawn[0] + drawn[1];
    // 300 numbers are drawn in all.
    QCOMPARE(all.size(), 2 * perWorker);
    all.sort();
    all.removeDuplicates();
    // Still 300 after removing duplicates, so no number was drawn twice.
    QCOMPARE(all.size(), 2 * perWorker);
    QCOMPARE(all.first(), QString("000001"));
    // The first value 000001 and the last 000300, with six-digit padding so that text order is
    // numeric order, show that no number was skipped.
    QCOMPARE(all.last(), QStringLiteral("%1").arg(2 * perWorker, 6, 10, QLatin1Char('0')));
}

void TestTdmm::memberNameOf() {
    MAKE_STORE(f);
    f.addCard("3721", "王小明");
    f.addCard("4000");
    QCOMPARE(f.dmm().MemberNameOf("3721"), QString("王小明"));
    // An unknown card yields the fixed text 无, while a card without a name yields an empty string,
    // which is a distinct answer.
    QCOMPARE(f.dmm().MemberNameOf("9999"), QString("无"));
    // The quotes are searched for as part of the card number and not read as SQL, so no card
    // matches.
    QCOMPARE(f.dmm().MemberNameOf("3721' OR '1'='1"), QString("无"));
    QCOMPARE(f.dmm().MemberNameOf("4000"), QString()); // a card without a name
}

void TestTdmm::checkMemberByNumberOrPhone() {
    MAKE_STORE(f);
    f.addCard("555", "甲", "13800000000");
    f.addCard("13800000000", "乙", "13911111111"); // a card number equal to another's phone
    f.addCard("777", "丙", "13800000000");
    f.addCard("888", "丁", "13700000000", 99); // its level row is missing
    Tdmm& dmm = f.dmm();
    // OpenCheckMember returns whether any card matched by number or by phone, and leaves the
    // matches in aqyCheckMember.
    QVERIFY(dmm.OpenCheckMember("555"));
    QCOMPARE(dmm.aqyCheckMember->text(0, "Pname"), QString("甲"));
    // Card 555 has the shipped level: its name and a rate of 1.00.
    QCOMPARE(dmm.aqyCheckMember->text(0, "LevelName"), QString("普通会员"));
    QCOMPARE(dmm.aqyCheckMember->text(0, "ZkRate"), QString("1.00"));
    // A phone number finds the card whose Tel it is.
    QVERIFY(dmm.OpenCheckMember("13911111111"));
    QCOMPARE(dmm.aqyCheckMember->text(0, "CardNo"), QString("13800000000"));
    // The card whose number matches comes before the cards whose phone matches.
    QVERIFY(dmm.OpenCheckMember("13800000000"));
    QCOMPARE(dmm.aqyCheckMember->recordCount(), 3);
    QCOMPARE(dmm.aqyCheckMember->text(0, "Pname"), QString("乙"));
    QCOMPARE(dmm.aqyCheckMember->text(1, "CardNo"), QString("555"));
    // Card 888 points to level 99, which has no ctLevel row. The check joins the level, so this
    // card is found neither by number nor by phone.
    QVERIFY(!dmm.OpenCheckMember("888"));
    QVERIFY(!dmm.OpenCheckMember("13700000000"));
    QVERIFY(!dmm.OpenCheckMember(""));
}

// The member check reads the card, its level, balance and points in one statement; the card
// look-up followed by the balance and the points statements, one card at a time, is its oracle.
void TestTdmm::memberCheckEqualsTheThreeLookUps() {
    MAKE_STORE(f);
    // Each card below covers a different case: no rows, cancellations only, points only, a shared
    // phone, a mix with ignored types, a number equal to a phone, and a missing level.
    f.addCard("N0", "无记录", "13000000000");
    f.addCard("C1", "撤销", "13100000000");
    f.addTopUp("C1", "50");
    f.addCancellation(1, "C1", "50");
    f.addDeduction("C1", "12.30");
    f.addCancellation(2, "C1", "12.30");
    f.addCard("P2", "只有积分", "13200000000");
    f.addPoints(1, "P2", "7.5");
    f.addPoints(3, "P2", "2.25");
    f.addCard("S3", "共用甲", "13500000000");
    f.addTopUp("S3", "100.10");
    f.addCard("S4", "共用乙", "13500000000");
    f.addDeduction("S4", "0.01");
    f.addPoints(2, "S4", "1");
    f.addCard("M5", "混合", "13600000000", 2);
    f.addTopUp("M5", "100");
    f.addTopUp("M5", "0.35");
    f.addDeduction("M5", "30");
    f.addCancellation(1, "M5", "20");
    f.addCancellation(2, "M5", "10");
    f.addPoints(1, "M5", "5");
    f.addPoints(3, "M5", "3");
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rsn) VALUES ('M5', 7.5, 3, "
           "'None')");
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType) VALUES ('M5', 500, 7)");
    f.exec("INSERT INTO Jifentable (CardNo, jiFenShu, JifenType) VALUES ('M5', 50, 4)");
    f.addCard("13600000000", "号码同电话"); // its number is M5's phone: the number wins
    f.addTopUp("13600000000", "1");
    f.addCard("X6", "无等级", "13700000000", 99);
    f.addTopUp("X6", "5");
    f.exec("INSERT INTO ctLevel (Auid, LevelName, ZkRate, NeedToLevel) "
           "VALUES (2, '金卡', 0.85, 1000)");

    // The oracle looks up the cards alone, with the same level join and the same order, number
    // match first and then CardNo.
    const QString oracleCard =
        "SELECT c.*, l.LevelName, l.ZkRate, l.NeedToLevel FROM CardInfo c "
        "JOIN ctLevel l ON l.Auid = c.LevelId WHERE c.CardNo = :CNo OR c.Tel = :CNo "
        "ORDER BY CASE WHEN c.CardNo = :CNo THEN 0 ELSE 1 END, c.CardNo";
    // The keys include numbers, shared phones, a phone that is also a card number, a card with no
    // level, an unknown key and the empty string.
    const QStringList typed = {"N0",          "C1",          "P2",          "S3",
                               "13500000000", "M5",          "13600000000", "X6",
                               "13700000000", "13000000000", "nobody",      ""};
    int found = 0;
    for (const QString& key : typed) {
        QStringList expected;
        {
            QSqlQuery q = ExecStatement(f.db(), oracleCard, {{"CNo", key}});
            while (q.next()) {
                expected << StoreText(q.value("CardNo")) + "|" + StoreText(q.value("LevelName")) +
                                "|" + moneyText(Money::fromVariant(q.value("ZkRate")));
            }
            q.finish();
        }
        // Each expected row is then given its balance and points from BalanceSql and PointsSql,
        // run separately for its card.
        for (QString& row : expected) {
            const StoreParams p = {{"CNo", row.section('|', 0, 0)}};
            row += "|" + moneyText(Money::fromVariant(ExecScalar(f.db(), Tdmm::BalanceSql(), p))) +
                   "|" + moneyText(Money::fromVariant(ExecScalar(f.db(), Tdmm::PointsSql(), p)));
        }
        QStringList actual;
        // The check's true or false must agree with whether the oracle found any card.
        QCOMPARE(f.dmm().OpenCheckMember(key), !expected.isEmpty());
        StoreQuery* m = f.dmm().aqyCheckMember;
        for (int row = 0; row < m->recordCount(); ++row) {
            actual << m->text(row, "CardNo") + "|" + m->text(row, "LevelName") + "|" +
                          moneyText(m->money(row, "ZkRate")) + "|" +
                          moneyText(m->money(row, "Yue")) + "|" + moneyText(m->money(row, "Jifen"));
            // The lock's sums, one statement, agree too.
            QSqlQuery sums = ExecStatement(f.db(), Tdmm::BalanceAndPointsSql(),
                                           {{"CNo", m->text(row, "CardNo")}});
            // BalanceAndPointsSql returns both sums for one card in a single row. Its text must
            // equal the fields of the check's row from the fourth field on, which are Yue and
            // Jifen.
            QVERIFY(sums.next());
            QCOMPARE(moneyText(Money::fromVariant(sums.value("Yue"))) + "|" +
                         moneyText(Money::fromVariant(sums.value("Jifen"))),
                     actual.last().section('|', 3));
            sums.finish();
        }
        // The failure message shows the key with both row lists, so a mismatch can be read
        // straight from the test output.
        QVERIFY2(actual == expected,
                 qPrintable(key + ": " + actual.join(", ") + " <> " + expected.join(", ")));
        found += actual.size();
    }
    // The table covers what it means to: every kind of card above was found.
    QCOMPARE(found, 10);
    QVERIFY(f.dmm().OpenCheckMember("M5"));
    // M5: 100 + 0.35 − 30 − 20 + 10 + 7.5 = 67.85, and 5 − 3 = 2.00 in points. Types 7 and 4 are
    // ignored, and level Auid 2 gives 金卡.
    QCOMPARE(f.dmm().aqyCheckMember->text(0, "Yue"), QString("67.85"));
    QCOMPARE(f.dmm().aqyCheckMember->text(0, "Jifen"), QString("2.00"));
    QCOMPARE(f.dmm().aqyCheckMember->text(0, "LevelName"), QString("金卡"));
    QVERIFY(f.dmm().OpenCheckMember("P2"));
    // P2 has points only, so its balance is null.
    QVERIFY(f.dmm().aqyCheckMember->isNull(0, "Yue"));
}

void TestTdmm::lookUpsUseTheirIndexes_data() {
    // The backend column chooses the store each row runs on, as AddBackendRows does for the other
    // tests.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QStringList>("indexes");
    // Each entry in indexes lists alternative names separated by "|", and at least one must appear
    // in the plan. This covers an index named differently on each backend, such as the CardInfo
    // key. An empty statement is filled in at run time from the module's sum queries.
    const QList<std::tuple<const char*, QString, QString, QStringList>> cases = {
        {"member check",
         Tdmm::CheckMemberSql(),
         "CNo",
         {"cardinfo_pkey|sqlite_autoindex_CardInfo_1", "ix_cardinfo_tel", "ix_rechargerecords_card",
          "ix_unrecharge_card", "ix_jifentable_card"}},
        {"balance and points",
         Tdmm::BalanceAndPointsSql(),
         "CNo",
         {"ix_rechargerecords_card", "ix_unrecharge_card", "ix_jifentable_card"}},
        {"balance", QString(), "CNo", {"ix_rechargerecords_card", "ix_unrecharge_card"}},
        {"points", QString(), "CNo", {"ix_jifentable_card"}},
        {"top-up bill",
         "SELECT * FROM RechargeRecords WHERE RType = 1 AND Rsn = :bill",
         "bill",
         {"ix_rechargerecords_rsn|ux_rechargerecords_bill"}},
        {"cancelled bill",
         "SELECT * FROM UnRecharge WHERE UType = 1 AND UnSn = :bill",
         "bill",
         {"ix_unrecharge_unsn|ux_unrecharge_cancelled"}},
        {"points of a bill",
         "SELECT * FROM Jifentable WHERE JifenNoStr = :bill",
         "bill",
         {"ix_jifentable_bill"}},
        {"ticket lines", "SELECT * FROM SaleTable WHERE Mid = :bill", "bill", {"ix_saletable_mid"}},
        {"retired number",
         "SELECT * FROM BlackList WHERE CardNo = :bill",
         "bill",
         {"ix_blacklist_card"}},
        {"top-ups of a day",
         MoneyRecords::Listing(MoneyRecords::Mode::TopUp, DateRange::Day(QDate(2024, 3, 1))).sql,
         "st=2024-03-01 00:00:00;et=2024-03-01 23:59:59",
         {"ix_rechargerecords_type_date", "ix_unrecharge_type_date"}},
        {"deductions of a day in a shop",
         MoneyRecords::Listing(MoneyRecords::Mode::Deduction, DateRange::Day(QDate(2024, 3, 1)),
                               1001)
             .sql,
         "st=2024-03-01 00:00:00;et=2024-03-01 23:59:59;shop=1001",
         {"ix_rechargerecords_type_date", "ix_unrecharge_type_date"}},
        {"records of one card",
         MoneyRecords::ConditionListing(StoreBackend::Sqlite, MoneyRecords::Mode::TopUp,
                                        {{"卡号", "=", "1"}})
             ->sql,
         "c0",
         {"ix_rechargerecords_card", "ix_unrecharge_card"}},
        {"totals of a day",
         MoneyRecords::TotalsSql(),
         "st=2024-03-01 00:00:00;et=2024-03-01 23:59:59",
         {"ix_rechargerecords_type_date", "ix_unrecharge_type_date"}},
        {"log of a span of days",
         "SELECT * FROM Applog WHERE logDate >= :st AND logDate <= :et AND UserNo = :u "
         "ORDER BY logDate, Auid",
         "st=2026-12-01;et=2026-12-14 23:59:59;u=1001",
         {"ix_applog_date"}},
    };
    // Every case is added once for each backend, tagged "backend, case name".
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, sql, parameter, indexes] : cases) {
            QTest::addRow("%s, %s", backend, name)
                << QString(backend) << sql << parameter << indexes;
        }
    }
}

// The member check and the bill look-ups seek their rows through indexes: their cost does not
// grow with the other cards' rows.
void TestTdmm::lookUpsUseTheirIndexes() {
    QFETCH(QString, statement);
    QFETCH(QString, parameter);
    QFETCH(QStringList, indexes);
    MAKE_STORE(f);
    // The balance and points cases carry no text: it comes from aqySumJIfen when the row's tag
    // mentions points, and from aqySumYue otherwise.
    if (statement.isEmpty()) {
        StoreQuery* q =
            QTest::currentDataTag() && QByteArray(QTest::currentDataTag()).contains("points")
                ? f.dmm().aqySumJIfen
                : f.dmm().aqySumYue;
        statement = q->sql();
    }
    // "name" takes a number of the card kind; "name=value;..." gives each its own value.
    StoreParams params;
    // A bare name binds 13800000000, a value shaped like a card number or phone. A "name=value"
    // pair binds its own text, and pairs are separated by ";".
    for (const QString& p : parameter.split(';')) {
        const qsizetype eq = p.indexOf('=');
        params.append(eq < 0 ? qMakePair(p, QVariant("13800000000"))
                             : qMakePair(p.left(eq), QVariant(p.mid(eq + 1))));
    }
    const QString plan = planOf(f, statement, params);
    // Each group of alternatives must have at least one name in the plan, compared without regard
    // to case.
    for (const QString& alternatives : indexes) {
        bool found = false;
        for (const QString& index : alternatives.split('|')) {
            found = found || plan.contains(index, Qt::CaseInsensitive);
        }
        QVERIFY2(found, qPrintable(alternatives + " not used:\n" + plan));
    }
    // A PostgreSQL plan may contain no Seq Scan step.
    QVERIFY2(!plan.contains("Seq Scan"), qPrintable(plan));
    // On SQLite, any plan line that begins SCAN on one of these tables, or on the alias c, fails
    // the case, whether or not an index follows.
    QVERIFY2(!QRegularExpression("^SCAN (c|CardInfo|RechargeRecords|UnRecharge|Jifentable|"
                                 "SaleTable|BlackList|Applog)( |$)",
                                 QRegularExpression::MultilineOption)
                  .match(plan)
                  .hasMatch(),
             qPrintable(plan));
}

void TestTdmm::readOptionFlag() {
    MAKE_STORE(f);
    // TdmmOt works through the module it is given and reads and writes OptionTable by row number.
    TdmmOt ot(&f.dmm());
    QCOMPARE(ot.ReadOptionFlag(1), false); // the shipped row 1 is false
    ot.WriteOptionFlag(1, true);
    QCOMPARE(ot.ReadOptionFlag(1), true);
    // A row that does not exist reads as false and raises no error.
    QCOMPARE(ot.ReadOptionFlag(2), false); // no row 2
    f.exec("DELETE FROM OptionTable WHERE olnyId = 1");
    QCOMPARE(ot.ReadOptionFlag(1), false); // no row 1
    ot.aqyOption1->open();
    QCOMPARE(ot.aqyOption1->recordCount(), 0);
    // Writing flag 2 when no row 2 exists stores it, and aqyOption2 then reads it back as 1.
    ot.WriteOptionFlag(2, true);
    ot.aqyOption2->open();
    QCOMPARE(ot.aqyOption2->value(0, "boolValue").toInt(), 1);
}

// A root, its children 101 and 102, and two children of 101, inserted in a scrambled order.
void TestTdmm::categoryTreeWhateverTheInsertOrder() {
    MAKE_STORE(f);
    // The parent id " 101 " has spaces around it, yet its row still lands under 101, so the parent
    // id is matched without the spaces.
    const QList<QStringList> rows = {{"101002", "101", "烫发"},
                                     {"102", "", "商品"},
                                     {"101001", " 101 ", "剪发"},
                                     {"101", "", "服务"}};
    for (const QStringList& r : rows) {
        f.exec("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES (:s, :p, :n)",
               {{"s", r[0]}, {"p", r[1]}, {"n", r[2]}});
    }
    // Category ids are unique: the store refuses a second row with one.
    QVERIFY_THROWS_EXCEPTION(
        StoreError,
        f.exec("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES ('101', '', '服务')"));
    // A row whose parent is missing becomes a top-level node of its own.
    f.exec("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES ('555001', '555', '孤儿')");

    QStandardItemModel tree;
    // A leftover item is added first: FillProKindTree empties the model before filling it, so only
    // 2 top-level rows remain.
    tree.appendRow(new QStandardItem("stale"));
    f.dmm().FillProKindTree(&tree);
    QCOMPARE(tree.rowCount(), 2);
    QStandardItem* root = tree.item(0);
    // The root shows empty parentheses, the label form "(id)name" with no id.
    QCOMPARE(root->text(), QString("()全部类别"));
    QCOMPARE(root->rowCount(), 2);
    // Children are ordered by id, so 101 comes before 102 even though 102 was inserted first.
    QCOMPARE(root->child(0)->text(), QString("(101)服务"));
    QCOMPARE(root->child(1)->text(), QString("(102)商品"));
    QCOMPARE(root->child(0)->rowCount(), 2);
    QCOMPARE(root->child(0)->child(0)->text(), QString("(101001)剪发"));
    QCOMPARE(root->child(0)->child(1)->text(), QString("(101002)烫发"));
    // Each item carries its own id, its parent id and its name in roles, apart from the label
    // text.
    QCOMPARE(root->child(0)->child(1)->data(ProKindSelfIdRole).toString(), QString("101002"));
    QCOMPARE(root->child(0)->child(1)->data(ProKindParentIdRole).toString(), QString("101"));
    QCOMPARE(root->child(0)->child(1)->data(ProKindNameInfoRole).toString(), QString("烫发"));
    // The orphan, whose parent 555 does not exist, becomes a second top-level row beside the root.
    QCOMPARE(tree.item(1)->text(), QString("(555001)孤儿"));

    f.exec("DELETE FROM Prokind");
    // With no categories left the model is emptied completely, and not even the root is added.
    f.dmm().FillProKindTree(&tree);
    QCOMPARE(tree.rowCount(), 0);
}

void TestTdmm::operatorGridMasksBothPasswords() {
    MAKE_STORE(f);
    // Password2 is NULL for this user, which tests masking of a null value too.
    f.exec("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr) "
           "VALUES (1002, '收银', :p, NULL, '0')",
           {{"p", PasswordHash::Hash("1")}});
    StoreQuery* q = f.dmm().aqyUser;
    q->open();
    // The shipped operator 1001 and the one inserted here make 2 rows with 8 columns.
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->fieldNames().size(), 8);
    for (int r = 0; r < 2; ++r) {
        for (const char* field : {"Password1", "Password2"}) {
            const QModelIndex i = q->index(r, q->fieldIndex(field));
            // Both the display and the edit role show the mask, for a stored hash and for the NULL
            // alike.
            QCOMPARE(q->data(i, Qt::DisplayRole).toString(), QString("*****"));
            QCOMPARE(q->data(i, Qt::EditRole).toString(), QString("*****"));
        }
    }
    QCOMPARE(q->value(0, "UserNo").toInt(), 1001);
    // The shipped administrator's passwords are one-way hashes of the initial password.
    QVERIFY(PasswordHash::Verify(q->text(0, "Password1"), "574"));
    QVERIFY(PasswordHash::Verify(q->text(0, "Password2"), "574"));
}

// The open ticket's lines live in memory: Amt = Qty x Price, null when either is null.
void TestTdmm::saleLinesCalculateAmtAndStayInMemory() {
    MAKE_STORE(f);
    StoreQuery* sale = f.dmm().aqySale;
    sale->open();
    QCOMPARE(sale->recordCount(), 0);
    QVERIFY(sale->hasField("Amt"));
    QVERIFY(sale->hasField("Mid"));
    // appendRow returns the index of the new row, and the row lives only in memory.
    const int a = sale->appendRow();
    sale->setValue(a, "Mid", "guid");
    sale->setValue(a, "Qty", "3");
    sale->setValue(a, "Price", "2.35");
    const int b = sale->appendRow();
    sale->setValue(b, "Qty", "1");
    // Amt = Qty × Price = 3 × 2.35 = 7.05.
    QCOMPARE(sale->text(a, "Amt"), QString("7.05"));
    // Row b has no Price, so its Amt is null.
    QVERIFY(sale->isNull(b, "Amt"));
    QCOMPARE(sale->data(sale->index(a, sale->fieldIndex("Amt"))).toString(), QString("7.05"));
    // Amt is calculated, so writing to it raises StoreError.
    QVERIFY_THROWS_EXCEPTION(StoreError, sale->setValue(a, "Amt", "1"));
    QVERIFY(sale->removeRows(b, 1));
    QCOMPARE(sale->recordCount(), 1);
    // Nothing reached SaleTable: appending, editing and removing rows touched memory only.
    QCOMPARE(ExecScalar(f.db(), "SELECT COUNT(*) FROM SaleTable").toInt(), 0);
    // Closing drops the in-memory rows.
    sale->close();
    QCOMPARE(sale->recordCount(), 0);

    const QString guid = Tdmm::NewGuidStr();
    f.exec("INSERT INTO SaleTable (Mid, Goodsname, Qty, Price) VALUES (:g, 'x', 1.5, 0.33)",
           {{"g", guid}});
    StoreQuery* detail = f.dmm().aqySaleDetail;
    detail->setParameter("Guid", guid);
    detail->open();
    // 1.5 × 0.33 = 0.495, shown as 0.50 to two places; Qty 1.5 shows as 1.50.
    QCOMPARE(detail->text(0, "Amt"), QString("0.50"));
    QCOMPARE(detail->text(0, "Qty"), QString("1.50"));
}

void TestTdmm::serverNowInWholeSecondsWithFallBack() {
    MAKE_STORE(f);
    Tdmm& dmm = f.dmm();
    // The lower bound is set 2 seconds early to allow for a server clock slightly behind the
    // workstation.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QDateTime now = dmm.ServerNow();
    QVERIFY(now.isValid());
    // ServerNow drops milliseconds, giving whole seconds.
    QCOMPARE(now.time().msec(), 0);
    QVERIFY2(qAbs(now.secsTo(before)) < 60, qPrintable(DateTimeText(now)));
    // The text form is 19 characters, as in 2024-12-31 23:59:59.
    QCOMPARE(dmm.ServerNowText().size(), 19);

    // setServerClock replaces the server's time. The 500 ms are cut off, not rounded, so the text
    // stays at 23:59:59.
    dmm.setServerClock([] { return QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 500)); });
    QCOMPARE(dmm.ServerNowText(), QString("2024-12-31 23:59:59"));
    // An empty function gives the time back to the database.
    dmm.setServerClock({});

    // Without a connection: the workstation clock, never an error.
    Clock::Fix(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
    dmm.CloseConnection();
    QCOMPARE(dmm.ServerNowText(), QString("2023-01-02 03:04:05"));
    Clock::Fix(QDateTime());
}

// PostgreSQL gives QDateTime and QDate, SQLite text: both read back as the stored text.
void TestTdmm::datesReadBackAsTheStoredText() {
    MAKE_STORE(f);
    // The stored values are date-only and date-time text in the store's own columns.
    f.exec("INSERT INTO CardInfo (CardNo, Birthday, RegisterDate, InvaildDate) "
           "VALUES ('d', '1990-02-28', '2024-03-31 23:59:59', '2025-01-01')");
    StoreQuery* q = f.dmm().aqyCardinfo2;
    q->setParameter("CNo", "d");
    q->open();
    // value() reads the same text on both backends, even though PostgreSQL returns a QDateTime.
    QCOMPARE(q->value(0, "RegisterDate").toString(), QString("2024-03-31 23:59:59"));
    QCOMPARE(q->text(0, "Birthday"), QString("1990-02-28"));
    QCOMPARE(q->text(0, "InvaildDate"), QString("2025-01-01"));
    // StoreDateTime turns the stored value into a QDateTime with no time-zone shift.
    QCOMPARE(StoreDateTime(q->value(0, "RegisterDate")),
             QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    // Goods get the time they were added from the database, in local time.
    f.exec("INSERT INTO Base_table (barcode, goodsname) VALUES ('1', 'x')");
    const QDateTime added = StoreDateTime(ExecScalar(f.db(), "SELECT inputdate FROM Base_table"));
    // The database's fill-in time lies within a minute of ServerNow.
    QVERIFY2(qAbs(added.secsTo(f.dmm().ServerNow())) < 60, qPrintable(DateTimeText(added)));
}

void TestTdmm::writeAppLogStoresTheGivenTime() {
    MAKE_STORE(f);
    Tdmm& dmm = f.dmm();
    // The log row takes the time passed in, not the current time.
    QVERIFY(dmm.WriteAppLog(1001, "登陆系统", QDateTime(QDate(2024, 2, 29), QTime(8, 30, 0))));
    // Quotes and the semicolon are stored unchanged, so the text is bound as a value and not
    // written into the statement.
    QVERIFY(dmm.WriteAppLog(1002, "它's \"quoted\"; DROP TABLE Applog",
                            QDateTime(QDate(2024, 3, 1), QTime(9, 0, 1))));
    dmm.aqyLog->open();
    QCOMPARE(dmm.aqyLog->recordCount(), 2);
    QCOMPARE(dmm.aqyLog->text(0, "logDate"), QString("2024-02-29 08:30:00"));
    QCOMPARE(dmm.aqyLog->value(0, "UserNo").toInt(), 1001);
    QCOMPARE(dmm.aqyLog->text(0, "Remark"), QString("登陆系统"));
    QCOMPARE(dmm.aqyLog->text(1, "Remark"), QString("它's \"quoted\"; DROP TABLE Applog"));
    // A failed insert reports false and throws nothing.
    f.exec("DROP TABLE Applog");
    // With the table gone, the insert fails and WriteAppLog returns false instead of throwing.
    QVERIFY(!dmm.WriteAppLog(1001, "x", QDateTime::currentDateTime()));
}

void TestTdmm::queryErrorsCarryTheDriverText() {
    MAKE_STORE(f);
    StoreQuery* q = f.dmm().aqyQuery;
    try {
        // A bad statement raises StoreError carrying the driver's message, which names the missing
        // table.
        q->open("SELECT * FROM NoSuchTable", {});
        QFAIL("a bad statement opened");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("nosuchtable", Qt::CaseInsensitive), qPrintable(e.message()));
    }
    // After the failure the query stays closed, and reading any value raises StoreError.
    QVERIFY(!q->isOpen());
    QVERIFY_THROWS_EXCEPTION(StoreError, q->value(0, "x"));
    // A write through a scratch query reports the rows it changed.
    f.addCard("1");
    // open also runs writes, and rowsAffected then counts the rows changed, 1 here.
    q->open("UPDATE CardInfo SET Pname = :n WHERE CardNo = :c", {{"n", "x"}, {"c", "1"}});
    QCOMPARE(q->rowsAffected(), 1);
    // The text widths that pages check before writing.
    QCOMPARE(StoreSchema::TextWidth("cardinfo", "CARDNO"), 100);
    QCOMPARE(StoreSchema::TextWidth("UserInfo", "UserName"), 20);
    // Remark gives 0, an answer distinct from the −1 returned for LevelId and for a column that
    // does not exist.
    QCOMPARE(StoreSchema::TextWidth("CardInfo", "Remark"), 0);
    QCOMPARE(StoreSchema::TextWidth("CardInfo", "LevelId"), -1);
    QCOMPARE(StoreSchema::TextWidth("CardInfo", "NoSuchColumn"), -1);
}

void TestTdmm::closeAllQueries() {
    MAKE_STORE(f);
    f.dmm().aqyShop->open();
    f.dmm().aqyUser->open();
    // The shipped store has a single shop row.
    QCOMPARE(f.dmm().aqyShop->recordCount(), 1);
    QCOMPARE(f.dmm().aqyShop->text(0, "ShopName"), QString("总店"));
    // The module registers 37 named queries, and query() finds each one by its name.
    QCOMPARE(f.dmm().queries().size(), 37);
    QVERIFY(f.dmm().query("aqyTiChangDetail") == f.dmm().aqyTiChangDetail);
    f.dmm().CloseAllQueries();
    for (StoreQuery* q : f.dmm().queries()) {
        QVERIFY2(!q->isOpen(), qPrintable(q->name()));
    }
    // After CloseAllQueries every query reports closed, and its model shows no rows.
    QCOMPARE(f.dmm().aqyShop->rowCount(), 0);
}

// Statements stay prepared on their connection between runs: every run still sees the store as
// it is now, a run inside a read of the same statement does not cut that read short, and a
// connection closed and opened again prepares afresh.
void TestTdmm::keptStatementsFollowTheStore() {
    MAKE_STORE(f);
    for (const char* card : {"1", "2", "3"}) {
        f.addCard(card);
    }
    QSqlDatabase db = f.db();
    const QString cards = "SELECT CardNo FROM CardInfo WHERE CardNo >= :c ORDER BY CardNo";
    // CardNo is compared as text, so ">= '0'" selects every card here.
    const auto firstCard = [&] { return ExecScalar(db, cards, {{"c", "0"}}).toString(); };
    QCOMPARE(firstCard(), QString("1"));
    // One run leaves at least one statement prepared on the connection.
    const int kept = PreparedStatementCount(db);
    QVERIFY(kept > 0);
    QCOMPARE(firstCard(), QString("1"));
    // A second run of the same text reuses the kept statement and adds none.
    QCOMPARE(PreparedStatementCount(db), kept);

    // Another workstation's change is seen by the next run of the kept statement.
    QSqlDatabase other = f.openConnection("other");
    ExecChange(other, "DELETE FROM CardInfo WHERE CardNo = :c", {{"c", "1"}});
    // Card 1 was deleted through the other connection, so the kept statement now returns 2.
    QCOMPARE(firstCard(), QString("2"));
    // The other connection keeps its own set of statements, here just its DELETE.
    QCOMPARE(PreparedStatementCount(other), 1);

    // The same statement run while its rows are being read: both reads are whole. (On
    // PostgreSQL a read ends when another statement runs on its connection, kept or not.)
    if (!f.isPostgres()) {
        QStringList outer;
        QStringList inner;
        // The outer read walks cards 2 and 3. For each one the same text runs again from that
        // card: from 2 it yields 2 and 3, and from 3 it yields 3, so the inner list is 2, 3, 3.
        QSqlQuery q = ExecStatement(db, cards, {{"c", "0"}});
        while (q.next()) {
            outer << q.value(0).toString();
            QSqlQuery again = ExecStatement(db, cards, {{"c", q.value(0).toString()}});
            while (again.next()) {
                inner << again.value(0).toString();
            }
            again.finish();
        }
        q.finish();
        QCOMPARE(outer, QStringList({"2", "3"}));
        QCOMPARE(inner, QStringList({"2", "3", "3"}));
    }

    // A table that goes away fails the kept statement with the driver's text; once it is back,
    // the statement runs again.
    f.exec("ALTER TABLE CardInfo RENAME TO CardInfoAway");
    // With the table renamed away, the kept statement fails with StoreError.
    QVERIFY_THROWS_EXCEPTION(StoreError, firstCard());
    f.exec("ALTER TABLE CardInfoAway RENAME TO CardInfo");
    // Once the table is back under its name, the same statement runs again.
    QCOMPARE(firstCard(), QString("2"));

    // The checkout's positional statements and ExecStatement share the kept set.
    QSqlQuery& byPosition = f.dmm().Prepared("SELECT Pname FROM CardInfo WHERE CardNo = ?");
    QCOMPARE(&f.dmm().Prepared("SELECT Pname FROM CardInfo WHERE CardNo = ?"), &byPosition);

    // Closed and opened again on the same driver: the statements of the old session are let go.
    ForgetPreparedStatements(db);
    QCOMPARE(PreparedStatementCount(db), 0);
    db.close();
    // The connection reopens on the same settings, and the statement is prepared afresh.
    QVERIFY(OpenStoreConnection(db, nullptr));
    QCOMPARE(firstCard(), QString("2"));
    // The data module's own close and open.
    db = QSqlDatabase();
    other = QSqlDatabase();
    f.dmm().CloseConnection();
    QString error;
    QVERIFY2(f.dmm().OpenConnection(f.settings(), f.programFolder(), f.cipherKey(), &error),
             qPrintable(error));
    // After the module reopens, the member check runs on the new connection.
    QVERIFY(f.dmm().OpenCheckMember("3"));
    QCOMPARE(f.dmm().aqyCheckMember->text(0, "CardNo"), QString("3"));
    QVERIFY(f.dmm().OpenCheckMember("3"));
    // Running the check twice still gives one row, with no leftover rows from the first run.
    QCOMPARE(f.dmm().aqyCheckMember->recordCount(), 1);
}

// QTEST_MAIN creates the application object and runs every slot of TestTdmm, each _data slot
// before its test.
QTEST_MAIN(TestTdmm)
#include "test_tdmm.moc"
