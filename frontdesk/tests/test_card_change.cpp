// The rules of the card change, the card states, the member password reset, the member search
// and the member's message, on SQLite and PostgreSQL.
#include "CardChange.h"
#include "CardLock.h"
#include "CardStates.h"
#include "DataModuleFixture.h"
#include "MemberNotice.h"
#include "MemberPasswordReset.h"
#include "MemberRegistration.h"
#include "MemberSearch.h"
#include "OptionIni.h"
#include "PasswordHash.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "TestPostgres.h"
#include "TopUp.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A second workstation that gives up at once instead of waiting for a lock.
void dontWait(DataModuleFixture& f, const QSqlDatabase& db) {
    // Both settings apply only to this connection. On PostgreSQL a lock wait ends with an error
    // after 1 ms, and on SQLite a busy file is reported at once, so the caller gets a StoreError
    // where a real workstation would block.
    ExecChange(db, f.isPostgres() ? QStringLiteral("SET lock_timeout = 1")
                                  : QStringLiteral("PRAGMA busy_timeout = 0"));
}

// The table name is spliced in with arg because a bound value cannot name a table; only the fixed
// names in this file reach it, while the card number stays bound. It counts through f.db(), so it
// sees rows written by an open transaction on that connection.
int count(DataModuleFixture& f, const QString& table, const QString& cardNo) {
    return ExecScalar(f.db(),
                      QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CardNo = :c").arg(table),
                      {{"c", cardNo}})
        .toInt();
}

// The number of rows under a card in every table that holds card numbers.
QString rowsUnder(DataModuleFixture& f, const QString& cardNo) {
    // The counts follow the table order below, so "1 2 1 1 0" reads as one card row, two money
    // rows, one cancellation row, one points row and no BlackList row.
    QStringList parts;
    for (const char* table :
         {"CardInfo", "RechargeRecords", "UnRecharge", "Jifentable", "BlackList"}) {
        parts << QString::number(count(f, table, cardNo));
    }
    return parts.join(' ');
}

// An absent value prints "null", so a card without money rows is told apart from one whose balance
// is "0.00".
QString money(const std::optional<Money>& m) {
    return m ? m->toString() : QStringLiteral("null");
}

// A member "C1" with money, cancellation and points rows; his card reported lost, a password.
void addMember(DataModuleFixture& f) {
    f.addCard("C1", "张三", "13800138000");
    // The top-up of "100" and the deduction of "30" each add a RechargeRecords row, which is why a
    // moved member later shows two money rows.
    f.addTopUp("C1", "100");
    f.addDeduction("C1", "30");
    f.addCancellation(1, "C1", "5");
    f.addPoints(1, "C1", "12.5");
    // The lost state, IsPwd and a hashed password are set here so the tests can check that the
    // change carries them to the new number unchanged.
    f.exec("UPDATE CardInfo SET CardState = '挂失', IsPwd = 1, Pwd = :p WHERE CardNo = 'C1'",
           {{"p", PasswordHash::Hash("old")}});
}

// Installs a trigger named "injected" that aborts every UPDATE of the given table with the text
// "injected failure". The name is fixed, so it can be installed only once per store.
void failOnUpdateOf(DataModuleFixture& f, const QString& table) {
    if (f.isPostgres()) {
        // A PostgreSQL trigger must call a function, so the function is created first; SQLite
        // takes the RAISE directly in the trigger body.
        f.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
        f.exec("CREATE TRIGGER injected BEFORE UPDATE ON " + table +
               " FOR EACH ROW EXECUTE FUNCTION injected()");
    } else {
        f.exec("CREATE TRIGGER injected BEFORE UPDATE ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
}

// A sale of `amount` from the card, with one ticket line.
SaleCheckout::Payment saleOf(Tdmm& dmm, const QString& cardNo, const QString& amount) {
    SaleCheckout::Payment p;
    p.cardNo = cardNo;
    // ParseAmount's result is dereferenced without a check, so callers must pass amount text that
    // parses.
    p.amount = *Sale::ParseAmount(amount);
    p.amountText = amount;
    // The bill is drawn for shop 1001, the same shop set as shopNo just below.
    p.bill = Sale::DrawBill(dmm, 1001);
    p.shopNo = 1001;
    p.userNo = 1001;
    p.cipherKey = DataModuleFixture::cipherKey();
    SaleCheckout::Line line;
    line.Barcode = QStringLiteral("W1");
    line.Goodsname = QStringLiteral("洗发");
    // Qty of 100 cents is a quantity of one, and both prices equal the amount, so the single line
    // adds up to exactly the payment.
    line.Qty = Money::fromCents(100);
    line.Price = p.amount;
    line.OldPrice = p.amount;
    line.Ticheng = Money();
    p.lines = {line};
    return p;
}

// Tops up a fixed "10" for shop and user 1001. Both callbacks ignore what they are given, so
// callers read only the returned outcome.
TopUp::Outcome topUp(Tdmm& dmm, const QString& cardNo) {
    return TopUp::Run(
        dmm, {1001, 1001, DataModuleFixture::cipherKey()}, cardNo, *TopUp::ParseAmount("10"),
        [](const QString&) {}, [](int) {});
}

} // namespace

// These enums travel through QTest data columns, and addColumn and QFETCH accept only types
// registered as metatypes.
Q_DECLARE_METATYPE(CardChange::Problem)
Q_DECLARE_METATYPE(CardChange::Result)
Q_DECLARE_METATYPE(MemberSearch::Found)
Q_DECLARE_METATYPE(MemberPasswordReset::Problem)

class TestCardChange : public QObject {
    Q_OBJECT

private slots:
    void newNumbers_data();
    void newNumbers();
    // Each _data slot that calls AddBackendRows runs its test once per backend. newNumbers_data
    // and search_data build their own backend column, and passwordEntries needs no store at all.
    void changeMovesEveryRow_data() { AddBackendRows(); }
    void changeMovesEveryRow();
    void oldCardRefusals_data() { AddBackendRows(); }
    void oldCardRefusals();
    void failedStepLeavesEverything_data() { AddBackendRows(); }
    void failedStepLeavesEverything();
    void writersOfTheSameCard_data() { AddBackendRows(); }
    void writersOfTheSameCard();
    void saleTopUpAndChangeAtOnce_data() { AddBackendRows(); }
    void saleTopUpAndChangeAtOnce();
    void states_data() { AddBackendRows(); }
    void states();
    void passwordReset_data() { AddBackendRows(); }
    void passwordReset();
    void passwordEntries_data();
    void passwordEntries();
    void search_data();
    void search();
    void notice();
};

void TestCardChange::newNumbers_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<CardChange::Problem>("problem");
    QTest::addColumn<CardChange::Result>("result");
    using P = CardChange::Problem;
    using R = CardChange::Result;
    // The typed numbers match fixtures set up in newNumbers: R1 exists only in BlackList, M1 is a
    // card without money, and T1, U1 and J1 each have rows in one journal only. "the old one" is
    // refused by the check as a member card but reported by Change as SameNumber. 100 nines fit
    // the column, while 101 are TooLong.
    const struct {
        const char* name;
        QString typed;
        P problem;
        R result;
    } cases[] = {
        {"blank", "  ", P::NewEmpty, R::NewRefused},
        {"the old one", "C1", P::MemberCard, R::SameNumber},
        {"retired", "R1", P::Retired, R::NewRefused},
        {"a member's card", "M1", P::MemberCard, R::NewRefused},
        {"only money rows", "T1", P::InJournals, R::NewRefused},
        {"only cancellation rows", "U1", P::InJournals, R::NewRefused},
        {"only points rows", "J1", P::InJournals, R::NewRefused},
        {"retail customer", "00", P::MemberCard, R::NewRefused},
        {"blanks around", " 123 ", P::None, R::Done},
        {"column width", QString(100, '9'), P::None, R::Done},
        {"too long", QString(101, '9'), P::TooLong, R::NewRefused},
    };
    // 11 cases on each of 2 backends make 22 rows, named like "sqlite, blank".
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& c : cases) {
            QTest::addRow("%s, %s", backend, c.name) << backend << c.typed << c.problem << c.result;
        }
    }
}

// Each new number is judged alike by "核对卡" and again inside the change; a refused change
// writes nothing.
void TestCardChange::newNumbers() {
    MAKE_STORE(f);
    QFETCH(QString, typed);
    QFETCH(CardChange::Problem, problem);
    QFETCH(CardChange::Result, result);
    // C1 starts with one card row and one money row, "1 1 0 0 0". Every refused change must leave
    // exactly this.
    f.addCard("C1", "张三", "13800138000");
    f.addTopUp("C1", "10");
    f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('R1', 'N')");
    f.addCard("M1");
    f.addTopUp("T1", "10");
    f.addCancellation(1, "U1", "10");
    f.addPoints(1, "J1", "3");
    f.addDeduction("00", "5");

    // The check gets the normalized number while Change gets the raw text, so Change has to trim
    // it itself; for example " 123 " becomes "123" on both paths.
    const QString newNo = CardChange::NewNumber(typed);
    QCOMPARE(CardChange::CheckNewNumber(f.db(), "C1", newNo), problem);
    if (problem != CardChange::Problem::None) {
        // Every refusal must come with a notice text the page can show.
        QVERIFY(!CardChange::NoticeOf(problem, newNo).text.isEmpty());
    }
    const CardChange::Outcome out = CardChange::Change(f.db(), "C1", typed);
    QCOMPARE(out.result, result);
    if (result == CardChange::Result::Done) {
        QCOMPARE(out.newNo, typed.trimmed());
        // A completed change moves the card row and its single money row to the new number and
        // leaves C1 with only its new BlackList row.
        QCOMPARE(rowsUnder(f, typed.trimmed()), QString("1 1 0 0 0"));
        QCOMPARE(rowsUnder(f, "C1"), QString("0 0 0 0 1"));
    } else {
        // A refused change, including SameNumber, leaves C1's rows exactly where they were.
        QCOMPARE(rowsUnder(f, "C1"), QString("1 1 0 0 0"));
    }
}

void TestCardChange::changeMovesEveryRow() {
    MAKE_STORE(f);
    addMember(f);
    f.addCard("C2", "李四", "13911112222");
    f.addTopUp("C2", "7");
    // Balance, points and the password hash are read before the change so that the values under
    // the new number can be compared with them afterwards.
    const std::optional<Money> balance = f.dmm().Balance("C1");
    const std::optional<Money> points = f.dmm().Points("C1");
    const QVariant password = ExecScalar(f.db(), "SELECT Pwd FROM CardInfo WHERE CardNo = 'C1'");

    const CardChange::Outcome out = CardChange::Change(f.db(), "C1", "N1");
    QCOMPARE(out.result, CardChange::Result::Done);
    QCOMPARE(out.card.Pname, QString("张三"));
    QCOMPARE(out.card.Tel, QString("13800138000"));

    // All five rows of C1 now sit under N1, and C1 keeps only its BlackList row.
    QCOMPARE(rowsUnder(f, "N1"), QString("1 2 1 1 0"));
    QCOMPARE(rowsUnder(f, "C1"), QString("0 0 0 0 1"));
    // BlackList holds no other row, so this unfiltered SELECT reads the row written by the change.
    QCOMPARE(ExecScalar(f.db(), "SELECT ModifyState FROM BlackList").toString(), QString("N"));
    QCOMPARE(money(f.dmm().Balance("N1")), money(balance));
    QCOMPARE(money(f.dmm().Points("N1")), money(points));
    QCOMPARE(money(f.dmm().Balance("C1")), QString("null"));
    // The member keeps his row: state, name and password stay; the other member is untouched.
    QCOMPARE(ExecScalar(f.db(), "SELECT CardState FROM CardInfo WHERE CardNo = 'N1'").toString(),
             QString("挂失"));
    QCOMPARE(ExecScalar(f.db(), "SELECT Pwd FROM CardInfo WHERE CardNo = 'N1'"), password);
    QCOMPARE(rowsUnder(f, "C2"), QString("1 1 0 0 0"));

    // The old number is refused everywhere from now on.
    QCOMPARE(CardChange::CheckNewNumber(f.db(), "C2", "C1"), CardChange::Problem::Retired);
    // The old number is also reported as blacklisted to member registration.
    QVERIFY(MemberRegistration::IsBlackListed(f.db(), "C1"));
    // A top-up to the retired number finds no card, and the unchanged counts below show that it
    // wrote nothing.
    const TopUp::Outcome topUp = TopUp::Run(
        f.dmm(), {1001, 1001, DataModuleFixture::cipherKey()}, "C1", *TopUp::ParseAmount("10"),
        [](const QString&) {}, [](int) {});
    QCOMPARE(topUp.refusal, TopUp::Refusal::NoSuchCard);
    QCOMPARE(rowsUnder(f, "C1"), QString("0 0 0 0 1"));
    // A second change of the old number finds no card row, so the result is OldCardGone rather
    // than OldRetired.
    QCOMPARE(CardChange::Change(f.db(), "C1", "N2").result, CardChange::Result::OldCardGone);
}

// The old card as it stands under the lock decides, not what the page showed.
void TestCardChange::oldCardRefusals() {
    MAKE_STORE(f);
    f.addCard("NEG");
    f.addTopUp("NEG", "10");
    // A top-up of 10 and a deduction of 10.01 leave -0.01, just enough for NegativeBalance.
    f.addDeduction("NEG", "10.01");
    f.addCard("ZERO");
    f.addCard("OLD");
    // OLD still has a card row but also a BlackList row, which makes it OldRetired. GONE has no
    // rows at all.
    f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('OLD', 'N')");

    QCOMPARE(CardChange::Change(f.db(), "NEG", "N1").result, CardChange::Result::NegativeBalance);
    QCOMPARE(CardChange::Change(f.db(), "OLD", "N1").result, CardChange::Result::OldRetired);
    QCOMPARE(CardChange::Change(f.db(), "GONE", "N1").result, CardChange::Result::OldCardGone);
    // None of the three refused changes wrote under N1, which is why N1 is still free for ZERO
    // below.
    QCOMPARE(rowsUnder(f, "N1"), QString("0 0 0 0 0"));
    QCOMPARE(rowsUnder(f, "NEG"), QString("1 2 0 0 0"));
    // The refusal of OLD adds no second BlackList row.
    QCOMPARE(count(f, "BlackList", "OLD"), 1);
    // A card without money rows (balance "0") can be changed.
    QCOMPARE(CardChange::Change(f.db(), "ZERO", "N1").result, CardChange::Result::Done);
}

// A failure in the last step undoes the whole change.
void TestCardChange::failedStepLeavesEverything() {
    MAKE_STORE(f);
    addMember(f);
    // Only updates of Jifentable are blocked, so the counts below hold only if the rewrites of the
    // other tables are rolled back together with it.
    failOnUpdateOf(f, "Jifentable");
    try {
        CardChange::Change(f.db(), "C1", "N1");
        QFAIL("the change went through a failed step");
    } catch (const StoreError& e) {
        // The StoreError carries the trigger's own text, which shows that the failure came from
        // the injected trigger.
        QVERIFY2(e.message().contains("injected failure"), qPrintable(e.message()));
    }
    QCOMPARE(rowsUnder(f, "C1"), QString("1 2 1 1 0"));
    QCOMPARE(rowsUnder(f, "N1"), QString("0 0 0 0 0"));
    // The BlackList row of the change is undone as well.
    QCOMPARE(ExecScalar(f.db(), "SELECT COUNT(*) FROM BlackList").toInt(), 0);
}

// A sale holds the card while the change comes: the change waits (here: gives up at once),
// the sale's rows land, then the change moves them too; a top-up that comes after finds no
// card under the old number. Every row of the card ends under one number.
void TestCardChange::writersOfTheSameCard() {
    MAKE_STORE(f);
    addMember(f);
    QSqlDatabase other = f.openConnection("other");
    dontWait(f, other);

    // The sale's transaction is held through a unique_ptr so it can be committed and ended before
    // the change is tried again.
    auto sale = std::make_unique<StoreTransaction>(f.db());
    // Locking C1 inside this open transaction holds the card's row until commit.
    QVERIFY(LockCard(f.db(), "C1"));
    try {
        // The other connection does not wait, so the change meets the held lock and throws instead
        // of blocking.
        CardChange::Change(other, "C1", "N1");
        QFAIL("the change ran while a sale held the card");
    } catch (const StoreError&) {
    }
    // These rows are written while the card is held; the change that comes after must move them
    // too.
    f.addDeduction("C1", "20");
    f.addPoints(1, "C1", "2");
    sale->commit();
    sale.reset();
    // The balance once the sale has committed, to be compared with N1's after the change.
    const QString balance = money(f.dmm().Balance("C1"));

    QCOMPARE(CardChange::Change(other, "C1", "N1").result, CardChange::Result::Done);
    {
        // A top-up that locks the old number after the change gets no card. Its transaction ends
        // here without a commit.
        StoreTransaction topUp(f.db());
        QVERIFY(!LockCard(f.db(), "C1"));
    }
    QCOMPARE(rowsUnder(f, "C1"), QString("0 0 0 0 1"));
    // Money rows are the top-up, the first deduction and the sale's 20, so 3; points rows are 12.5
    // and 2, so 2.
    QCOMPARE(rowsUnder(f, "N1"), QString("1 3 1 2 0"));
    QCOMPARE(money(f.dmm().Balance("N1")), balance);
}

// Three workstations on one card: a sale holds it with its rows written; the change and a
// top-up at the other two give up (a real workstation waits) and write nothing. After the sale
// commits, the top-up and then the change go through; a sale and a top-up under the old number
// after that find no card. Every row of the card ends under the new number.
void TestCardChange::saleTopUpAndChangeAtOnce() {
    MAKE_STORE(f);
    f.addCard("C1", "张三", "13800138000");
    f.addTopUp("C1", "100");
    f.addPoints(1, "C1", "4");
    // The changer and the cashier each get their own connection with no lock wait, standing for
    // the two other workstations.
    QSqlDatabase changer = f.openConnection("changer");
    dontWait(f, changer);
    // The suffix keeps the cashier's connection name apart from the main one.
    Tdmm cashier(f.dmm().connectionName() + QStringLiteral("-cashier"));
    {
        QString error;
        QVERIFY2(cashier.OpenConnection(f.settings(), f.programFolder(),
                                        DataModuleFixture::cipherKey(), &error),
                 qPrintable(error));
    }
    dontWait(f, cashier.cnn);

    bool heldOut = false;
    const SaleCheckout::Outcome sale =
        SaleCheckout::Record(f.dmm(), saleOf(f.dmm(), "C1", "30"), [&](SaleCheckout::Stage stage) {
            if (stage != SaleCheckout::Stage::Written) {
                return;
            }
            // If the change went through, the callback returns early and heldOut stays false, so
            // the check below fails.
            try {
                CardChange::Change(changer, "C1", "N1");
                return;
            } catch (const StoreError&) {
            }
            const TopUp::Outcome waiting = topUp(cashier, "C1");
            // The top-up must end neither confirmed nor refused, which means it gave up on the
            // lock and not on the card.
            heldOut = !waiting.confirmed && waiting.refusal == TopUp::Refusal::None;
        });
    QCOMPARE(sale.result, SaleCheckout::Result::Recorded);
    QVERIFY(heldOut);
    // Two money rows under C1: the opening top-up and the sale of 30.
    QCOMPARE(count(f, "RechargeRecords", "C1"), 2);

    // Once the sale has committed, the top-up of 10 goes through, and it does so before the
    // change.
    QVERIFY(topUp(cashier, "C1").confirmed);
    QCOMPARE(CardChange::Change(changer, "C1", "N1").result, CardChange::Result::Done);
    QCOMPARE(SaleCheckout::Record(f.dmm(), saleOf(f.dmm(), "C1", "1")).result,
             SaleCheckout::Result::NotFound);
    QCOMPARE(topUp(cashier, "C1").refusal, TopUp::Refusal::NoSuchCard);

    QCOMPARE(rowsUnder(f, "C1"), QString("0 0 0 0 1"));
    // Three money rows under N1, for 100, 30 and 10, give a balance of 100 − 30 + 10 = 80.00.
    QCOMPARE(count(f, "RechargeRecords", "N1"), 3);
    QCOMPARE(money(f.dmm().Balance("N1")), QString("80.00"));
    // Points are the opening 4 (400 cents) plus what the first sale earned; the sale refused as
    // NotFound adds nothing.
    QCOMPARE(money(f.dmm().Points("N1")), money(Money::fromCents(400) + sale.pointsEarned));
    // The cashier's connection is closed before the test returns.
    cashier.cnn.close();
}

void TestCardChange::states() {
    MAKE_STORE(f);
    f.addCard("C1");
    f.addCard("C2");
    using A = CardStates::Action;
    // 3 actions times 5 starting states make 15 rounds. Each round first writes the starting state
    // directly.
    const QStringList from = {"正常", "挂失", "停用", "异常", "作废"};
    for (const A action : {A::Loss, A::Return, A::Restore}) {
        // The target state comes from the action's texts, and the fixed strings below pin which
        // state each action writes.
        const QString state = CardStates::TextsOf(action).state;
        for (const QString& before : from) {
            f.exec("UPDATE CardInfo SET CardState = :s WHERE CardNo = 'C1'", {{"s", before}});
            // Twice in a row succeeds twice.
            QVERIFY(CardStates::SetState(f.db(), "C1", state));
            // Setting a state the card already has still counts as success.
            QVERIFY(CardStates::SetState(f.db(), "C1", state));
            QCOMPARE(
                ExecScalar(f.db(), "SELECT CardState FROM CardInfo WHERE CardNo = 'C1'").toString(),
                state);
        }
    }
    QCOMPARE(CardStates::TextsOf(A::Loss).state, QString("挂失"));
    QCOMPARE(CardStates::TextsOf(A::Return).state, QString("停用"));
    QCOMPARE(CardStates::TextsOf(A::Restore).state, QString("正常"));
    // C2 keeps the "正常" that addCard gave it, so SetState touches only the named card.
    QCOMPARE(ExecScalar(f.db(), "SELECT CardState FROM CardInfo WHERE CardNo = 'C2'").toString(),
             QString("正常"));
    // A card renumbered elsewhere: a failure, nothing written.
    QVERIFY(!CardStates::SetState(f.db(), "C9", "挂失"));
    // A failed SetState does not insert a row for the unknown number.
    QCOMPARE(count(f, "CardInfo", "C9"), 0);
}

void TestCardChange::passwordReset() {
    MAKE_STORE(f);
    f.addCard("C1", "张三", "13800138000");
    // C1 gets an identity number and no password. C2 shares C1's phone and has its own hash, so a
    // lookup must match card and phone together, and a reset must touch only one card.
    f.exec("UPDATE CardInfo SET ShenfenZheng = 'ID1', IsPwd = 0 WHERE CardNo = 'C1'");
    f.addCard("C2", "李四", "13800138000");
    const QString otherHash = PasswordHash::Hash("theirs");
    f.exec("UPDATE CardInfo SET IsPwd = 1, Pwd = :p WHERE CardNo = 'C2'", {{"p", otherHash}});

    // The right card with a wrong phone, an unknown card with the right phone, and two blanks all
    // find nothing.
    QVERIFY(!MemberPasswordReset::Find(f.db(), "C1", "13911112222"));
    QVERIFY(!MemberPasswordReset::Find(f.db(), "C3", "13800138000"));
    QVERIFY(!MemberPasswordReset::Find(f.db(), "", ""));
    // Find trims blanks around both inputs.
    const auto found = MemberPasswordReset::Find(f.db(), " C1 ", " 13800138000 ");
    QVERIFY(found);
    QCOMPARE(found->Pname, QString("张三"));
    QCOMPARE(found->ShenfenZheng, QString("ID1"));

    // Reset keeps the password exactly as typed: " 新 pw " verifies, its trimmed form does not, and
    // the stored hash holds none of the plain text.
    QVERIFY(MemberPasswordReset::Reset(f.db(), "C1", " 新 pw "));
    QSqlQuery q =
        ExecStatement(f.db(), "SELECT Pwd, Pwd2, IsPwd FROM CardInfo WHERE CardNo = 'C1'");
    QVERIFY(q.next());
    QVERIFY(PasswordHash::Verify(q.value(0).toString(), " 新 pw "));
    QVERIFY(!PasswordHash::Verify(q.value(0).toString(), "新 pw"));
    QVERIFY(!q.value(0).toString().contains("新"));
    // Pwd2 is left null and IsPwd is switched on.
    QVERIFY(q.value(1).isNull());
    QCOMPARE(q.value(2).toInt(), 1);
    // finish releases the query before the transaction below uses the same connection.
    q.finish();
    // The card as the sale locks it asks for the new password.
    {
        // The card is locked the way a sale does it. The transaction only reads, so it ends
        // without a commit.
        StoreTransaction unit(f.db());
        const std::optional<LockedCard> card = LockCard(f.db(), "C1");
        QVERIFY(card->IsPwd);
        QVERIFY(PasswordHash::Verify(card->Pwd, " 新 pw "));
    }
    QCOMPARE(ExecScalar(f.db(), "SELECT Pwd FROM CardInfo WHERE CardNo = 'C2'").toString(),
             otherHash);
    // Resetting an unknown card reports failure.
    QVERIFY(!MemberPasswordReset::Reset(f.db(), "C9", "x"));
}

void TestCardChange::passwordEntries_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<MemberPasswordReset::Problem>("problem");
    using P = MemberPasswordReset::Problem;
    // An empty first entry gives Empty even when the second one is filled.
    QTest::newRow("empty") << ""
                           << "" << P::Empty;
    QTest::newRow("empty first") << ""
                                 << "1" << P::Empty;
    QTest::newRow("differ") << "123"
                            << "124" << P::Differ;
    // Entries are compared exactly, with no trimming and no case folding, so a trailing blank or a
    // change of case is Differ, while " 1 " matches itself.
    QTest::newRow("blank counts") << "123"
                                  << "123 " << P::Differ;
    QTest::newRow("case counts") << "abc"
                                 << "ABC" << P::Differ;
    QTest::newRow("equal") << " 1 "
                           << " 1 " << P::None;
}

void TestCardChange::passwordEntries() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(MemberPasswordReset::Problem, problem);
    QCOMPARE(MemberPasswordReset::Check(first, second), problem);
}

void TestCardChange::search_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<MemberSearch::Found>("found");
    QTest::addColumn<QString>("cardNo");
    using F = MemberSearch::Found;
    // Phone, name and identity number must match whole values after trimming, so "139" and the
    // phone minus one digit find nothing, and the two 李四 cards give Several. Blank text gives
    // Nothing before the filter is looked at, so a blank without a filter is Nothing, not
    // NoFilter. The text with quotes must be taken as a plain value that matches no member.
    const struct {
        const char* name;
        QString filter;
        QString typed;
        F found;
        QString cardNo;
    } cases[] = {
        {"phone", "电话", " 13800138000 ", F::One, "C1"},
        {"name", "姓名", "张三", F::One, "C1"},
        {"identity number", "身份证", "ID1", F::One, "C1"},
        {"no such phone", "电话", "139", F::None, ""},
        {"part of a phone", "电话", "1380013800", F::None, ""},
        {"several", "姓名", "李四", F::Several, ""},
        {"blank", "电话", "  ", F::Nothing, ""},
        {"no filter", "", "张三", F::NoFilter, ""},
        {"blank without filter", "", "", F::Nothing, ""},
        {"quote", "姓名", "x' OR '1'='1", F::None, ""},
    };
    // 10 cases on each of 2 backends make 20 rows.
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& c : cases) {
            QTest::addRow("%s, %s", backend, c.name)
                << backend << c.filter << c.typed << c.found << c.cardNo;
        }
    }
}

void TestCardChange::search() {
    MAKE_STORE(f);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(MemberSearch::Found, found);
    QFETCH(QString, cardNo);
    // C2 and C3 share the name 李四 for the Several case. A card number is expected only when
    // exactly one member is found.
    f.addCard("C1", "张三", "13800138000");
    f.exec("UPDATE CardInfo SET ShenfenZheng = 'ID1' WHERE CardNo = 'C1'");
    f.addCard("C2", "李四", "13911112222");
    f.addCard("C3", "李四", "13911113333");
    const MemberSearch::Result r =
        MemberSearch::Find(f.db(), MemberSearch::FilterOf(filter), typed);
    QCOMPARE(r.found, found);
    QCOMPARE(r.cardNo, cardNo);
}

void TestCardChange::notice() {
    // A fresh temporary folder gives an Option.ini that has no SMS keys yet.
    QTemporaryDir dir;
    const OptionIni ini(dir.path());
    const QDateTime at(QDate(2026, 12, 14), QTime(10, 30, 5));
    // Each call reads the switch and the text under the keys it is given; a call with "IsZZ" reads
    // only its own switch, which is never written here, so it stays off while IsGua is "1".
    auto compose = [&](bool enabled) {
        return MemberNotice::Compose(enabled, ini, "IsGua", "Gua", "张三", "C1", at, "挂失");
    };
    QVERIFY(!compose(true)); // no switch
    ini.WriteOptionIni("Option.ini", "SMS", "IsGua", "0");
    // A switch of "0" is off as well.
    QVERIFY(!compose(true));
    ini.WriteOptionIni("Option.ini", "SMS", "IsGua", "1");
    // Even with the switch at "1", a false enabled flag gives no text.
    QVERIFY(!compose(false));
    ini.WriteOptionIni("Option.ini", "SMS", "Gua", "【本店】");
    // With the suffix in "Gua", the text carries the name, the card number, the time of at as
    // yyyy-MM-dd HH:mm:ss, the action word in quotes and the suffix at the end.
    QCOMPARE(
        compose(true).value_or(QString()),
        QString("张三你好!你的会员卡号:C1，于日期2026-12-14 10:30:05 进行了\"挂失\"操作【本店】"));
    // Each action reads its own switch.
    QVERIFY(!MemberNotice::Compose(true, ini, "IsZZ", "ZZ", "张三", "C1", at, "密码重置"));
}

QTEST_MAIN(TestCardChange)
#include "test_card_change.moc"
