// The top-up rules without windows: the amount, the limits, the member look-up, the written row,
// failures injected by the store, and the manager password; on SQLite and PostgreSQL.
#include "CardLock.h"
#include "DataModuleFixture.h"
#include "DesCipher.h"
#include "ManagerPassword.h"
#include "PasswordHash.h"
#include "TestPostgres.h"
#include "TopUp.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString key = DataModuleFixture::cipherKey();

// Strips and parses the typed text the way the tests on `amount` do; `.value()` throws on a
// refused text, so callers pass only amounts that parse.
TopUp::Amount amountOf(const char* text) {
    return TopUp::ParseAmount(TopUp::StripAmount(QString::fromUtf8(text))).value();
}

// Runs a one-value query on the fixture's database and reads it as an int; a value that does not
// convert gives 0.
int count(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return ExecScalar(f.db(), sql, params).toInt();
}

// The members of the look-up cases.
void addMembers(DataModuleFixture& f) {
    // Balance of this card is 100 topped up minus 30 deducted, which is the 70.00 the look-up
    // cases expect.
    f.addCard("3054211", "张三", "13800138000");
    f.addTopUp("3054211", "100");
    f.addDeduction("3054211", "30");
    // A card whose number is another card's phone.
    f.addCard("13800138000", "李四", "13911112222");
    // Two cards with one phone.
    f.addCard("5001", "王五", "13700000000");
    // Added after 5001 on purpose: the shared-phone case expects 5000, so the look-up must pick
    // the smallest card number, not the first inserted.
    f.addCard("5000", "赵六", "13700000000");
    f.addCard("6001", "孙七", "13600000000");
    // A card state other than normal makes the look-up answer NotNormal while still returning the
    // member.
    f.exec("UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = '6001'");
    f.addCard("7001", "周八", "13500000000");
    // A BlackList row for the card makes the look-up answer Retired; the case reaches it by its
    // phone, not its number.
    f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('7001', 'N')");
    // A card with no phone: the empty-box case must still be NotFound, so empty text must not
    // match a missing phone.
    f.addCard("8001", "无电话");
}

} // namespace

class TestTopUp : public QObject {
    Q_OBJECT

private slots:
    void amount_data();
    void amount();
    void limitsAtTheirEdges_data();
    void limitsAtTheirEdges();
    void lookUp_data();
    void lookUp();
    // The rows come from AddBackendRows, so this test runs once for each row it adds.
    void writesOneRowWithEveryColumn_data() { AddBackendRows(); }
    void writesOneRowWithEveryColumn();
    void injectedFailures_data();
    void injectedFailures();
    void managerPassword_data();
    void managerPassword();
    void anotherWorkstationHoldsTheCard_data();
    void anotherWorkstationHoldsTheCard();
    void unreadableConfirmationIsUnknown_data() { AddBackendRows(); }
    void unreadableConfirmationIsUnknown();
    void rowsAreFoundByTheirGuidThroughAnIndex_data() { AddBackendRows(); }
    void rowsAreFoundByTheirGuidThroughAnIndex();
};

void TestTopUp::amount_data() {
    QTest::addColumn<QString>("typed");
    // Text is the amount as shown, with one decimal; cents is the stored value.
    QTest::addColumn<QString>("text"); // empty: refused
    QTest::addColumn<qint64>("cents");
    // Blanks are stripped, then the amount is rounded to tenths: 12.34 gives 12.3, i.e. 1230
    // cents.
    QTest::newRow("blanks around, two places") << " 12.34 "
                                               << "12.3" << qint64(1230);
    // 1999.99 rounds to 2000.0, which is the first amount that asks for confirmation (see the
    // limits below).
    QTest::newRow("rounds up into the question") << "1999.99"
                                                 << "2000.0" << qint64(200000);
    QTest::newRow("empty") << ""
                           << "" << qint64(0);
    QTest::newRow("blanks only") << "   "
                                 << "" << qint64(0);
    QTest::newRow("letters") << "abc"
                             << "" << qint64(0);
    QTest::newRow("two points") << "1.2.3"
                                << "" << qint64(0);
    QTest::newRow("exponent") << "1e3"
                              << "" << qint64(0);
    QTest::newRow("negative") << "-5"
                              << "" << qint64(0);
    QTest::newRow("zero") << "0"
                          << "" << qint64(0);
    // 0.04 rounds to 0.0 and is refused like a typed zero, while 0.05 rounds up to 0.1.
    QTest::newRow("rounds to zero") << "0.04"
                                    << "" << qint64(0);
    QTest::newRow("rounds to a tenth") << "0.05"
                                       << "0.1" << qint64(10);
    QTest::newRow("half up, exactly") << "12.25"
                                      << "12.3" << qint64(1230);
    // 12.35 has no exact binary value, so half-up rounding of a double could give 12.3; 12.4
    // requires rounding the decimal digits themselves.
    QTest::newRow("no binary fraction") << "12.35"
                                        << "12.4" << qint64(1240);
    // Rounding looks at the hundredths digit only; rounding step by step (12.3499, 12.35, 12.4)
    // would give the wrong answer.
    QTest::newRow("only the second place counts") << "12.3499"
                                                  << "12.3" << qint64(1230);
    QTest::newRow("plus sign") << "+5"
                               << "5.0" << qint64(500);
    QTest::newRow("leading point") << ".5"
                                   << "0.5" << qint64(50);
    QTest::newRow("trailing point") << "5."
                                    << "5.0" << qint64(500);
    QTest::newRow("leading zeros") << "0010"
                                   << "10.0" << qint64(1000);
    // Anything beyond an optional sign, digits and one point is refused, including separators,
    // inner blanks, full-width digits and hex.
    QTest::newRow("thousands separator") << "1,000"
                                         << "" << qint64(0);
    QTest::newRow("blank inside") << "1 2"
                                  << "" << qint64(0);
    QTest::newRow("full-width digits") << "１２"
                                       << "" << qint64(0);
    QTest::newRow("hexadecimal") << "0x10"
                                 << "" << qint64(0);
    // Twenty digits are refused rather than overflowing the cents value.
    QTest::newRow("too many digits") << "12345678901234567890"
                                     << "" << qint64(0);
}

void TestTopUp::amount() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    const std::optional<TopUp::Amount> a = TopUp::ParseAmount(TopUp::StripAmount(typed));
    // A parse must succeed exactly when the expected text is non-empty; text and cents are checked
    // only then.
    QCOMPARE(a.has_value(), !text.isEmpty());
    if (a) {
        QCOMPARE(a->text, text);
        QCOMPARE(a->value.cents(), cents);
    }
}

void TestTopUp::limitsAtTheirEdges_data() {
    QTest::addColumn<QString>("oldBalance");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("tooMuch");
    QTest::addColumn<bool>("manager");
    // The confirmation question is asked on the rounded amount: 1999.94 gives 1999.9 and is not
    // asked, 1999.95 gives 2000.0 and is.
    QTest::newRow("below the question") << "0.00"
                                        << "1999.94" << false << false << false;
    QTest::newRow("rounded to the question") << "0.00"
                                             << "1999.95" << true << false << false;
    QTest::newRow("the question") << "0.00"
                                  << "2000" << true << false << false;
    // The ceiling is old balance plus amount above 50000: 49000 + 1000 = 50000 passes, 50000.1 and
    // 50000.01 do not.
    QTest::newRow("balance exactly 50000") << "49000.00"
                                           << "1000" << false << false << false;
    QTest::newRow("balance a tenth over") << "49000.00"
                                          << "1000.1" << false << true << false;
    QTest::newRow("balance a cent over") << "49000.01"
                                         << "1000" << false << true << false;
    // -20 + 50020 = 50000 stays within the ceiling, but 50020 alone is over 10000, so a manager is
    // needed.
    QTest::newRow("overdrawn card") << "-20.00"
                                    << "50020" << true << false << true;
    QTest::newRow("10000 needs no manager") << "0.00"
                                            << "10000" << true << false << false;
    // The manager threshold is also taken after rounding: 10000.04 gives 10000.0 (no manager),
    // 10000.05 gives 10000.1 (manager).
    QTest::newRow("rounded down to 10000") << "0.00"
                                           << "10000.04" << true << false << false;
    QTest::newRow("rounded up past 10000") << "0.00"
                                           << "10000.05" << true << false << true;
    QTest::newRow("10000.1 needs a manager") << "0.00"
                                             << "10000.1" << true << false << true;
}

void TestTopUp::limitsAtTheirEdges() {
    QFETCH(QString, oldBalance);
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(bool, tooMuch);
    QFETCH(bool, manager);
    // ParseAmount is called without StripAmount because none of these typed values has blanks.
    const TopUp::Amount a = TopUp::ParseAmount(typed).value();
    QCOMPARE(TopUp::NeedsConfirmation(a), confirm);
    QCOMPARE(TopUp::ExceedsCeiling(Money::parse(oldBalance).value(), a), tooMuch);
    QCOMPARE(TopUp::NeedsManager(a), manager);
}

void TestTopUp::lookUp_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("cardNo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("balance");
    struct Case {
        const char* tag;
        const char* typed;
        TopUp::LookUp outcome;
        const char* cardNo;
        const char* name;
        const char* balance;
    };
    const Case cases[] = {
        {"by card", "3054211", TopUp::LookUp::Accepted, "3054211", "张三", "70.00"},
        {"blanks around", " 3054211 ", TopUp::LookUp::Accepted, "3054211", "张三", "70.00"},
        {"by phone", "13911112222", TopUp::LookUp::Accepted, "13800138000", "李四", "0.00"},
        {"card number beats phone", "13800138000", TopUp::LookUp::Accepted, "13800138000", "李四",
         "0.00"},
        {"shared phone: smallest card", "13700000000", TopUp::LookUp::Accepted, "5000", "赵六",
         "0.00"},
        {"reported lost", "6001", TopUp::LookUp::NotNormal, "6001", "孙七", "0.00"},
        {"retired number", "13500000000", TopUp::LookUp::Retired, "7001", "周八", "0.00"},
        {"unknown", "999", TopUp::LookUp::NotFound, "", "", "0.00"},
        {"empty box finds no card without phone", "", TopUp::LookUp::NotFound, "", "", "0.00"},
    };
    // Each case is added once per backend, with the backend name in front of the tag.
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const Case& c : cases) {
            QTest::addRow("%s: %s", backend, c.tag)
                << backend << QString::fromUtf8(c.typed) << int(c.outcome)
                << QString::fromUtf8(c.cardNo) << QString::fromUtf8(c.name)
                << QString::fromUtf8(c.balance);
        }
    }
}

void TestTopUp::lookUp() {
    MAKE_STORE(f);
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(QString, cardNo);
    QFETCH(QString, name);
    QFETCH(QString, balance);
    // The members are added after the row's data is fetched, in the fixture made for this row's
    // backend.
    addMembers(f);
    // The raw typed text is passed in; trimming blanks happens inside FindMember.
    const TopUp::LookUpResult r = TopUp::FindMember(f.dmm(), typed);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.member.cardNo, cardNo);
    QCOMPARE(r.member.name, name);
    QCOMPARE(r.member.balance.toString(), balance);
    // For a card that is not normal, the message is built from the member's state, here the lost
    // state.
    if (r.outcome == TopUp::LookUp::NotNormal) {
        QCOMPARE(TopUp::NotNormalText(r.member.state),
                 QString("该卡已经\"挂失\"!,请找主管或者经理核对该卡的是否有效？"));
    }
}

// One top-up: the row with all its columns, the bill numbers in turn, the log lines in order.
void TestTopUp::writesOneRowWithEveryColumn() {
    MAKE_STORE(f);
    f.addCard("3054211", "张三");
    f.addTopUp("3054211", "100");
    // The server clock is pinned; its 700 ms are dropped in the stored Rdate checked below.
    f.dmm().setServerClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5, 700)); });
    QStringList log;
    QList<int> sleeps;
    QStringList drawn;
    // From the columns checked below, 2002 ends up as UserNo and 1001 as ShopNo.
    const TopUp::Who who{2002, 1001, key};
    const TopUp::Outcome out = TopUp::Run(
        f.dmm(), who, "3054211", amountOf(" 12.34 "), [&](const QString& line) { log << line; },
        [&](int ms) { sleeps << ms; },
        [&](const TopUp::Row& row) {
            // The draw callback records the new balance and how many rows exist; a count of 1
            // (only the fixture's top-up) shows the drawing happens before the insert.
            drawn << row.Remark
                  << QString::number(count(f, "SELECT COUNT(*) FROM "
                                              "RechargeRecords"));
        });
    QVERIFY2(out.confirmed, qPrintable(out.reason));
    QCOMPARE(drawn, (QStringList{"112.30", "1"})); // told before the row is written
    // A successful run pauses once, for 200 ms, between writing the row and reading it back.
    QCOMPARE(sleeps, QList<int>{200});
    // Three lines in order: start, written, and verified by reading the row back; the amount
    // appears as its one-decimal text.
    QCOMPARE(log, (QStringList{"开始充值操作, 金额：12.3卡号：3054211",
                               "成功充值操作, 金额：12.3卡号：3054211",
                               "核对正确,成功充值操作, 金额：12.3卡号：3054211"}));

    QSqlQuery q =
        ExecStatement(f.db(),
                      "SELECT CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, UserNo, GUIDSTR, "
                      "ModifyState, Remark, vkr, BrovoGUID, ctmemo FROM RechargeRecords "
                      "WHERE GUIDSTR = :g",
                      {{"g", out.row.GUIDSTR}});
    // Exactly one row carries this GUIDSTR, as the final `!q.next()` also checks.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("3054211"));
    QCOMPARE(Money::fromVariant(q.value(1))->toString(), QString("12.30"));
    // RType 1 marks a top-up; the count below relies on the same value.
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(StoreText(q.value(3)), QString("2026-12-14 10:30:05"));
    // Rsn is "CZ", the shop number 1001, and a six-digit serial, here the first.
    QCOMPARE(q.value(4).toString(), QString("CZ1001000001"));
    QCOMPARE(q.value(5).toInt(), 1001);
    QCOMPARE(q.value(6).toInt(), 2002);
    // GUIDSTR is an uppercase GUID in braces.
    QVERIFY(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")
                .match(q.value(7).toString())
                .hasMatch());
    QCOMPARE(q.value(8).toString(), QString("N"));
    // Remark holds the balance after the top-up: 100 + 12.3 = 112.30.
    QCOMPARE(q.value(9).toString(), QString("112.30"));
    // vkr is the DES hex of the amount text "12.3" under the fixture key, and decrypts back to it.
    QCOMPARE(q.value(10).toString(), DesEncryptHex("12.3", key).value());
    QCOMPARE(DesDecryptHex(q.value(10).toString(), key), QString("12.3"));
    QVERIFY(q.value(11).isNull());
    QVERIFY(q.value(12).isNull());
    QVERIFY(!q.next());
    // The query is finished so it does not stay open while the next statements run.
    q.finish();
    // Two top-up rows: the fixture's 100 and this one.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 1"), 2);
    QCOMPARE(f.dmm().Balance("3054211")->toString(), QString("112.30"));

    // The next top-up takes the next serial; the shop number is written without leading zeros.
    const TopUp::Outcome next = TopUp::Run(
        f.dmm(), TopUp::Who{2002, 12, key}, "3054211", amountOf("0.05"), [](const QString&) {},
        [](int) {});
    QVERIFY(next.confirmed);
    // Shop 12 gives "CZ12", and the serial goes on to 000002 even though the shop number changed.
    QCOMPARE(next.row.Rsn, QString("CZ12000002"));
    // 0.05 rounds to 0.1, so the balance goes from 112.30 to 112.40.
    QCOMPARE(next.row.Remark, QString("112.40"));
}

void TestTopUp::injectedFailures_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("sleeps");
    for (const char* backend : {"sqlite", "postgresql"}) {
        // The insert fails; the retry after the pause succeeds.
        QTest::addRow("%s: fails once", backend) << backend << "once" << 1 << QList<int>{100, 200};
        // The insert stores its row and still reports an error: the unit is rolled back, so
        // the row never stays behind a reported failure, and the retry is refused the same way.
        QTest::addRow("%s: stored, then an error", backend)
            << backend << "stored" << 0 << QList<int>{100};
        // Every insert fails.
        QTest::addRow("%s: always fails", backend) << backend << "always" << 0 << QList<int>{100};
        // Every insert reports success and stores nothing: an insert of no row is a failure.
        QTest::addRow("%s: silently dropped", backend)
            << backend << "dropped" << 0 << QList<int>{100};
    }
}

// Exactly one row or none; only a confirmed row is a success, and the log says which it was.
void TestTopUp::injectedFailures() {
    MAKE_STORE(f);
    QFETCH(QString, fault);
    QFETCH(int, rows);
    QFETCH(QList<int>, sleeps);
    f.addCard("3054211", "张三");
    // The store's rule for new top-up rows; table injected_fix tells "once" that the cause is
    // gone (the test's pause fixes it).
    f.exec("CREATE TABLE injected_fix (n integer)");
    if (f.isPostgres()) {
        if (fault == "stored") {
            // This case depends on a row surviving its statement's error, which PostgreSQL never
            // does.
            QSKIP("a PostgreSQL statement that fails never keeps its row");
        }
        // The plpgsql bodies: "once" raises while injected_fix is empty, "always" raises every
        // time, and "dropped" returns NULL, which silently skips the row.
        const QString body = fault == "once"
                                 ? "IF NOT EXISTS (SELECT 1 FROM injected_fix) THEN "
                                   "RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW;"
                             : fault == "always" ? "RAISE EXCEPTION 'injected failure';"
                                                 : "RETURN NULL;";
        f.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN " + body +
               " END $$");
        f.exec("CREATE TRIGGER injected BEFORE INSERT ON RechargeRecords FOR EACH ROW "
               "EXECUTE FUNCTION injected()");
    } else if (fault == "once") {
        // The WHEN clause limits the abort to the time before the fix row exists.
        f.exec("CREATE TRIGGER injected BEFORE INSERT ON RechargeRecords "
               "WHEN NOT EXISTS (SELECT 1 FROM injected_fix) "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    } else if (fault == "stored") {
        // AFTER INSERT with RAISE(FAIL): SQLite's FAIL does not undo what the statement already
        // did, so the row stays while the insert reports an error.
        f.exec("CREATE TRIGGER injected AFTER INSERT ON RechargeRecords "
               "BEGIN SELECT RAISE(FAIL, 'injected failure'); END");
    } else if (fault == "always") {
        f.exec("CREATE TRIGGER injected BEFORE INSERT ON RechargeRecords "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    } else {
        // RAISE(IGNORE) skips the row but lets the insert report success with nothing stored.
        f.exec("CREATE TRIGGER injected BEFORE INSERT ON RechargeRecords "
               "BEGIN SELECT RAISE(IGNORE); END");
    }

    QStringList log;
    QList<int> slept;
    const TopUp::Outcome out = TopUp::Run(
        f.dmm(), TopUp::Who{1001, 1001, key}, "3054211", amountOf("50"),
        [&](const QString& line) { log << line; },
        [&](int ms) {
            // Only on the first pause is the cause removed, so "once" succeeds on its retry while
            // the other faults are unaffected.
            if (slept.isEmpty()) {
                f.exec("INSERT INTO injected_fix (n) VALUES (1)");
            }
            slept << ms;
        });
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), rows);
    // A run is confirmed exactly when one row is stored.
    QCOMPARE(out.confirmed, rows == 1);
    QCOMPARE(slept, sleeps);
    QCOMPARE(log.first(), QString("开始充值操作, 金额：50.0卡号：3054211"));
    if (rows == 1) {
        QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE GUIDSTR = :g",
                       {{"g", out.row.GUIDSTR}}),
                 1);
        QCOMPARE(log.last(), QString("核对正确,成功充值操作, 金额：50.0卡号：3054211"));
    } else {
        QCOMPARE(log.last(), QString("充值操作失败, 金额：50.0卡号：3054211"));
        // After a failure neither success line may appear, not even the one written before the
        // read-back.
        QVERIFY(!log.contains("核对正确,成功充值操作, 金额：50.0卡号：3054211"));
        QVERIFY(!log.contains("成功充值操作, 金额：50.0卡号：3054211"));
        if (fault == "always") {
            // Only the "always" fault is checked for the store's own message in the reason.
            QVERIFY2(out.reason.contains("injected failure"), qPrintable(out.reason));
        }
        // Whatever the reason, the message shown starts with the failure prefix.
        QVERIFY(TopUp::FailedText(out.reason).startsWith("充值失败!"));
    }
}

void TestTopUp::managerPassword_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    struct Case {
        const char* tag;
        const char* userNo;
        const char* typed;
        bool matches;
    };
    const Case cases[] = {
        {"right", "2002", "主管9", true},
        {"case counts", "2002", "主管9 ", false},
        {"wrong", "2002", "主管8", false},
        {"empty box, password set", "2002", "", false},
        {"the sign-in password is not the manager's", "2002", "574", false},
        {"number with blanks", " 2002 ", "主管9", true},
        {"empty password, empty box", "2003", "", true},
        {"empty password, typed text", "2003", "x", false},
        {"null password, empty box", "2004", "", true},
        {"no such operator", "9999", "", false},
        {"not a number", "abc", "", false},
    };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const Case& c : cases) {
            QTest::addRow("%s: %s", backend, c.tag) << backend << QString::fromUtf8(c.userNo)
                                                    << QString::fromUtf8(c.typed) << c.matches;
        }
    }
}

// The manager password is checked one-way; an empty one passes only with an empty box.
void TestTopUp::managerPassword() {
    MAKE_STORE(f);
    QFETCH(QString, userNo);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // Password1 holds the sign-in hash and Password2 the manager hash, so typing the sign-in
    // password must fail.
    f.exec("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr) "
           "VALUES (2002, '主管', :p1, :p2, '')",
           {{"p1", PasswordHash::Hash("574")}, {"p2", PasswordHash::Hash("主管9")}});
    // The manager password is stored here as an empty string, not as a hash.
    f.exec("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr) "
           "VALUES (2003, '收银', :p1, '', '')",
           {{"p1", PasswordHash::Hash("574")}});
    f.exec("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr) "
           "VALUES (2004, '收银2', :p1, NULL, '')",
           {{"p1", PasswordHash::Hash("574")}});
    QCOMPARE(ManagerPasswordMatches(f.db(), userNo, typed), matches);
}

void TestTopUp::anotherWorkstationHoldsTheCard_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("balance");
    // Another workstation's top-up of 4000 on card C, which starts at 45000; it brings the balance
    // to 49000.
    const QString topUp4000 = "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                              "ShopNo, UserNo, GUIDSTR, ModifyState) VALUES ('C', 4000, 1, "
                              "'2024-03-01 10:00:00', 'CZ2000000001', 2000, 2000, 'G2', 'N')";
    for (const char* backend : {"sqlite", "postgresql"}) {
        // Both saw 45000.00; together they would pass the ceiling.
        QTest::addRow("%s: past the ceiling together", backend)
            << backend << QString(topUp4000).replace("4000,", "4000.1,")
            << int(TopUp::Refusal::Ceiling) << "49000.10";
        // 49000 + 1000 = 50000 is exactly the ceiling, so this top-up goes through.
        QTest::addRow("%s: up to the ceiling together", backend)
            << backend << topUp4000 << int(TopUp::Refusal::None) << "50000.00";
        // The balance stays 45000.00 because the RechargeRecords rows remain after the card is
        // deleted.
        QTest::addRow("%s: card deleted", backend)
            << backend << "DELETE FROM CardInfo WHERE CardNo = 'C'"
            << int(TopUp::Refusal::NoSuchCard) << "45000.00"; // the journal stays
        QTest::addRow("%s: card reported lost", backend)
            << backend << "UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = 'C'"
            << int(TopUp::Refusal::NotNormal) << "45000.00";
        QTest::addRow("%s: card retired", backend)
            << backend << "INSERT INTO BlackList (CardNo, ModifyState) VALUES ('C', 'N')"
            << int(TopUp::Refusal::Retired) << "45000.00";
    }
}

// Another workstation holds the card and changes it while this one tops it up: the first
// attempt cannot take the card, the second (after the pause, by which time the other one has
// committed) checks the card as it now stands.
void TestTopUp::anotherWorkstationHoldsTheCard() {
    MAKE_STORE(f);
    QFETCH(QString, change);
    QFETCH(int, refusal);
    QFETCH(QString, balance);
    f.addCard("C", "张三");
    f.addTopUp("C", "45000");
    // This workstation gives up at once rather than waiting for the other one.
    f.exec(f.isPostgres() ? "SET lock_timeout = 1" : "PRAGMA busy_timeout = 0");
    QSqlDatabase other = f.openConnection("other");
    // The other connection opens a transaction and locks C in it; the lock lasts until that
    // transaction commits.
    auto held = std::make_unique<StoreTransaction>(other);
    QVERIFY(LockCard(other, "C"));

    QStringList log;
    QList<int> slept;
    const TopUp::Outcome out = TopUp::Run(
        f.dmm(), TopUp::Who{7, 7, key}, "C", amountOf("1000"),
        [&](const QString& line) { log << line; },
        [&](int ms) {
            // On the first pause the other workstation makes its change, commits and lets go, so
            // the retry sees the card as it now stands.
            if (held) {
                ExecChange(other, change);
                held->commit();
                held.reset();
            }
            slept << ms;
        });
    // held is reset only in the pause callback, so this proves the first attempt was refused and
    // retried.
    QVERIFY(!held); // the first attempt was kept out
    // The first pause is the 100 ms retry pause.
    QCOMPARE(slept.first(), 100);
    QCOMPARE(int(out.refusal), refusal);
    QCOMPARE(out.confirmed, refusal == int(TopUp::Refusal::None));
    QVERIFY(!out.unknown);
    const std::optional<Money> now = f.dmm().Balance("C");
    // Balance may be empty; "null" stands for that, and no expected value uses it.
    QCOMPARE(now ? now->toString() : QString("null"), balance);
    if (out.confirmed) {
        // The old balance is read again during the retry, after the other workstation's 4000.
        QCOMPARE(out.oldBalance.toString(), QString("49000.00"));
        QCOMPARE(out.row.Remark, QString("50000.00")); // the fresh balance, not the 45000 shown
        QCOMPARE(log.last(), QString("核对正确,成功充值操作, 金额：1000.0卡号：C"));
        return;
    }
    // A refused run writes no row for this user and logs only the start and the failure.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE UserNo = 7"), 0);
    QCOMPARE(log, (QStringList{"开始充值操作, 金额：1000.0卡号：C",
                               "充值操作失败, 金额：1000.0卡号：C"}));
    if (out.refusal == TopUp::Refusal::NotNormal) {
        // A NotNormal refusal reports the state read at the retry.
        QCOMPARE(out.state, QString("挂失"));
    }
}

// The row is stored, then the connection is lost before it can be read back: the outcome is
// unknown, never a failure (which would invite a second top-up of the same money).
void TestTopUp::unreadableConfirmationIsUnknown() {
    MAKE_STORE(f);
    f.addCard("C", "张三");
    QStringList log;
    const TopUp::Outcome out = TopUp::Run(
        f.dmm(), TopUp::Who{1001, 1001, key}, "C", amountOf("50"),
        [&](const QString& line) { log << line; },
        [&](int ms) {
            // The 200 ms pause comes after the row is written and before it is read back, so
            // closing the connection here makes the read-back fail.
            if (ms == 200) {
                f.dmm().cnn.close();
            }
        });
    QVERIFY(out.unknown);
    QVERIFY(!out.confirmed);
    // The written line is logged, but the verified line never is.
    QCOMPARE(log,
             (QStringList{"开始充值操作, 金额：50.0卡号：C", "成功充值操作, 金额：50.0卡号：C"}));
    // A second connection shows that the row exists exactly once.
    QSqlDatabase other = f.openConnection("other");
    QCOMPARE(ExecScalar(other, "SELECT COUNT(*) FROM RechargeRecords WHERE GUIDSTR = :g",
                        {{"g", out.row.GUIDSTR}})
                 .toInt(),
             1);
    QCOMPARE(TopUp::UnknownText(), QString("充值结果无法确认,请核对该卡的充值记录后再操作."));
}

// The confirmation reads one row by GUIDSTR: a journal of years must not be scanned for it.
void TestTopUp::rowsAreFoundByTheirGuidThroughAnIndex() {
    MAKE_STORE(f);
    if (f.isPostgres()) {
        // With sequential scans off, the planner uses an index whenever one exists, which makes
        // the plan show whether the index is there.
        f.exec("SET enable_seqscan = off"); // the tables are tiny: ask whether an index exists
    }
    for (const char* table : {"RechargeRecords", "UnRecharge"}) {
        // PostgreSQL takes plain EXPLAIN, and SQLite EXPLAIN QUERY PLAN; the same query runs on
        // both tables.
        QSqlQuery q = ExecStatement(f.db(), QString("EXPLAIN %1 SELECT 1 FROM %2 WHERE GUIDSTR = "
                                                    "'{X}'")
                                                .arg(f.isPostgres() ? "" : "QUERY PLAN", table));
        QString plan;
        while (q.next()) {
            // The plan text is in the last column of each row: the only column in PostgreSQL, the
            // detail column in SQLite.
            plan += q.value(q.record().count() - 1).toString() + "\n";
        }
        q.finish();
        // The plan must name the index ix_<table in lowercase>_guid.
        QVERIFY2(plan.contains(QString("ix_%1_guid").arg(QString(table).toLower())),
                 qPrintable(plan));
    }
}

// Makes main() run every private slot of TestTopUp, each with its _data rows.
QTEST_MAIN(TestTopUp)
#include "test_top_up.moc"
