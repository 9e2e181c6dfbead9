// The member and card rules without widgets: card numbers from serials, the card read, the
// registration checks and row, the card file's edit markers, find and deletion, the card query.
#include "AppError.h"
#include "CardFileFind.h"
#include "CardFileRules.h"
#include "CardLock.h"
#include "CardNumber.h"
#include "CardQuery.h"
#include "CardReading.h"
#include "DataModuleFixture.h"
#include "MemberRegistration.h"
#include "PasswordHash.h"
#include "SimulatedCardReader.h"
#include "TestPostgres.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Serial = std::array<quint8, 4>;

// Three cards that differ in every column the find and the query look at.
void addThreeCards(DataModuleFixture& f) {
    // Every card gets LevelId 1 and ModifyState 'E'; the other columns are bound by name from the
    // map passed to exec.
    const char* sql =
        "INSERT INTO CardInfo (CardNo, Pname, Psex, Tel, Paddr, Remark, CardState, RegShopName, "
        "ShopNo, RegisterDate, LevelId, ModifyState) VALUES (:c, :n, :s, :t, :a, :r, :st, :shop, "
        ":no, :d, 1, 'E')";
    // The strings are UTF-8 literals and are converted only when bound. shopNo is bound as an int,
    // yet the find's "as text" row matches 1001 from "100", so the find compares that column as
    // text.
    struct Card {
        const char *no, *name, *sex, *tel, *addr, *remark, *state, *shop;
        int shopNo;
        const char* date;
    };
    // The dates pin the date find. 2002's 2024-06-15 12:30 equals the "strictly later" bound and
    // is excluded. The remarks "new member" and "member since 2025" both match "MEMBER" once case
    // is ignored.
    const Card cards[] = {
        {"1001001", "张三", "男", "13800000001", "北京路1号", "VIP客户", "正常", "总店", 1001,
         "2024-01-01 08:00:00"},
        {"2002", "Li Si", "女", "13900000002", "上海路", "new member", "挂失", "分店", 2,
         "2024-06-15 12:30:00"},
        {"3003", "王五", "男", "13700000003", "广州", "member since 2025", "停用", "总店", 1001,
         "2025-01-01 00:00:00"},
    };
    // One exec per card, so each row is its own insert with its own bound values.
    for (const Card& c : cards) {
        f.exec(QString::fromUtf8(sql), {{"c", QString::fromUtf8(c.no)},
                                        {"n", QString::fromUtf8(c.name)},
                                        {"s", QString::fromUtf8(c.sex)},
                                        {"t", QString::fromUtf8(c.tel)},
                                        {"a", QString::fromUtf8(c.addr)},
                                        {"r", QString::fromUtf8(c.remark)},
                                        {"st", QString::fromUtf8(c.state)},
                                        {"shop", QString::fromUtf8(c.shop)},
                                        {"no", c.shopNo},
                                        {"d", QString::fromUtf8(c.date)}});
    }
}

// The query is taken by value and read to its end. The column is looked up by its lower-case name,
// as registrationRow does, so the name matches what the record reports. The list keeps the query's
// row order.
QStringList cardNumbers(QSqlQuery q) {
    QStringList numbers;
    const int column = q.record().indexOf(QStringLiteral("cardno"));
    while (q.next()) {
        numbers << q.value(column).toString();
    }
    // Releases the active result before the list is returned, so no open statement stays on the
    // connection.
    q.finish();
    return numbers;
}

} // namespace

// Qt Test runs every private slot. A slot with a matching _data slot runs once for each row that
// _data adds.
class TestMemberRules : public QObject {
    Q_OBJECT

private slots:
    void cardNumberFromSerial_data();
    void cardNumberFromSerial();
    void cardReadCallsTheReaderWithTheFactoryKey();
    void cardReadOutcomes_data();
    void cardReadOutcomes();
    void cardKeyComesFromTheSetting_data();
    void cardKeyComesFromTheSetting();

    void registrationChecks_data();
    void registrationChecks();
    // Rows come from AddBackendRows. MAKE_STORE in the test body then builds the store for the row
    // being run.
    void registrationRow_data() { AddBackendRows(); }
    void registrationRow();

    void editMarkers_data();
    void editMarkers();
    void findTable_data();
    void findTable();
    void findRefusesWhatIsNoDate();
    void deletion_data() { AddBackendRows(); }
    void deletion();
    void deletionWaitsForATopUp_data() { AddBackendRows(); }
    void deletionWaitsForATopUp();
    void editOfACardDeletedMeanwhile_data() { AddBackendRows(); }
    void editOfACardDeletedMeanwhile();
    void cardQuery_data();
    void cardQuery();
};

// The number is each byte written in decimal with no padding, joined in order. For example
// 7,5,200,17 gives "7"+"5"+"200"+"17" = "7520017".
void TestMemberRules::cardNumberFromSerial_data() {
    QTest::addColumn<QList<int>>("bytes");
    QTest::addColumn<QString>("number");
    QTest::newRow("7,5,200,17") << QList<int>{7, 5, 200, 17} << "7520017";
    // A zero byte still gives one digit "0", so numbers run from 4 to 12 characters.
    QTest::newRow("leading zero bytes stay") << QList<int>{0, 0, 0, 5} << "0005";
    QTest::newRow("longest") << QList<int>{255, 255, 255, 255} << "255255255255";
    // 10,0,100,1 joins as "10"+"0"+"100"+"1" = "1001001", the same number as the first test card.
    QTest::newRow("zeros inside a byte") << QList<int>{10, 0, 100, 1} << "1001001";
    // Two serials, one number: nothing guards against it.
    QTest::newRow("1,52,0,0") << QList<int>{1, 52, 0, 0} << "15200";
    // "15"+"2"+"0"+"0" gives the same "15200" as "1"+"52"+"0"+"0" above.
    QTest::newRow("15,2,0,0") << QList<int>{15, 2, 0, 0} << "15200";
}

void TestMemberRules::cardNumberFromSerial() {
    QFETCH(QList<int>, bytes);
    QFETCH(QString, number);
    // The serial starts zeroed. Each int is narrowed to quint8, which the rows keep within 0 to
    // 255.
    Serial serial{};
    for (int i = 0; i < 4; ++i) {
        serial[i] = static_cast<quint8>(bytes[i]);
    }
    QCOMPARE(CardNumber::FromSerial(serial), number);
}

// The variable is unset first, so a value left by another test cannot change the key used.
void TestMemberRules::cardReadCallsTheReaderWithTheFactoryKey() {
    qunsetenv("PARVANE_SETTINGS");
    SimulatedCardReader reader;
    // The simulated reader hands back this queued status and serial on its next call.
    reader.queue(CardReader::ReadOk, {7, 5, 200, 17});
    const CardReading::Result result = CardReading::Read(reader);
    QCOMPARE(result.status, quint8(0));
    QCOMPARE(result.cardNo, QString("7520017"));
    // Exactly one reader call: a good read makes no second attempt.
    QCOMPARE(reader.calls().size(), 1);
    const SimulatedCardReader::Call& call = reader.calls().first();
    // The fixed arguments of the call are pinned byte for byte, so changing any of them fails
    // here.
    QCOMPARE(call.control, quint8(0x17));
    QCOMPARE(call.area, quint8(8));
    QCOMPARE(call.keyA1B0, quint8(1));
    // With no setting the key is six 0xFF bytes, the same as the "FFFFFFFFFFFF" default row below.
    QCOMPARE(call.key, (CardReader::Key{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    QVERIFY(reader.beeps().isEmpty()); // the caller beeps
}

// Status 0 has no text. 11 and 12 each have their own text and no beep. 1 and any other status,
// such as 13, share the read-error text and beep.
void TestMemberRules::cardReadOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("beeps");
    QTest::newRow("read") << 0 << "" << false;
    QTest::newRow("key not loaded") << 11 << "载入IC卡密码错误，非法无效卡." << false;
    QTest::newRow("key refused") << 12 << "IC卡密码验证错误，非法无效卡." << false;
    QTest::newRow("no card") << 1 << "读卡错误，请检查卡是否放好？" << true;
    QTest::newRow("another status") << 13 << "读卡错误，请检查卡是否放好？" << true;
}

void TestMemberRules::cardReadOutcomes() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, beeps);
    SimulatedCardReader reader;
    // The same serial is queued for every status; only status 0 turns it into "1234".
    reader.queue(static_cast<quint8>(status), {1, 2, 3, 4});
    const CardReading::Result result = CardReading::Read(reader);
    QCOMPARE(int(result.status), status);
    // A number only from a good read.
    QCOMPARE(result.cardNo, status == 0 ? QString("1234") : QString());
    // FailureText and BeepsOnFailure depend on the status alone, so the caller decides after Read
    // returns.
    QCOMPARE(CardReading::FailureText(result.status), text);
    QCOMPARE(CardReading::BeepsOnFailure(result.status), beeps);
    if (beeps) {
        // Two beeps of 50 each go to the same reader. This is called only when BeepsOnFailure says
        // so.
        CardReading::FailureBeeps(reader);
        QCOMPARE(reader.beeps(), QList<int>({50, 50}));
    }
}

// A lower-case setting is accepted and used as the same bytes. Fewer than 12 hex digits, or any
// non-hex digit, makes Read throw.
void TestMemberRules::cardKeyComesFromTheSetting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("key"); // empty: refused
    QTest::newRow("default") << ""
                             << "FFFFFFFFFFFF";
    QTest::newRow("set") << "a0a1a2a3a4a5"
                         << "A0A1A2A3A4A5";
    QTest::newRow("too short") << "FFFFFFFFFF"
                               << "";
    QTest::newRow("not hexadecimal") << "FFFFFFFFFFFG"
                                     << "";
}

void TestMemberRules::cardKeyComesFromTheSetting() {
    QFETCH(QString, setting);
    QFETCH(QString, key);
    // The temporary directory and its file are removed when the test returns.
    QTemporaryDir dir;
    const QString path = dir.filePath("parvane.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // For the default row the file stays empty. The variable still points at it, so this tests a
    // file without CardKey, not an unset variable.
    if (!setting.isEmpty()) {
        // One [Parvane] section with a CardKey entry, written with CRLF line ends.
        file.write("[Parvane]\r\nCardKey=" + setting.toLatin1() + "\r\n");
    }
    file.close();
    // encodeName gives the path in the local 8-bit file-name encoding that the environment
    // variable needs.
    qputenv("PARVANE_SETTINGS", QFile::encodeName(path));
    SimulatedCardReader reader;
    reader.queue(CardReader::ReadOk, {1, 2, 3, 4});
    if (key.isEmpty()) {
        try {
            CardReading::Read(reader);
            QFAIL("a broken card key was used");
        } catch (const AppError& e) {
            QVERIFY2(!e.message().contains(setting), qPrintable(e.message())); // a secret
        }
        QVERIFY(reader.calls().isEmpty()); // the reader is not called with a broken key
    } else {
        CardReading::Read(reader);
        // The six bytes the reader got are shown as upper-case hex. For example A0 A1 A2 A3 A4 A5
        // gives "A0A1A2A3A4A5".
        const CardReader::Key used = reader.calls().first().key;
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(used.data()), 6).toHex().toUpper(),
                 key.toLatin1());
    }
    // Without this, later tests would read a key from a file that no longer exists.
    qunsetenv("PARVANE_SETTINGS");
}

// Check returns only the first problem, in this order: a name empty or all blanks, then passwords
// that differ in any character (case and blanks count), then a missing level. Two empty passwords
// pass.
void TestMemberRules::registrationChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("pwd2");
    QTest::addColumn<bool>("level");
    QTest::addColumn<int>("problem");
    using P = MemberRegistration::Problem;
    QTest::newRow("complete") << "张三"
                              << "12"
                              << "12" << true << int(P::None);
    QTest::newRow("no passwords") << "张三"
                                  << ""
                                  << "" << true << int(P::None);
    QTest::newRow("blank name") << "  "
                                << ""
                                << "" << true << int(P::NoName);
    // The checks run in order: the name first.
    QTest::newRow("blank name, all wrong") << ""
                                           << "1"
                                           << "2" << false << int(P::NoName);
    QTest::newRow("passwords differ") << "张三"
                                      << "12"
                                      << "21" << true << int(P::PasswordsDiffer);
    QTest::newRow("case counts") << "张三"
                                 << "ab"
                                 << "AB" << true << int(P::PasswordsDiffer);
    QTest::newRow("blanks count") << "张三"
                                  << "ab "
                                  << "ab" << true << int(P::PasswordsDiffer);
    // "1" against "" is a difference, not a missing confirmation.
    QTest::newRow("only the first") << "张三"
                                    << "1"
                                    << "" << true << int(P::PasswordsDiffer);
    QTest::newRow("no level") << "张三"
                              << "1"
                              << "1" << false << int(P::NoLevel);
}

void TestMemberRules::registrationChecks() {
    QFETCH(QString, name);
    QFETCH(QString, pwd);
    QFETCH(QString, pwd2);
    QFETCH(bool, level);
    QFETCH(int, problem);
    // The card number is fixed. When level is false, LevelId is left at its default, which Check
    // reports as NoLevel.
    MemberRegistration::NewMember m;
    m.CardNo = "8008";
    m.Pname = name;
    m.Pwd = pwd;
    m.Pwd2 = pwd2;
    if (level) {
        m.LevelId = 1;
    }
    QCOMPARE(int(MemberRegistration::Check(m)), problem);
}

// Register writes one CardInfo row from the member, the shop number and the shop name.
void TestMemberRules::registrationRow() {
    MAKE_STORE(f);
    MemberRegistration::NewMember m;
    m.CardNo = "8008";
    m.Pname = "赵六";
    m.Psex = "女";
    m.Tel = "13600000006";
    m.Birthday = QDate(1990, 5, 6);
    m.LevelId = 1;
    m.IsPwd = true;
    m.Pwd = m.Pwd2 = "246";
    // The register date comes from the member and is stored to the second.
    m.RegisterDate = QDateTime(QDate(2026, 12, 14), QTime(9, 15, 30));
    MemberRegistration::Register(f.db(), m, 1001, "总店");

    QSqlQuery q = ExecStatement(f.db(), "SELECT * FROM CardInfo WHERE CardNo = '8008'");
    QVERIFY(q.next());
    const QSqlRecord r = q.record();
    // Columns are found by lower-cased name, as in cardNumbers.
    auto v = [&](const char* field) { return q.value(r.indexOf(QString(field).toLower())); };
    QCOMPARE(v("Pname").toString(), QString("赵六"));
    QCOMPARE(v("Psex").toString(), QString("女"));
    // StoreText gives the stored date in one text form, so the comparison holds on either backend.
    QCOMPARE(StoreText(v("Birthday")), QString("1990-05-06"));
    QCOMPARE(StoreText(v("RegisterDate")), QString("2026-12-14 09:15:30"));
    // State 正常 and ModifyState 'E' are set by Register; the member sets neither.
    QCOMPARE(v("CardState").toString(), QString("正常"));
    QCOMPARE(v("ModifyState").toString(), QString("E"));
    QCOMPARE(v("ShopNo").toInt(), 1001);
    QCOMPARE(v("RegShopName").toString(), QString("总店"));
    QCOMPARE(v("LevelId").toInt(), 1);
    QCOMPARE(v("IsPwd").toInt(), 1);
    // No expiry: the flag is 0, and the date and Restore1 stay null.
    QCOMPARE(v("IsInvaildDate").toInt(), 0);
    QVERIFY(v("InvaildDate").isNull());
    QVERIFY(v("Restore1").isNull());
    // Braces around 36 upper-case hex digits and dashes.
    QVERIFY(QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(v("GuidStr").toString()).hasMatch());
    // One-way: the hash, and no second copy.
    const QString stored = v("Pwd").toString();
    QVERIFY(!stored.contains("246"));
    // Verify accepts the right password and rejects one differing in its last digit.
    QVERIFY(PasswordHash::Verify(stored, "246"));
    QVERIFY(!PasswordHash::Verify(stored, "247"));
    QVERIFY(v("Pwd2").isNull());
    // The read is released before the store is written to again.
    q.finish();

    // The number is the key: a second registration on it is refused by the store.
    QVERIFY_THROWS_EXCEPTION(StoreError, MemberRegistration::Register(f.db(), m, 1001, "总店"));

    // A retired number is known; an unknown one is not.
    f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('555', 'N')");
    // A number counts as blacklisted only when it has a BlackList row; registering 8008 does not
    // list it.
    QVERIFY(MemberRegistration::IsBlackListed(f.db(), "555"));
    QVERIFY(!MemberRegistration::IsBlackListed(f.db(), "8008"));
}

// Restore1 becomes 恢复 only on 停用 to 已取卡, becomes empty when the new state is 停用, and is otherwise
// kept. ModifyState 'N' is kept exactly; anything else becomes 'E'.
void TestMemberRules::editMarkers_data() {
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("modifyState");
    QTest::addColumn<QString>("restore1");
    QTest::addColumn<QString>("expectedModifyState");
    QTest::addColumn<QString>("expectedRestore1");
    QTest::newRow("stopped card taken again") << "停用"
                                              << "已取卡"
                                              << "E"
                                              << ""
                                              << "E"
                                              << "恢复";
    QTest::newRow("only from 停用") << "挂失"
                                    << "已取卡"
                                    << "E"
                                    << ""
                                    << "E"
                                    << "";
    QTest::newRow("only to 已取卡") << "停用"
                                    << "正常"
                                    << "E"
                                    << ""
                                    << "E"
                                    << "";
    QTest::newRow("stopping empties") << "正常"
                                      << "停用"
                                      << "E"
                                      << "恢复"
                                      << "E"
                                      << "";
    QTest::newRow("stopped stays stopped") << "停用"
                                           << "停用"
                                           << "E"
                                           << "恢复"
                                           << "E"
                                           << "";
    QTest::newRow("other edits keep Restore1") << "正常"
                                               << "挂失"
                                               << "E"
                                               << "恢复"
                                               << "E"
                                               << "恢复";
    // The two markers are decided separately: 'N' is kept while Restore1 is still set.
    QTest::newRow("N stays N") << "停用"
                               << "已取卡"
                               << "N"
                               << ""
                               << "N"
                               << "恢复";
    QTest::newRow("empty becomes E") << "正常"
                                     << "正常"
                                     << ""
                                     << ""
                                     << "E"
                                     << "";
    // The 'N' test is case-sensitive.
    QTest::newRow("lower-case n is no N") << "正常"
                                          << "正常"
                                          << "n"
                                          << ""
                                          << "E"
                                          << "";
}

void TestMemberRules::editMarkers() {
    QFETCH(QString, opened);
    QFETCH(QString, now);
    QFETCH(QString, modifyState);
    QFETCH(QString, restore1);
    QFETCH(QString, expectedModifyState);
    QFETCH(QString, expectedRestore1);
    // AfterEdit takes only the opened and saved states and the stored markers; it touches no
    // store.
    const CardFileRules::Markers m = CardFileRules::AfterEdit(opened, now, modifyState, restore1);
    QCOMPARE(m.ModifyState, expectedModifyState);
    QCOMPARE(m.Restore1, expectedRestore1);
}

// Except for the date, the rows match any card whose field contains the value, ignoring case. For
// example, 电话 "0002" matches 13900000002, and 地址 "路" matches 北京路1号 and 上海路 but not 广州.
void TestMemberRules::findTable_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("cards");
    struct Row {
        const char *name, *field, *value;
        QStringList cards;
    };
    const QList<Row> rows = {
        {"卡号", "卡号", "100", {"1001001"}},
        {"卡号 in every card", "卡号", "0", {"1001001", "2002", "3003"}},
        {"姓名", "姓名", "张", {"1001001"}},
        {"姓名 whatever the case", "姓名", "li", {"2002"}},
        {"状态", "状态", "挂", {"2002"}},
        {"取卡日期 later than a date", "取卡日期", "2024-06-01", {"2002", "3003"}},
        {"取卡日期 strictly later", "取卡日期", "2024/6/15 12:30", {"3003"}},
        {"取卡店", "取卡店", "分", {"2002"}},
        {"取卡店编号 as text", "取卡店编号", "100", {"1001001", "3003"}},
        {"取卡店编号 2", "取卡店编号", "2", {"2002"}},
        {"性别", "性别", "女", {"2002"}},
        {"电话", "电话", "0002", {"2002"}},
        {"地址", "地址", "路", {"1001001", "2002"}},
        {"备注", "备注", "MEMBER", {"2002", "3003"}},
        {"quotes are only text", "姓名", "' OR '1'='1", {}},
        {"nothing found", "电话", "999", {}},
    };
    // Each row runs on both backends and is named "backend: row".
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const Row& r : rows) {
            QTest::addRow("%s: %s", backend, r.name)
                << backend << QString::fromUtf8(r.field) << QString::fromUtf8(r.value) << r.cards;
        }
    }
}

void TestMemberRules::findTable() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, cards);
    MAKE_STORE(f);
    addThreeCards(f);
    // The field is found by its display name. The names are all different, as
    // findRefusesWhatIsNoDate checks.
    int index = -1;
    for (size_t i = 0; i < CardFileFind::Fields().size(); ++i) {
        if (QString::fromUtf8(CardFileFind::Fields()[i].name) == field) {
            index = static_cast<int>(i);
        }
    }
    QVERIFY(index >= 0);
    // Build returns a fragment to append to CardinfoSql, plus its bound values.
    const CardFileFind::Where where = CardFileFind::Build({index, value});
    // ORDER BY CardNo makes the order fixed for the list comparison.
    QCOMPARE(cardNumbers(ExecStatement(f.db(), Tdmm::CardinfoSql() + where.sql + " ORDER BY CardNo",
                                       where.params)),
             cards);
}

// The date field is the only one compared with LaterThan. Its index is found that way and then
// checked by name.
void TestMemberRules::findRefusesWhatIsNoDate() {
    int dateField = -1;
    for (size_t i = 0; i < CardFileFind::Fields().size(); ++i) {
        if (CardFileFind::Fields()[i].comparison == CardFileFind::Comparison::LaterThan) {
            dateField = static_cast<int>(i);
        }
    }
    QCOMPARE(QString::fromUtf8(CardFileFind::Fields()[dateField].name), QString("取卡日期"));
    try {
        CardFileFind::Build({dateField, "abc"});
        QFAIL("no error");
    } catch (const AppError& e) {
        // The message quotes the refused value.
        QCOMPARE(e.message(), QString("'abc' 不是合法的日期时间."));
    }
    // Month 13 parses as no date, so it is refused like text.
    QVERIFY_THROWS_EXCEPTION(AppError, CardFileFind::Build({dateField, "2024-13-01"}));
    QVERIFY(CardFileFind::Build({}).sql.isEmpty()); // no condition, no restriction
    // The value is a parameter, never statement text.
    for (int i = 0; i < int(CardFileFind::Fields().size()); ++i) {
        const QString value = i == dateField ? "2024-01-01" : "zq'x";
        const CardFileFind::Where where = CardFileFind::Build({i, value});
        QVERIFY(!where.sql.contains(value.left(4)));
        QCOMPARE(where.params.size(), 1);
    }
    // This order is the index order that Build and the query rows use.
    QStringList names;
    for (const CardFileFind::Field& field : CardFileFind::Fields()) {
        names << QString::fromUtf8(field.name);
    }
    QCOMPARE(names, QStringList({"卡号", "姓名", "状态", "取卡日期", "取卡店", "取卡店编号", "性别",
                                 "电话", "地址", "备注"}));
}

// Five cards: no history, money, points, a net-zero card and a card owing money. Owing's balance
// is 10.00 − 12.50 = −2.50, so any non-zero balance, negative too, refuses deletion.
void TestMemberRules::deletion() {
    MAKE_STORE(f);
    using D = CardFileRules::Deletion;
    for (const char* card : {"empty", "money", "points", "settled", "owing"}) {
        f.addCard(card);
    }
    f.addTopUp("money", "100.00");
    f.addPoints(2, "points", "5");
    // Sums that come to zero count as zero.
    f.addTopUp("settled", "50.00");
    f.addCancellation(1, "settled", "50.00");
    f.addPoints(2, "settled", "3");
    f.addPoints(3, "settled", "3");
    f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('settled', 'N')");
    f.addTopUp("owing", "10.00");
    f.addDeduction("owing", "12.50");

    QCOMPARE(CardFileRules::Delete(f.dmm(), "money"), D::HasBalanceOrPoints);
    QCOMPARE(CardFileRules::Delete(f.dmm(), "points"), D::HasBalanceOrPoints);
    QCOMPARE(CardFileRules::Delete(f.dmm(), "owing"), D::HasBalanceOrPoints);
    QCOMPARE(CardFileRules::Delete(f.dmm(), "empty"), D::Deleted);
    QCOMPARE(CardFileRules::Delete(f.dmm(), "settled"), D::Deleted);
    // After its deletion, "settled" is no longer found.
    QCOMPARE(CardFileRules::Delete(f.dmm(), "settled"), D::NotFound);

    auto count = [&](const QString& sql) { return ExecScalar(f.db(), sql).toInt(); };
    // Five cards, two deleted, three left.
    QCOMPARE(count("SELECT count(*) FROM CardInfo"), 3);
    QCOMPARE(count("SELECT count(*) FROM CardInfo WHERE CardNo IN ('money', 'points', 'owing')"),
             3);
    // Only the card's row goes.
    QCOMPARE(count("SELECT count(*) FROM RechargeRecords WHERE CardNo = 'settled'"), 1);
    // The card's cancellation, points and blacklist rows stay after its deletion.
    QCOMPARE(count("SELECT count(*) FROM UnRecharge WHERE CardNo = 'settled'"), 1);
    QCOMPARE(count("SELECT count(*) FROM Jifentable WHERE CardNo = 'settled'"), 2);
    QCOMPARE(count("SELECT count(*) FROM BlackList WHERE CardNo = 'settled'"), 1);
    // A refusal leaves no transaction open: the connection writes on.
    f.addTopUp("money", "1.00");
}

// Another workstation tops the card up while this one deletes it: the deletion cannot take the
// card until the top-up is committed, and then sees its money.
void TestMemberRules::deletionWaitsForATopUp() {
    // A 1 ms lock timeout on PostgreSQL, or no busy wait on SQLite, makes a blocked deletion throw
    // at once instead of waiting.
    MAKE_STORE(f);
    f.addCard("C");
    f.exec(f.isPostgres() ? "SET lock_timeout = 1" : "PRAGMA busy_timeout = 0");
    // The second connection is the other workstation. Its transaction stays open until commit.
    QSqlDatabase other = f.openConnection("other");
    auto topUp = std::make_unique<StoreTransaction>(other);
    // The other connection takes the card's lock inside its open transaction before inserting the
    // top-up.
    QVERIFY(LockCard(other, "C"));
    ExecChange(other, "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                      "UserNo, GUIDSTR, ModifyState) VALUES ('C', 10, 1, '2024-03-01 10:00:00', "
                      "'CZ2000000001', 2000, 2000, 'G1', 'N')");
    try {
        // The deletion on this connection meets that lock and throws StoreError.
        CardFileRules::Delete(f.dmm(), "C");
        QFAIL("the deletion took a card another workstation holds");
    } catch (const StoreError&) {
    }
    // After the commit the lock is gone and the 10 top-up is visible, so the deletion is refused
    // and the card remains.
    topUp->commit();
    QCOMPARE(CardFileRules::Delete(f.dmm(), "C"), CardFileRules::Deletion::HasBalanceOrPoints);
    QCOMPARE(ExecScalar(f.db(), "SELECT COUNT(*) FROM CardInfo WHERE CardNo = 'C'").toInt(), 1);
}

// An edit saved after another workstation deleted the card is a failure, and writes no row.
void TestMemberRules::editOfACardDeletedMeanwhile() {
    // SaveEdit returns true when it updates the card and false when no row has that number. It
    // does not insert a row for a missing card.
    MAKE_STORE(f);
    f.addCard("C", "张三");
    CardFileRules::CardEdit edit;
    edit.Pname = "李四";
    edit.CardState = "正常";
    // ModifyState 'E' and a null Restore1.
    edit.markers = {"E", QString()};
    QVERIFY(CardFileRules::SaveEdit(f.db(), "C", edit));
    ExecChange(f.openConnection("other"), "DELETE FROM CardInfo WHERE CardNo = 'C'");
    QVERIFY(!CardFileRules::SaveEdit(f.db(), "C", edit));
    QCOMPARE(ExecScalar(f.db(), "SELECT COUNT(*) FROM CardInfo").toInt(), 0);
}

// Fields by index: 0 number, 1 name, 2 phone, 3 address, each matched as the whole value (the name
// ignoring case), and 4 remark, matched by containing the value.
void TestMemberRules::cardQuery_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("cards");
    struct Row {
        const char* name;
        int field;
        const char* value;
        QStringList cards;
    };
    const QList<Row> rows = {
        {"卡号 exact", 0, "2002", {"2002"}},
        {"卡号 no part", 0, "200", {}},
        {"姓名 exact", 1, "张三", {"1001001"}},
        {"姓名 no part", 1, "张", {}},
        {"姓名 whatever the case", 1, "li si", {"2002"}},
        {"电话", 2, "13800000001", {"1001001"}},
        {"地址 exact", 3, "上海路", {"2002"}},
        {"地址 no part", 3, "上海", {}},
        {"备注 contains", 4, "客户", {"1001001"}},
        {"备注 several, by number", 4, "member", {"2002", "3003"}},
    };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const Row& r : rows) {
            QTest::addRow("%s: %s", backend, r.name)
                << backend << r.field << QString::fromUtf8(r.value) << r.cards;
        }
    }
}

void TestMemberRules::cardQuery() {
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QStringList, cards);
    MAKE_STORE(f);
    addThreeCards(f);
    // Build returns a complete statement with its bound values; unlike the find, it is run as it
    // stands.
    const CardQuery::Statement s = CardQuery::Build(field, value);
    QCOMPARE(cardNumbers(ExecStatement(f.db(), s.sql, s.params)), cards);
    // Level 1 is named by the store the fixture builds. An unknown level or a null id gives an
    // empty name.
    QCOMPARE(CardQuery::LevelName(f.db(), 1), QString("普通会员"));
    QCOMPARE(CardQuery::LevelName(f.db(), 99), QString());
    QCOMPARE(CardQuery::LevelName(f.db(), QVariant()), QString());
}

// The moc file is included because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMemberRules)
#include "test_member_rules.moc"
