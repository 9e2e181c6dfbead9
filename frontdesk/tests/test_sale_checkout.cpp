// Recording a paid ticket on SQLite and PostgreSQL: the rows column by column, levels, a failure
// that leaves nothing, two workstations on one card (two connections step by step, and two
// processes at once), and a process killed inside the transaction or just after its commit.
#include "DataModuleFixture.h"
#include "DesCipher.h"
#include "OptionIni.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "TestPostgres.h"

#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <csignal>

namespace {

// The key is read once and shared by every payment built here. The deduction's vkr column is
// checked against the amount text encrypted with this same key.
const QString key = DataModuleFixture::cipherKey();
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));

// Expects text that parses as money. Every literal passed in this file is a plain decimal such as
// "40.5".
Money M(const char* text) {
    return Money::parse(QString::fromUtf8(text)).value();
}

// Reads the first column of the first row as an int. Besides COUNT queries it also reads a card's
// LevelId.
int count(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return ExecScalar(f.db(), sql, params).toInt();
}

QString text(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return StoreText(ExecScalar(f.db(), sql, params));
}

// Old price and price are set to the same value and the unit is fixed, so the expected SaleTable
// rows repeat the price twice. Commission defaults to "0", which is stored as 0.00.
SaleCheckout::Line line(const char* barcode, const char* name, const char* qty, const char* price,
                        const char* employee = "", const char* ticheng = "0") {
    SaleCheckout::Line l;
    l.Barcode = QString::fromUtf8(barcode);
    l.Goodsname = QString::fromUtf8(name);
    l.Danwei = QStringLiteral("次");
    l.Employee = QString::fromUtf8(employee);
    l.Qty = M(qty);
    l.OldPrice = M(price);
    l.Price = M(price);
    l.Ticheng = M(ticheng);
    return l;
}

// Each call draws a new bill number from shop 1001. A test that needs the same bill twice, like
// the retry, must build the Payment once and pass it again.
SaleCheckout::Payment payment(Tdmm& dmm, const QString& cardNo, const char* amount,
                              QList<SaleCheckout::Line> lines = {}) {
    SaleCheckout::Payment p;
    p.cardNo = cardNo;
    p.amount = M(amount);
    p.amountText = QString::fromUtf8(amount);
    p.memo = QStringLiteral("备注一");
    // In a fresh store the first draw gives the bill compared in memberPaymentRows.
    p.bill = Sale::DrawBill(dmm, 1001);
    p.shopNo = 1001;
    p.userNo = 1001;
    p.cipherKey = key;
    p.lines = std::move(lines);
    return p;
}

// Levels above the default one (Auid 1, threshold 0): 2 at 50, 3 at 100, 4 and 5 both at 1000.
void addLevels(DataModuleFixture& f) {
    for (const char* row :
         {"'银卡', 0.9, 50", "'金卡', 0.8, 100", "'钻石甲', 0.7, 1000", "'钻石乙', 0.7, 1000"}) {
        // The rows are inserted in order, so the two levels with equal thresholds get increasing
        // Auids. The tie case in levelsInTheStore depends on that order.
        f.exec(QStringLiteral("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES (%1)")
                   .arg(QLatin1String(row)));
    }
}

// The trigger, and on PostgreSQL also its function, has a fixed name. Only one injected failure
// can exist at a time, so dropFailure must run before the next injectFailure. On PostgreSQL, a
// second CREATE FUNCTION would otherwise collide.
void injectFailure(DataModuleFixture& f, const char* table) {
    if (f.isPostgres()) {
        f.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
        f.exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON %1 FOR EACH ROW "
                              "EXECUTE FUNCTION injected()")
                   .arg(QLatin1String(table)));
    } else {
        // SQLite needs no separate function: RAISE(ABORT) inside the trigger body aborts the
        // insert with the given message.
        f.exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON %1 "
                              "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                   .arg(QLatin1String(table)));
    }
}

void dropFailure(DataModuleFixture& f, const char* table) {
    if (f.isPostgres()) {
        f.exec(QStringLiteral("DROP TRIGGER injected ON %1").arg(QLatin1String(table)));
        f.exec("DROP FUNCTION injected()");
    } else {
        // SQLite trigger names are unique across the schema, so no table is named here.
        f.exec("DROP TRIGGER injected");
    }
}

// The other workstation's data module on the same store.
std::unique_ptr<Tdmm> secondDesk(DataModuleFixture& f) {
    // The suffix keeps this connection name distinct from the fixture's in Qt's connection
    // registry. The same settings open the same store through a second, independent connection.
    auto dmm = std::make_unique<Tdmm>(f.dmm().connectionName() + QStringLiteral("-b"));
    QString error;
    if (!dmm->OpenConnection(f.settings(), f.programFolder(), key, &error)) {
        // The test cannot go on without the second desk, so an open failure aborts the run.
        qFatal("%s", qPrintable(error));
    }
    return dmm;
}

QProcess* startWorker(DataModuleFixture& f, const QStringList& args, QObject* parent) {
    // The settings are written to the ini in the program folder first, so the worker process opens
    // the same store as this test.
    f.settings().write(OptionIni(f.programFolder()));
    auto* p = new QProcess(parent);
    // The worker's stderr goes straight to the test output, while stdout stays in the pipe for the
    // result lines read back here.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(SALE_WORKER), QStringList{f.programFolder()} + args);
    return p;
}

// Blocks until the worker has written a whole line (no sleeping: the read waits on the pipe).
QString readLine(QProcess& p) {
    while (!p.canReadLine()) {
        // Each wait lasts up to 60 s. On timeout a marker text is returned instead of a line, so
        // the caller's QCOMPARE fails and shows the process error.
        if (!p.waitForReadyRead(60000)) {
            return QStringLiteral("<no line: %1>").arg(p.errorString());
        }
    }
    return QString::fromUtf8(p.readLine()).trimmed();
}

} // namespace

class TestSaleCheckout : public QObject {
    Q_OBJECT

private slots:
    void memberPaymentRows_data() { AddBackendRows(); }
    void memberPaymentRows();
    void levelsInTheStore_data() { AddBackendRows(); }
    void levelsInTheStore();
    void retailPaymentRows_data() { AddBackendRows(); }
    void retailPaymentRows();
    void failureLeavesNothingAndRetryWritesOnce_data() { AddBackendRows(); }
    void failureLeavesNothingAndRetryWritesOnce();
    void freshCardBetweenWorkstations_data() { AddBackendRows(); }
    void freshCardBetweenWorkstations();
    void twoProcessesPayFromOneCard_data() { AddBackendRows(); }
    void twoProcessesPayFromOneCard();
    void killedProcess_data();
    void killedProcess();
};

void TestSaleCheckout::memberPaymentRows() {
    MAKE_STORE(f);
    // A fixed server clock makes the recorded times compare exactly.
    f.dmm().setServerClock([] { return serverTime; });
    addLevels(f);
    // With a rate of 10, points are the amount divided by 10: 95 gives 9.5.
    f.exec("UPDATE JifenRate SET JifenRate = 10");
    f.addCard("3054211", "张三", "13800138000");
    f.addTopUp("3054211", "200");
    f.addPoints(1, "3054211", "40.5");
    const SaleCheckout::Payment p =
        payment(f.dmm(), "3054211", "95",
                {line("1001", "剪发", "1", "40", "Tom", "5.5"), line("1002", "洗发", "2", "25"),
                 line("1001", "剪发", "0.5", "10", "李四")});
    QCOMPARE(p.bill, QString("KF1001000001"));
    // The balance goes from 200 to 200 - 95 = 105. Points go from 40.5 to 40.5 + 9.5 = 50, which
    // is exactly level 2's threshold.
    const SaleCheckout::Outcome out = SaleCheckout::Record(f.dmm(), p);
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    QVERIFY(out.member);
    QCOMPARE(out.time, QString("2026-12-14 10:30:00"));
    QCOMPARE(out.balanceBefore, M("200"));
    QCOMPARE(out.balanceAfter, M("105"));
    QCOMPARE(out.pointsBefore, M("40.5"));
    QCOMPARE(out.pointsEarned, M("9.5"));
    QCOMPARE(out.newLevel.value_or(0), 2); // 40.50 + 9.50 is the threshold itself

    // The deduction, column by column.
    QSqlQuery q =
        ExecStatement(f.db(), "SELECT CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, UserNo, GUIDSTR, "
                              "ModifyState, Remark, BrovoGUID, vkr, ctmemo FROM RechargeRecords "
                              "WHERE RType = 2");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("3054211"));
    QCOMPARE(Money::fromVariant(q.value(1)), M("95"));
    QCOMPARE(q.value(2).toInt(), 2);
    QCOMPARE(StoreText(q.value(3)), QString("2026-12-14 10:30:00"));
    QCOMPARE(q.value(4).toString(), QString("KF1001000001"));
    QCOMPARE(q.value(5).toInt(), 1001);
    QCOMPARE(q.value(6).toInt(), 1001);
    QCOMPARE(q.value(7).toString(), out.guid);
    QCOMPARE(q.value(8).toString(), QString("N"));
    // Remark holds the balance after the deduction as text with two decimals.
    QCOMPARE(q.value(9).toString(), QString("105.00"));
    QCOMPARE(q.value(10).toString(), QString(""));
    // The empty string above must be a real empty value, not a NULL.
    QVERIFY(!q.value(10).isNull());
    // The encrypted value is built from the amount text "95" as typed, not from a formatted
    // "95.00".
    QCOMPARE(q.value(11).toString(), DesEncryptHex("95", key).value());
    QCOMPARE(q.value(12).toString(), QString("备注一"));
    QVERIFY(!q.next());
    q.finish();

    // The lines in their order, each linked to the deduction.
    q = ExecStatement(f.db(), "SELECT Mid, Barcode, Goodsname, Qty, Danwei, OldPrice, Price, "
                              "Employee, Ticheng, IsPrinted FROM SaleTable ORDER BY Auid");
    const QStringList expected[] = {
        {"1001", "剪发", "1.00", "次", "40.00", "40.00", "Tom", "5.50"},
        {"1002", "洗发", "2.00", "次", "25.00", "25.00", "", "0.00"},
        {"1001", "剪发", "0.50", "次", "10.00", "10.00", "李四", "0.00"},
    };
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), out.guid);
        QCOMPARE(q.value(1).toString(), e[0]);
        QCOMPARE(q.value(2).toString(), e[1]);
        QCOMPARE(Money::fromVariant(q.value(3))->toString(), e[2]);
        QCOMPARE(q.value(4).toString(), e[3]);
        QCOMPARE(Money::fromVariant(q.value(5))->toString(), e[4]);
        QCOMPARE(Money::fromVariant(q.value(6))->toString(), e[5]);
        QCOMPARE(q.value(7).toString(), e[6]);
        QCOMPARE(Money::fromVariant(q.value(8))->toString(), e[7]);
        // A newly recorded line has no printed flag yet.
        QVERIFY(q.value(9).isNull());
    }
    QVERIFY(!q.next());
    q.finish();

    // The points row and the new level.
    q = ExecStatement(f.db(), "SELECT jfDate, CardNo, jiFenShu, JifenType, JifenNoStr, Beizhu, "
                              "ShopNo FROM Jifentable WHERE JifenType = 1 AND JifenNoStr <> "
                              "'无单号'");
    QVERIFY(q.next());
    QCOMPARE(StoreText(q.value(0)), QString("2026-12-14 10:30:00"));
    QCOMPARE(q.value(1).toString(), QString("3054211"));
    QCOMPARE(Money::fromVariant(q.value(2)), M("9.5"));
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toString(), QString("KF1001000001"));
    QCOMPARE(q.value(5).toString(), QString("10元积1分,消费自动累加的积分"));
    QCOMPARE(q.value(6).toString(), QString("1001"));
    QVERIFY(!q.next());
    q.finish();
    // The card's level is raised in the same recording, from the default 1 to 2.
    QCOMPARE(count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'"), 2);
    QVERIFY(SaleCheckout::DeductionExists(f.dmm(), out.guid));
    // A newly generated GUID matches no deduction, so the lookup does not just report true.
    QVERIFY(!SaleCheckout::DeductionExists(f.dmm(), Tdmm::NewGuidStr()));
}

void TestSaleCheckout::levelsInTheStore() {
    MAKE_STORE(f);
    addLevels(f);
    struct Case {
        const char* tag;
        int levelBefore;
        const char* pointsBefore;
        const char* amount; // rate 1
        int levelAfter;
    };
    // Worked cases: 0 + 100 = 100 reaches level 3 and passes level 2 on the way. 10 + 500 = 510
    // still stops at 3 because 4 needs 1000. 40 + 9.99 = 49.99 stays at 2. 999 + 1 = 1000 meets
    // both 1000 thresholds and takes level 5. A level-3 card keeps level 3 even with 1 point.
    const Case cases[] = {
        {"exact threshold", 1, "0", "100", 3},
        {"two passed", 1, "10", "500", 3},
        {"below every higher", 2, "40", "9.99", 2},
        {"tie: the last of equal thresholds", 1, "999", "1", 5},
        {"never lower", 3, "0", "1", 3},
    };
    int card = 0;
    for (const Case& c : cases) {
        // Each case uses its own card number, so earlier cases cannot change the balance or points
        // of later ones.
        const QString cardNo = QString::number(++card);
        f.addCard(cardNo, QString(), QString(), c.levelBefore);
        f.addTopUp(cardNo, "1000");
        f.addPoints(2, cardNo, c.pointsBefore);
        const SaleCheckout::Outcome out =
            SaleCheckout::Record(f.dmm(), payment(f.dmm(), cardNo, c.amount));
        QVERIFY2(out.result == SaleCheckout::Result::Recorded, c.tag);
        QVERIFY2(count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = :c", {{"c", cardNo}}) ==
                     c.levelAfter,
                 c.tag);
    }
}

void TestSaleCheckout::retailPaymentRows() {
    MAKE_STORE(f);
    // Card "00" is paid as a non-member: no balance is checked and no points row is written.
    const SaleCheckout::Outcome out = SaleCheckout::Record(
        f.dmm(), payment(f.dmm(), "00", "35.5", {line("1001", "剪发", "1", "35.5")}));
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    QVERIFY(!out.member);
    // For this payment the Remark holds the negated amount rather than a remaining balance.
    QCOMPARE(text(f, "SELECT Remark FROM RechargeRecords WHERE RType = 2 AND CardNo = '00'"),
             QString("-35.50"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable WHERE Mid = :g", {{"g", out.guid}}), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 0);
    // Without lines, only the deduction.
    const SaleCheckout::Outcome bare = SaleCheckout::Record(f.dmm(), payment(f.dmm(), "00", "0"));
    QCOMPARE(int(bare.result), int(SaleCheckout::Result::Recorded));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 2);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 1);
}

void TestSaleCheckout::failureLeavesNothingAndRetryWritesOnce() {
    MAKE_STORE(f);
    addLevels(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "200");
    // The points insert comes after the deduction and lines. Making it fail checks that the
    // earlier inserts are rolled back with it.
    injectFailure(f, "Jifentable");
    const SaleCheckout::Payment p =
        payment(f.dmm(), "3054211", "120",
                {line("1001", "剪发", "1", "100"), line("1002", "洗发", "1", "20")});
    const SaleCheckout::Outcome failed = SaleCheckout::Record(f.dmm(), p);
    QCOMPARE(int(failed.result), int(SaleCheckout::Result::Failed));
    QVERIFY2(failed.reason.contains("injected failure"), qPrintable(failed.reason));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 0);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 0);
    // The level stays at the default because the level change is rolled back too.
    QCOMPARE(count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'"), 1);

    // The retry, with the same ticket and bill number: one deduction, its lines once.
    dropFailure(f, "Jifentable");
    // The same Payment is reused, so the retry carries the same ticket and bill as the failed
    // attempt.
    const SaleCheckout::Outcome paid = SaleCheckout::Record(f.dmm(), p);
    QCOMPARE(int(paid.result), int(SaleCheckout::Result::Recorded));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable WHERE Mid = :g", {{"g", paid.guid}}), 2);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 2);
    // With the points rate at its default, 120 points pass the 100 threshold, so the card rises to
    // level 3.
    QCOMPARE(count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'"), 3);

    // A failing deduction insert and a store without a points rate fail the same way.
    injectFailure(f, "RechargeRecords");
    QCOMPARE(int(SaleCheckout::Record(f.dmm(), payment(f.dmm(), "3054211", "1")).result),
             int(SaleCheckout::Result::Failed));
    dropFailure(f, "RechargeRecords");
    // Without a rate row, recording fails instead of writing a deduction with no points.
    f.exec("DELETE FROM JifenRate");
    QCOMPARE(int(SaleCheckout::Record(f.dmm(), payment(f.dmm(), "3054211", "1")).result),
             int(SaleCheckout::Result::Failed));
    // A rate of 0 fails as well. Only the retry's one deduction remains in the table.
    f.exec("INSERT INTO JifenRate (JifenRate) VALUES (0)");
    QCOMPARE(int(SaleCheckout::Record(f.dmm(), payment(f.dmm(), "3054211", "1")).result),
             int(SaleCheckout::Result::Failed));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 1);

    // A commit refused by the store is no success: the deduction is looked up, and is not there.
    if (f.isPostgres()) {
        // The rate is set back to 1 first, so this payment gets past the rate check and reaches
        // the commit.
        f.exec("UPDATE JifenRate SET JifenRate = 1");
        f.exec("CREATE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'refused at commit'; END $$");
        // A deferred constraint trigger fires only at COMMIT. Every statement succeeds, and only
        // the commit itself is refused.
        f.exec("CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON RechargeRecords "
               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION at_commit()");
        const SaleCheckout::Outcome refused =
            SaleCheckout::Record(f.dmm(), payment(f.dmm(), "3054211", "1"));
        QCOMPARE(int(refused.result), int(SaleCheckout::Result::Failed));
        QVERIFY2(refused.reason.contains("refused at commit"), qPrintable(refused.reason));
        QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 1);
        // The only points row is the retry's, so nothing from the refused transaction stayed.
        QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 1);
    }
}

// Workstation A checks the member in; workstation B changes the card before A pays. A's payment
// takes the card as it stands then, not as A's labels show it.
void TestSaleCheckout::freshCardBetweenWorkstations() {
    MAKE_STORE(f);
    // B opens its own connection, so its payment is committed independently of A's data module.
    std::unique_ptr<Tdmm> b = secondDesk(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100");
    f.dmm().setServerClock([] { return serverTime; });

    // A reads a balance of 100 here, before B pays.
    const Sale::CheckResult checked = Sale::CheckMember(f.dmm(), "3054211", false);
    QCOMPARE(checked.member.balance.value_or(Money()), M("100"));
    QCOMPARE(int(SaleCheckout::Record(*b, payment(*b, "3054211", "80")).result),
             int(SaleCheckout::Result::Recorded));
    // B's 80 has left 100 - 80 = 20. A's payment of 50 must be judged against 20 read at recording
    // time, not the 100 read at check-in.
    SaleCheckout::Outcome out = SaleCheckout::Record(
        f.dmm(), payment(f.dmm(), "3054211", "50", {line("1", "剪发", "1", "50")}));
    QCOMPARE(int(out.result), int(SaleCheckout::Result::OverBalance));
    QCOMPARE(out.balanceBefore, M("20"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 0);
    // The one points row is B's, written with its deduction.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 1);

    // The whole fresh balance passes and leaves 0; with overdraft allowed it may go below.
    out = SaleCheckout::Record(f.dmm(), payment(f.dmm(), "3054211", "20"));
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    QCOMPARE(out.balanceAfter.toString(), QString("0.00"));
    SaleCheckout::Payment over = payment(f.dmm(), "3054211", "5");
    over.allowOverdraft = true;
    // The balance is 0 here, so 5 more goes to -5.00. This is allowed only because allowOverdraft
    // is set.
    out = SaleCheckout::Record(f.dmm(), over);
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    QCOMPARE(text(f, "SELECT Remark FROM RechargeRecords WHERE GUIDSTR = :g", {{"g", out.guid}}),
             QString("-5.00"));

    // Reported lost, expired or gone meanwhile: refused, nothing written.
    struct Case {
        const char* change;
        SaleCheckout::Result result;
    };
    // The cases run in order, and each builds on the card state left by the one before. The expiry
    // case first restores the normal state, and the third case switches expiry off again.
    const Case cases[] = {
        {"UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = '3054211'",
         SaleCheckout::Result::NotNormal},
        {"UPDATE CardInfo SET CardState = '正常', IsInvaildDate = 1, InvaildDate = '2026-12-13' "
         "WHERE CardNo = '3054211'",
         SaleCheckout::Result::Expired},
        {"UPDATE CardInfo SET IsInvaildDate = 0, LevelId = 99 WHERE CardNo = '3054211'",
         SaleCheckout::Result::NotFound},
        {"DELETE FROM CardInfo WHERE CardNo = '3054211'", SaleCheckout::Result::NotFound},
    };
    const int deductions = count(f, "SELECT COUNT(*) FROM RechargeRecords");
    for (const Case& c : cases) {
        // The change goes through B's connection, so A sees it only by reading the card again when
        // recording.
        ExecChange(b->cnn, QString::fromUtf8(c.change));
        SaleCheckout::Payment p = payment(f.dmm(), "3054211", "1");
        // Overdraft is allowed so that balance cannot be the reason for a refusal. Only the card
        // state decides.
        p.allowOverdraft = true;
        out = SaleCheckout::Record(f.dmm(), p);
        QVERIFY2(out.result == c.result, c.change);
    }
    // After the loop out holds the last case, a deleted card. QCOMPARE checks it again and prints
    // both values if it differs.
    QCOMPARE(out.result, SaleCheckout::Result::NotFound);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), deductions);
}

// Two processes pay 1.00 a hundred times each from a card that holds 150.00: exactly 150
// succeed, the balance never goes below zero, and each success is one deduction with its lines
// and its own bill number.
void TestSaleCheckout::twoProcessesPayFromOneCard() {
    MAKE_STORE(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "150");
    QObject owner;
    // Both workers start before either is awaited, so their payments run at the same time against
    // one card.
    QProcess* one = startWorker(f, {"pay", "3054211", "1", "100"}, &owner);
    QProcess* two = startWorker(f, {"pay", "3054211", "1", "100"}, &owner);
    QVERIFY(one->waitForFinished(300000));
    QVERIFY(two->waitForFinished(300000));
    QCOMPARE(one->exitCode(), 0);
    QCOMPARE(two->exitCode(), 0);
    // Each worker prints one line per attempt: "OK guid bill" on success, or "REFUSED" with the
    // numeric result.
    QStringList lines =
        QString::fromUtf8(one->readAllStandardOutput() + two->readAllStandardOutput())
            .split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 200);
    QSet<QString> guids;
    QSet<QString> bills;
    int refused = 0;
    for (const QString& l : lines) {
        const QStringList parts = l.split(' ');
        if (parts[0] == "OK") {
            guids.insert(parts[1]);
            bills.insert(parts[2]);
        } else {
            QVERIFY2(parts[0] == "REFUSED" &&
                         parts[1] == QString::number(int(SaleCheckout::Result::OverBalance)),
                     qPrintable(l));
            ++refused;
        }
    }
    QCOMPARE(guids.size(), 150);
    QCOMPARE(bills.size(), 150);
    // 200 attempts on a balance of 150 at 1.00 each give 150 successes and 50 refusals.
    QCOMPARE(refused, 50);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 150);
    QCOMPARE(count(f, "SELECT COUNT(DISTINCT Rsn) FROM RechargeRecords WHERE RType = 2"), 150);
    // Each worker payment writes two lines, so 150 deductions give 300 lines.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 300);
    QCOMPARE(f.dmm().Balance("3054211").value(), Money());
    // The balance after each deduction was read under the lock: 149.00 down to 0.00, each once.
    QSet<QString> remarks;
    QSqlQuery q = ExecStatement(f.db(), "SELECT GUIDSTR, Rsn, Remark FROM RechargeRecords WHERE "
                                        "RType = 2");
    while (q.next()) {
        QVERIFY(guids.contains(q.value(0).toString()));
        QVERIFY(bills.contains(q.value(1).toString()));
        remarks.insert(q.value(2).toString());
        QVERIFY(Money::parse(q.value(2).toString()).value() >= Money());
    }
    q.finish();
    // 150 distinct non-negative remarks on a balance of 150 mean each remaining balance from
    // 149.00 down to 0.00 appears exactly once.
    QCOMPARE(remarks.size(), 150);
    for (const QString& g : guids) {
        QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable WHERE Mid = :g", {{"g", g}}), 2);
    }
}

// The backend is listed here by hand because these rows need two more columns: the worker mode and
// the expected deductions.
void TestSaleCheckout::killedProcess_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("deductions"); // what stays after the kill
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: inside the transaction", backend) << backend << "hold-written" << 0;
        QTest::addRow("%s: just after the commit", backend) << backend << "hold-committed" << 1;
    }
}

void TestSaleCheckout::killedProcess() {
    MAKE_STORE(f);
    QFETCH(QString, mode);
    QFETCH(int, deductions);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100");
    QObject owner;
    // The worker signals the point it has reached on stdout, then waits there until it is killed.
    QProcess* worker = startWorker(f, {mode, "3054211", "35.5"}, &owner);
    QCOMPARE(readLine(*worker), QString(mode == "hold-written" ? "INSIDE" : "COMMITTED"));
    ::kill(static_cast<pid_t>(worker->processId()), SIGKILL);
    QVERIFY(worker->waitForFinished(60000));
    QCOMPARE(worker->exitStatus(), QProcess::CrashExit);

    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), deductions);
    // A committed worker payment writes one deduction with two lines and one points row. A killed
    // transaction leaves none of them.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 2 * deductions);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), deductions);
    // The card is free again: this workstation pays from it at once.
    const SaleCheckout::Outcome out =
        SaleCheckout::Record(f.dmm(), payment(f.dmm(), "3054211", "10"));
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    // After a committed 35.5 the balance is 100 - 35.5 = 64.5. If the transaction was killed, it
    // is still 100.
    QCOMPARE(out.balanceBefore, deductions ? M("64.5") : M("100"));
}

QTEST_MAIN(TestSaleCheckout)
#include "test_sale_checkout.moc"
