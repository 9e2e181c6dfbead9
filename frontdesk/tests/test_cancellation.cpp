// Cancelling top-ups and deductions on SQLite and PostgreSQL: the look-up, the balance checks at
// their edges, the rows a cancellation writes, a failure that leaves nothing, and two
// workstations on one bill or one card, driven step by step.
#include "Cancellation.h"
#include "DataModuleFixture.h"
#include "DesCipher.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "TestPostgres.h"

#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace {

const QString key = DataModuleFixture::cipherKey();
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));

Money M(const char* text) {
    return Money::parse(QString::fromUtf8(text)).value();
}

int count(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return ExecScalar(f.db(), sql, params).toInt();
}

Cancellation::Who who() {
    Cancellation::Who w;
    w.userNo = 1001;
    w.shopNo = 1001;
    w.cipherKey = key;
    return w;
}

Cancellation::Bill bill(DataModuleFixture& f, Cancellation::Kind kind, const QString& billNo) {
    const std::optional<Cancellation::Bill> b = Cancellation::FindBill(f.db(), kind, billNo);
    if (!b) {
        qFatal("no bill %s", qPrintable(billNo));
    }
    return *b;
}

// A paid ticket of the card, with its lines; the bill number it was given.
QString pay(Tdmm& dmm, const QString& cardNo, const char* amount, int lines) {
    SaleCheckout::Payment p;
    p.cardNo = cardNo;
    p.amount = M(amount);
    p.amountText = QString::fromUtf8(amount);
    p.bill = Sale::DrawBill(dmm, 1001);
    p.shopNo = 1001;
    p.userNo = 1001;
    p.cipherKey = key;
    for (int i = 0; i < lines; ++i) {
        SaleCheckout::Line l;
        l.Barcode = QString::number(1001 + i);
        l.Goodsname = QStringLiteral("剪发");
        l.Qty = M("1");
        l.Price = i == 0 ? p.amount : Money();
        l.OldPrice = l.Price;
        l.Ticheng = Money();
        p.lines.append(l);
    }
    const SaleCheckout::Outcome out = SaleCheckout::Record(dmm, p);
    if (out.result != SaleCheckout::Result::Recorded) {
        qFatal("sale not recorded: %s", qPrintable(out.reason));
    }
    return p.bill;
}

// The other workstation's data module on the same store.
std::unique_ptr<Tdmm> secondDesk(DataModuleFixture& f) {
    auto dmm = std::make_unique<Tdmm>(f.dmm().connectionName() + QStringLiteral("-b"));
    QString error;
    if (!dmm->OpenConnection(f.settings(), f.programFolder(), key, &error)) {
        qFatal("%s", qPrintable(error));
    }
    dmm->setServerClock([] { return serverTime; });
    return dmm;
}

void failOnDelete(DataModuleFixture& f, bool on) {
    if (f.isPostgres()) {
        if (on) {
            f.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
            f.exec("CREATE TRIGGER injected BEFORE DELETE ON SaleTable FOR EACH ROW "
                   "EXECUTE FUNCTION injected()");
        } else {
            f.exec("DROP TRIGGER injected ON SaleTable");
            f.exec("DROP FUNCTION injected()");
        }
    } else if (on) {
        f.exec("CREATE TRIGGER injected BEFORE DELETE ON SaleTable "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    } else {
        f.exec("DROP TRIGGER injected");
    }
}

} // namespace

class TestCancellation : public QObject {
    Q_OBJECT

private slots:
    void lookUp_data() { AddBackendRows(); }
    void lookUp();
    void topUpAtTheBalanceEdges_data();
    void topUpAtTheBalanceEdges();
    void memberDeduction_data() { AddBackendRows(); }
    void memberDeduction();
    void retailDeduction_data() { AddBackendRows(); }
    void retailDeduction();
    void failureLeavesNothing_data() { AddBackendRows(); }
    void failureLeavesNothing();
    void twoDesksCancelOneBill_data() { AddBackendRows(); }
    void twoDesksCancelOneBill();
    void topUpCancellationRacesASale_data() { AddBackendRows(); }
    void topUpCancellationRacesASale();
};

// The bill number is looked up trimmed and in upper case, among rows of the page's kind only.
void TestCancellation::lookUp() {
    MAKE_STORE(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100", "CZ1001000007");
    f.addDeduction("3054211", "30.5", "KF1001000003");
    struct Case {
        Cancellation::Kind kind;
        const char* typed;
        const char* card; // nullptr: not found
        const char* value;
    };
    const Case cases[] = {
        {Cancellation::Kind::TopUp, " cz1001000007 ", "3054211", "100.00"},
        {Cancellation::Kind::Deduction, "kf1001000003", "3054211", "30.50"},
        {Cancellation::Kind::TopUp, "KF1001000003", nullptr, nullptr},
        {Cancellation::Kind::Deduction, "CZ1001000007", nullptr, nullptr},
        {Cancellation::Kind::TopUp, "CZ1001000008", nullptr, nullptr},
        {Cancellation::Kind::TopUp, "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Cancellation::Bill> b = Cancellation::FindBill(
            f.db(), c.kind, Cancellation::BillNoOf(QString::fromUtf8(c.typed)));
        QVERIFY2(b.has_value() == (c.card != nullptr), c.typed);
        if (b) {
            QCOMPARE(b->CardNo, QString(c.card));
            QCOMPARE(b->Rvalue.toString(), QString(c.value));
            QCOMPARE(b->GUIDSTR.size(), 38);
        }
    }

    // The check number: one digit off is refused, blanks around it are not.
    const Cancellation::Bill b = bill(f, Cancellation::Kind::TopUp, "CZ1001000007");
    QVERIFY(!Cancellation::CardMatches(b, "3054210"));
    QVERIFY(!Cancellation::CardMatches(b, "305421"));
    QVERIFY(!Cancellation::CardMatches(b, ""));
    QVERIFY(Cancellation::CardMatches(b, " 3054211 "));
}

void TestCancellation::topUpAtTheBalanceEdges_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("change"); // what happened to the card after the top-up
    QTest::addColumn<QString>("left");   // balance after the cancellation; empty: refused
    QTest::addColumn<QString>("again");  // the second attempt's refusal
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: 99.99 left", backend) << backend << "-0.01"
                                                 << "" << Cancellation::NotEnoughBalanceText();
        QTest::addRow("%s: 100.00 left", backend) << backend << ""
                                                  << "0.00" << Cancellation::NotEnoughBalanceText();
        QTest::addRow("%s: 150.00 left", backend)
            << backend << "+50"
            << "50.00" << Cancellation::NotEnoughBalanceText();
        QTest::addRow("%s: 250.00 left", backend)
            << backend << "+150"
            << "150.00" << Cancellation::AlreadyCancelledText();
    }
}

// A top-up of 100.00 is cancelled only while the card holds at least 100.00; the second attempt
// meets the balance test first, then the earlier cancellation.
void TestCancellation::topUpAtTheBalanceEdges() {
    QFETCH(QString, change);
    QFETCH(QString, left);
    QFETCH(QString, again);
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100", "CZ1001000007");
    if (change.startsWith('-')) {
        f.addDeduction("3054211", change.mid(1));
    } else if (change.startsWith('+')) {
        f.addTopUp("3054211", change.mid(1));
    }
    const Money before = f.dmm().Balance("3054211").value();
    const Cancellation::Bill b = bill(f, Cancellation::Kind::TopUp, "CZ1001000007");

    const Cancellation::Outcome out = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(out.balanceBefore, before);
    if (left.isEmpty()) {
        QCOMPARE(Cancellation::RefusalText(out.refusal), Cancellation::NotEnoughBalanceText());
        QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 0);
        QCOMPARE(f.dmm().Balance("3054211").value(), before);
        return;
    }
    QCOMPARE(int(out.refusal), int(Cancellation::Refusal::None));
    QCOMPARE(out.balanceAfter.toString(), left);
    QCOMPARE(f.dmm().Balance("3054211").value().toString(), left);
    QCOMPARE(out.Usn, QString("ZC1001000001"));
    QCOMPARE(out.Udate, QString("2026-12-14 10:30:00"));

    QSqlQuery q = ExecStatement(f.db(), "SELECT CardNo, Uvalue, UType, Udate, Usn, ShopNo, UserNo, "
                                        "GUIDSTR, ModifyState, UnSn, vkr FROM UnRecharge");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("3054211"));
    QCOMPARE(Money::fromVariant(q.value(1)), M("100"));
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(StoreText(q.value(3)), QString("2026-12-14 10:30:00"));
    QCOMPARE(q.value(4).toString(), QString("ZC1001000001"));
    QCOMPARE(q.value(5).toInt(), 1001);
    QCOMPARE(q.value(6).toInt(), 1001);
    QCOMPARE(q.value(7).toString().size(), 38);
    QCOMPARE(q.value(8).toString(), QString("N"));
    QCOMPARE(q.value(9).toString(), QString("CZ1001000007"));
    QCOMPARE(q.value(10).toString(), DesEncryptHex("100.00", key).value());
    QVERIFY(!q.next());
    q.finish();

    const Cancellation::Outcome second = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(Cancellation::RefusalText(second.refusal), again);
    QCOMPARE(Cancellation::RefusalText(Cancellation::Check(f.db(), b, second.balanceBefore)),
             again);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(f.dmm().Balance("3054211").value().toString(), left);
}

// A member's sale of 95 at a rate of 10, cancelled: the money back, the 9.50 points taken back
// under the new bill number, that ticket's lines gone and the others' kept, the level as it was.
void TestCancellation::memberDeduction() {
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    f.exec("UPDATE JifenRate SET JifenRate = 10");
    f.exec("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES ('银卡', 0.9, 5)");
    f.addCard("3054211", "张三");
    f.addCard("4001", "李四");
    f.addTopUp("3054211", "200");
    f.addTopUp("4001", "50");
    const QString sale = pay(f.dmm(), "3054211", "95", 2);
    const QString other = pay(f.dmm(), "3054211", "10", 1);
    const QString elsewhere = pay(f.dmm(), "4001", "20", 3);
    const int level = count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'");
    QVERIFY(level != 1); // the sale raised it
    const Money points = f.dmm().Points("3054211").value();
    QCOMPARE(points, M("10.5"));
    QCOMPARE(f.dmm().Balance("3054211").value(), M("95"));

    const Cancellation::Bill b = bill(f, Cancellation::Kind::Deduction, sale);
    const Cancellation::Outcome out = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(int(out.refusal), int(Cancellation::Refusal::None));
    QCOMPARE(out.Usn, QString("ZK1001000001"));
    QCOMPARE(out.balanceBefore, M("95"));
    QCOMPARE(out.balanceAfter, M("190"));
    QCOMPARE(f.dmm().Balance("3054211").value(), M("190"));
    QCOMPARE(out.pointsTaken.value(), M("9.5"));
    QCOMPARE(f.dmm().Points("3054211").value(), M("1"));

    QSqlQuery q = ExecStatement(f.db(), "SELECT jfDate, CardNo, jiFenShu, JifenType, Beizhu, "
                                        "ShopNo FROM Jifentable WHERE JifenNoStr = 'ZK1001000001'");
    QVERIFY(q.next());
    QCOMPARE(StoreText(q.value(0)), QString("2026-12-14 10:30:00"));
    QCOMPARE(q.value(1).toString(), QString("3054211"));
    QCOMPARE(Money::fromVariant(q.value(2)), M("9.5"));
    QCOMPARE(q.value(3).toInt(), 3);
    QCOMPARE(q.value(4).toString(), QString("撤销扣费时撤销的积分."));
    QVERIFY(q.value(5).isNull());
    QVERIFY(!q.next());
    q.finish();
    QCOMPARE(count(f,
                   "SELECT COUNT(*) FROM UnRecharge WHERE UType = 2 AND UnSn = :b AND "
                   "Usn = 'ZK1001000001' AND CardNo = '3054211'",
                   {{"b", sale}}),
             1);

    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable WHERE Mid = :g", {{"g", b.GUIDSTR}}), 0);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 4);
    for (const QString& kept : {other, elsewhere}) {
        const Cancellation::Bill k = bill(f, Cancellation::Kind::Deduction, kept);
        QVERIFY(count(f, "SELECT COUNT(*) FROM SaleTable WHERE Mid = :g", {{"g", k.GUIDSTR}}) > 0);
    }
    QCOMPARE(count(f, "SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'"), level);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 3);

    // A second attempt is refused and writes nothing.
    const Cancellation::Outcome second = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(int(second.refusal), int(Cancellation::Refusal::AlreadyCancelled));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable WHERE JifenType = 3"), 1);
    QCOMPARE(f.dmm().Balance("3054211").value(), M("190"));

    // A bill whose row left the journal since its look-up is no longer there to cancel.
    const Cancellation::Bill gone = bill(f, Cancellation::Kind::Deduction, other);
    f.exec("DELETE FROM RechargeRecords WHERE Rsn = :b", {{"b", other}});
    QCOMPARE(int(Cancellation::Run(f.dmm(), gone, who()).refusal),
             int(Cancellation::Refusal::BillGone));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 1);
}

// The retail customer's sale: the money row goes back, no points row, its lines are deleted.
void TestCancellation::retailDeduction() {
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    const QString sale = pay(f.dmm(), "00", "35", 2);
    const Cancellation::Bill b = bill(f, Cancellation::Kind::Deduction, sale);
    QCOMPARE(b.CardNo, QString("00"));
    const Cancellation::Outcome out = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(int(out.refusal), int(Cancellation::Refusal::None));
    QVERIFY(!out.pointsTaken);
    QCOMPARE(out.balanceBefore, M("-35"));
    QCOMPARE(out.balanceAfter, M("0"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 0);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 0);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge WHERE CardNo = '00' AND UType = 2"), 1);
}

// A failure inside the unit leaves nothing behind; once the fault is gone the cancellation is
// made, once.
void TestCancellation::failureLeavesNothing() {
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    f.exec("UPDATE JifenRate SET JifenRate = 10");
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "200");
    const QString sale = pay(f.dmm(), "3054211", "95", 2);
    const Cancellation::Bill b = bill(f, Cancellation::Kind::Deduction, sale);
    const Money balance = f.dmm().Balance("3054211").value();
    const Money points = f.dmm().Points("3054211").value();

    failOnDelete(f, true);
    try {
        Cancellation::Run(f.dmm(), b, who());
        QFAIL("a failed cancellation reported no error");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("injected failure"), qPrintable(e.message()));
    }
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 0);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable WHERE JifenType = 3"), 0);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 2);
    QCOMPARE(f.dmm().Balance("3054211").value(), balance);
    QCOMPARE(f.dmm().Points("3054211").value(), points);

    failOnDelete(f, false);
    const Cancellation::Outcome out = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(int(out.refusal), int(Cancellation::Refusal::None));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable WHERE JifenType = 3"), 1);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM SaleTable"), 0);
    QCOMPARE(f.dmm().Balance("3054211").value(), balance + M("95"));
}

// Two workstations look up the same bill; the one that cancels second is refused with the
// earlier cancellation, and the store holds one cancellation of it.
void TestCancellation::twoDesksCancelOneBill() {
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    std::unique_ptr<Tdmm> other = secondDesk(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100", "CZ1001000007");
    f.addTopUp("3054211", "200");
    const Cancellation::Bill mine = bill(f, Cancellation::Kind::TopUp, "CZ1001000007");
    const std::optional<Cancellation::Bill> theirs =
        Cancellation::FindBill(other->cnn, Cancellation::Kind::TopUp, "CZ1001000007");
    QVERIFY(theirs);
    QCOMPARE(Cancellation::Check(f.db(), mine, M("300.00")), Cancellation::Refusal::None);

    QCOMPARE(int(Cancellation::Run(*other, *theirs, who()).refusal),
             int(Cancellation::Refusal::None));
    QCOMPARE(int(Cancellation::Run(f.dmm(), mine, who()).refusal),
             int(Cancellation::Refusal::AlreadyCancelled));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(f.dmm().Balance("3054211").value(), M("200"));

    // The store itself keeps a bill to one cancellation of its kind.
    try {
        f.addCancellation(1, "3054211", "100");
        f.exec("UPDATE UnRecharge SET UnSn = 'CZ1001000007' WHERE UnSn <> 'CZ1001000007'");
        QFAIL("a second cancellation of one bill was stored");
    } catch (const StoreError&) {
    }

    // The retail customer has no card row to lock: on PostgreSQL the other workstation may
    // cancel the bill between this one's checks and its insert. This one is then refused, and
    // nothing of its unit remains. (On SQLite the other workstation cannot write meanwhile.)
    if (f.isPostgres()) {
        const QString sale = pay(f.dmm(), "00", "12", 1);
        const Cancellation::Bill retail = bill(f, Cancellation::Kind::Deduction, sale);
        const Cancellation::Outcome out =
            Cancellation::Run(f.dmm(), retail, who(), [&](Cancellation::Stage s) {
                if (s == Cancellation::Stage::Checked) {
                    QCOMPARE(int(Cancellation::Run(*other, retail, who()).refusal),
                             int(Cancellation::Refusal::None));
                }
            });
        QCOMPARE(int(out.refusal), int(Cancellation::Refusal::AlreadyCancelled));
        QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge WHERE UnSn = :b", {{"b", sale}}), 1);
        QCOMPARE(f.dmm().Balance("00").value(), M("0"));
    }
}

// Workstation A checks the card of a top-up of 100.00 (balance 100.00); workstation B pays 50
// from the card before A cancels. A's cancellation reads the balance under the card's lock and is
// refused: the card never goes below zero.
void TestCancellation::topUpCancellationRacesASale() {
    MAKE_STORE(f);
    f.dmm().setServerClock([] { return serverTime; });
    std::unique_ptr<Tdmm> other = secondDesk(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100", "CZ1001000007");
    const Cancellation::Bill b = bill(f, Cancellation::Kind::TopUp, "CZ1001000007");
    const Money shown = f.dmm().Balance("3054211").value();
    QCOMPARE(Cancellation::Check(f.db(), b, shown), Cancellation::Refusal::None);

    pay(*other, "3054211", "50", 1);
    const Cancellation::Outcome out = Cancellation::Run(f.dmm(), b, who());
    QCOMPARE(int(out.refusal), int(Cancellation::Refusal::NotEnoughBalance));
    QCOMPARE(out.balanceBefore, M("50"));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 0);
    QCOMPARE(f.dmm().Balance("3054211").value(), M("50"));

    // With the money back on the card the cancellation goes through and leaves 0.00.
    f.addTopUp("3054211", "50");
    QCOMPARE(int(Cancellation::Run(f.dmm(), b, who()).refusal), int(Cancellation::Refusal::None));
    QCOMPARE(f.dmm().Balance("3054211").value(), M("0"));
}

QTEST_MAIN(TestCancellation)
#include "test_cancellation.moc"
