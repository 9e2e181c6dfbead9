// Group and single messages and the birthday lists: the counted length of a message, the list
// of numbers and its filters, the import from real spreadsheet files, the group send against
// the fake provider and the queue, and the birthday lists with the clock fixed; on SQLite and
// PostgreSQL.
#include "Birthdays.h"
#include "DesCipher.h"
#include "FakeSmsService.h"
#include "GridSheet.h"
#include "GroupSms.h"
#include "MessageRecorder.h"
#include "SmsText.h"
#include "SpreadsheetReader.h"
#include "StoreFixture.h"
#include "Tdmm.h"
#include "TelList.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "XlsExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Instant the server clock in Desk returns, so anything that asks dmm for the time gets the same
// value on every run and on both backends.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 5));

// A main window signed in as 1001 at shop 7, its Option.ini pointing at a fake provider.
struct Desk {
    MessageRecorder messages;
    // Members are built in declaration order, so the store must stay above main, whose constructor
    // takes store.folder(); the recorder comes first and so is destroyed last.
    StoreFixture store;
    TfrmMain main;
    FakeSmsService provider;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        // Every test that builds a Desk needs an open store, so a failed connection ends the run
        // with the error text rather than letting later checks fail for an unclear reason.
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.CurShopNo = 7;
        main.SmsEnabled = true;
        main.dmm->setServerClock([] { return serverTime; });
        if (!provider.listen()) {
            qFatal("cannot listen");
        }
        // Default answers: a non-zero Of_HaveNum and an OK Of_SendSms, so a direct send succeeds.
        // sendThroughService overrides them once with answerOnce to reach the failure messages; an
        // Of_HaveNum of 0 stops the send before Of_SendSms.
        provider.answer("Of_HaveNum", FakeSmsService::result("50"));
        provider.answer("Of_SendSms", FakeSmsService::result("OK3"));
        sms("ServiceAddress", provider.address());
        sms("User", "shop");
        // The password is written DES-encrypted as hex under the same key the window uses; value()
        // throws std::bad_optional_access if the encryption yields nothing.
        sms("Pwd", DesEncryptHex("secret", StoreFixture::Key).value());
    }

    // Gathered from the window's fields at call time, in the aggregate's member order, so a change
    // to SmsEnabled, the user or the shop made after the Desk is built reaches the next
    // GroupSms::Send.
    SmsSending::Workstation workstation() {
        return {main.Ini(),      main.CipherKey, *main.dmm,
                main.SmsEnabled, main.CurUserNo, main.CurShopNo};
    }
    // Writes one key under the SMS section of the store's Option.ini; the send tests choose their
    // sending mode through Sendsms with it.
    void sms(const QString& key, const QString& value) {
        store.ini().WriteOptionIni("Option.ini", "SMS", key, value);
    }
    // Counts all rows in SmsTable; the tests expect 0 after a direct send and after a refused
    // queue.
    int queued() { return store.scalar("SELECT COUNT(*) FROM SmsTable").toInt(); }
    // The queue refuses its second row from now on.
    void refuseSecondQueueRow() {
        // A BEFORE INSERT trigger rejects only 13900000002, which stands second in the list the
        // queue test sends, so the first row is inserted before the failure. PostgreSQL needs a
        // separate trigger function, while SQLite takes the condition in WHEN and aborts with
        // RAISE.
        if (store.store().isPostgres()) {
            store.exec("CREATE FUNCTION refused() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN IF NEW.SmsTel = '13900000002' THEN "
                       "RAISE EXCEPTION 'queue refused'; END IF; RETURN NEW; END $$");
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable FOR EACH ROW "
                       "EXECUTE FUNCTION refused()");
        } else {
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable "
                       "WHEN NEW.SmsTel = '13900000002' "
                       "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
        }
    }
    void member(const QString& cardNo, const QString& name, const QString& birthday,
                const QString& tel = "13800138000") {
        // Sex, address and shop are the same for every member. An empty birthday is bound as SQL
        // NULL rather than as an empty string. Every value is pasted into the SQL text, so none
        // may contain a single quote.
        store.exec(QString("INSERT INTO CardInfo (CardNo, Pname, Psex, Birthday, Tel, Paddr, "
                           "ShopNo) VALUES ('%1', '%2', '男', %3, '%4', '北京', 1)")
                       .arg(cardNo, name,
                            birthday.isEmpty() ? QString("NULL") : "'" + birthday + "'", tel));
    }
};

// A two-column sheet of names and numbers, the numbers as number cells, for our own export.
class NumbersSheet : public GridSheet {
public:
    // Exactly two columns and three rows; the import test expects the header names to come back as
    // the first row read.
    QList<SheetColumn> columns() const override { return {{"姓名"}, {"电话"}}; }
    int rowCount() const override { return 3; }
    SheetCell cell(int row, int column) const override {
        if (column == 0) {
            return {SheetCell::Kind::Text, QString("客户%1").arg(row + 1), 0, {}};
        }
        if (row == 1) {
            // Row 1 has a default cell in the number column. The import expects it back as an
            // empty string, and TelList::AddImported then skips it.
            return {};
        }
        // The other rows carry a number, not text: row 0 gives 13800138000.0 and row 2 gives
        // 13800138002.0. They are expected back as 13800138000 and 13800138002, with no decimal
        // part.
        return {SheetCell::Kind::Number, QString(), 13800138000.0 + row, {}};
    }
};

// Picks column1 when column is 1 and column2 for any other value.
QStringList texts(const QList<SpreadsheetReader::Row>& rows, int column) {
    QStringList out;
    for (const auto& r : rows) {
        out.append(column == 1 ? r.column1 : r.column2);
    }
    return out;
}

// Formats each entry as number, name and telephone separated by single blanks, with no trimming:
// an imported k with " 9137 " shows as "7 k  9137 ".
QStringList listed(const TelList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        out.append(QString("%1 %2 %3").arg(list.at(i).no).arg(list.at(i).name, list.at(i).tel));
    }
    return out;
}

} // namespace

class TestGroupSms : public QObject {
    Q_OBJECT

private slots:
    // Registers the reply type with Qt's meta-type system once before any test, which Qt needs in
    // order to carry it through queued signal connections or QVariant.
    void initTestCase() { qRegisterMetaType<FakeSmsService::Reply>(); }
    void messageLength_data();
    void messageLength();
    void gbkOnly();
    void telList_data();
    void telList();
    void importReadsSpreadsheets_data();
    void importReadsSpreadsheets();
    void importRefusesWhatIsNoSpreadsheet_data();
    void importRefusesWhatIsNoSpreadsheet();
    void refusalsInOrder_data();
    void refusalsInOrder();
    // The backend column comes from AddBackendRows; each test then skips a backend that is not
    // available.
    void sendThroughService_data() { AddBackendRows(); }
    void sendThroughService();
    void queueOneRowPerNumber_data() { AddBackendRows(); }
    void queueOneRowPerNumber();
    void birthdayLists_data();
    void birthdayLists();
};

// Each row gives the counted length and the units sent to three numbers. Blanks and line breaks
// are not counted: "abc 中文" has six characters and counts 5, and 33 letters, CR LF and 33 Chinese
// count 66. Up to 66 gives one unit per number (3); 67 Chinese or 133 letters give two (6); 134
// letters give three (9). Blank text still costs 3.
void TestGroupSms::messageLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("unitsForThree");
    QTest::addRow("letters, blank, Chinese") << "abc 中文" << 5 << 3;
    QTest::addRow("blanks and line breaks") << " \r\n\t " << 0 << 3;
    QTest::addRow("66 Chinese") << QString(66, QChar(0x4E2D)) << 66 << 3;
    QTest::addRow("67 Chinese") << QString(67, QChar(0x4E2D)) << 67 << 6;
    QTest::addRow("133 letters") << QString(133, 'a') << 133 << 6;
    QTest::addRow("134 letters") << QString(134, 'a') << 134 << 9;
    QTest::addRow("66 with breaks between")
        << QString(33, 'a') + "\r\n" + QString(33, QChar(0x6587)) << 66 << 3;
    QTest::addRow("full-width punctuation") << "你好！" << 3 << 3;
}

// IsLong is expected to switch exactly above 66 counted characters, the same point at which three
// numbers go from 3 units to more.
void TestGroupSms::messageLength() {
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(int, unitsForThree);
    QCOMPARE(SmsText::SmsTextLength(text), length);
    QCOMPARE(SmsText::Units(SmsText::SmsTextLength(text), 3), unitsForThree);
    QCOMPARE(GroupSms::IsLong(text), length > 66);
}

// ToGbk yields the encoded bytes for text GBK can hold. For the second text, whose last character
// has no GBK form, it yields no value rather than a partial encoding.
void TestGroupSms::gbkOnly() {
    QCOMPARE(SmsText::ToGbk("abc 中文"), std::optional<QByteArray>("abc \xD6\xD0\xCE\xC4"));
    QVERIFY(!SmsText::ToGbk(QString::fromUtf8("生日快乐 \xF0\x9F\x8E\x82")));
}

// steps is a space-separated script that telList runs in order, rows are the expected lines from
// listed(), and groupSmsNo is the expected GroupSmsNo(), which equals the count in every row.
void TestGroupSms::telList_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("groupSmsNo");
    // Members: a 13800000001, b 13800000001 (shared), c blank, d "  ", e 9137, f 12345,
    // g 0105551234 (10 characters), h 15912345678.
    QTest::addRow("all twice: each number once, blanks never")
        << "all all"
        << QStringList{"1 a 13800000001", "2 e 9137", "3 f 12345", "4 g 0105551234",
                       "5 h 15912345678"}
        << 5;
    // All, then <7: e (4 characters) and f (5) go, while g with 10 stays.
    QTest::addRow("fewer than 7 characters")
        << "all <7" << QStringList{"1 a 13800000001", "2 g 0105551234", "3 h 15912345678"} << 3;
    // <11 also drops g's 10 characters; the step "one" then appends x as number 3.
    QTest::addRow("fewer than 11 characters, then add one")
        << "all <11 one" << QStringList{"1 a 13800000001", "2 h 15912345678", "3 x 18612345678"}
        << 3;
    // Only f and g are dropped by the prefix filter, while 9137 stays as the row name says.
    QTest::addRow("mobile prefixes anywhere: 9137 stays")
        << "all prefix" << QStringList{"1 a 13800000001", "2 e 9137", "3 h 15912345678"} << 3;
    // remove1 takes the 0-based index 1, which is e, and the rest close up with new numbers from
    // 1.
    QTest::addRow("remove the second, renumbered")
        << "all remove1"
        << QStringList{"1 a 13800000001", "2 f 12345", "3 g 0105551234", "4 h 15912345678"} << 4;
    QTest::addRow("clear, then add") << "all clear one" << QStringList{"1 x 18612345678"} << 1;
    // AddImported keeps i although a already has its number, refuses j with an empty number, and
    // stores k's number with its blanks.
    QTest::addRow("imports keep duplicates, skip empty numbers")
        << "all import"
        << QStringList{"1 a 13800000001", "2 e 9137",        "3 f 12345", "4 g 0105551234",
                       "5 h 15912345678", "6 i 13800000001", "7 k  9137 "}
        << 7;
    // remove0 drops a while i, with the same number, stays; "one" then adds x as number 7 and
    // refuses y, which repeats x's number.
    QTest::addRow("a removed duplicate leaves its twin listed")
        << "all import remove0 one"
        << QStringList{"1 e 9137",        "2 f 12345",  "3 g 0105551234", "4 h 15912345678",
                       "5 i 13800000001", "6 k  9137 ", "7 x 18612345678"}
        << 7;
}

void TestGroupSms::telList() {
    QFETCH(QString, steps);
    QFETCH(QStringList, rows);
    QFETCH(int, groupSmsNo);
    // b repeats a's number and so is left out by AddMembers. c and d hold nothing but blanks and
    // are never listed. A second "all" adds nothing.
    const QList<QPair<QString, QString>> members = {
        {"a", "13800000001"}, {"b", "13800000001"}, {"c", ""},           {"d", "  "},
        {"e", "9137"},        {"f", "12345"},       {"g", "0105551234"}, {"h", "15912345678"}};
    TelList list;
    // -1 shows that countChanged was never emitted; after the steps it must equal count(), so the
    // last signal reports the final size.
    int lastCount = -1;
    connect(&list, &TelList::countChanged, this, [&](int n) { lastCount = n; });
    for (const QString& step : steps.split(' ')) {
        if (step == "all") {
            list.AddMembers(members);
        } else if (step == "one") {
            // AddMember refuses a number already listed, unlike AddImported below, which keeps
            // duplicates.
            QVERIFY(list.AddMember("x", "18612345678"));
            QVERIFY(!list.AddMember("y", "18612345678"));
        } else if (step == "<7") {
            list.RemoveShorterThan(7);
        } else if (step == "<11") {
            list.RemoveShorterThan(11);
        } else if (step == "prefix") {
            list.RemoveWithoutMobilePrefix();
        } else if (step.startsWith("remove")) {
            // The digits after "remove" give the 0-based row to drop.
            list.RemoveAt(step.mid(6).toInt());
        } else if (step == "clear") {
            list.Clear();
        } else if (step == "import") {
            QVERIFY(list.AddImported("i", "13800000001"));
            QVERIFY(!list.AddImported("j", ""));
            QVERIFY(list.AddImported("k", " 9137 "));
        }
    }
    QCOMPARE(listed(list), rows);
    QCOMPARE(list.GroupSmsNo(), groupSmsNo);
    QCOMPARE(lastCount, list.count());
    QCOMPARE(list.rowCount(), list.count());
    // Every listed number must be found by TelListed, and one never added must not.
    for (int i = 0; i < list.count(); ++i) {
        QVERIFY(list.TelListed(list.at(i).tel));
    }
    QVERIFY(!list.TelListed("13800000002"));
}

// An external script generates each spreadsheet kind twice: once with ten named rows, and once
// with data starting on row 3. The export row writes NumbersSheet instead, whose header row is
// read back as data.
void TestGroupSms::importReadsSpreadsheets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sheetCase");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("numbers");
    QStringList tenNames, tenNumbers;
    for (int i = 1; i <= 10; ++i) {
        tenNames << QString("会员%1号").arg(i);
        // Rows 4 and 8 have no number. Odd rows add i to 13800138000 (3 gives 13800138003). Even
        // rows append i to 1390000000 (2 gives 13900000002, 10 gives 139000000010).
        tenNumbers << (i == 4 || i == 8 ? QString()
                       : i % 2          ? QString::number(13800138000LL + i)
                                        : QString("1390000000%1").arg(i));
    }
    // The first two rows read back as empty names and numbers, and 9137 keeps its short form.
    const QStringList row3Names = {"", "", "张三", "李四", "王五"};
    const QStringList row3Numbers = {"", "", "13512345678", "13612345678", "9137"};
    for (const char* kind : {"xls", "xlsx", "ods", "csv-utf8", "csv-gbk"}) {
        QTest::addRow("%s, ten rows, two without a number", kind)
            << kind << "ten" << tenNames << tenNumbers;
        QTest::addRow("%s, data from row 3", kind) << kind << "row3" << row3Names << row3Numbers;
    }
    QTest::addRow("our own export") << "export"
                                    << "" << QStringList{"姓名", "客户1", "客户2", "客户3"}
                                    << QStringList{"电话", "13800138000", "", "13800138002"};
}

void TestGroupSms::importReadsSpreadsheets() {
    QFETCH(QString, kind);
    QFETCH(QString, sheetCase);
    QFETCH(QStringList, names);
    QFETCH(QStringList, numbers);
    QTemporaryDir dir;
    // Both CSV kinds share the .csv extension, and the export is written as .xls; the base name is
    // not ASCII, so reading is also checked on such a file name.
    const QString path = dir.filePath("号码." + (kind.startsWith("csv") ? QString("csv")
                                                 : kind == "export"     ? "xls"
                                                                        : kind));
    if (kind == "export") {
        WriteXlsFile(path, NumbersSheet());
    } else {
        // The script named by PHONE_SHEETS writes the file for this kind and case. A non-zero exit
        // code fails the row; so do -2 when the interpreter cannot start and -1 when it crashes.
        QCOMPARE(QProcess::execute("/usr/bin/python3", {PHONE_SHEETS, kind, sheetCase, path}), 0);
    }
    QList<SpreadsheetReader::Row> rows;
    // The reader reports failure by throwing AppError, turned here into a test failure carrying
    // its message.
    try {
        rows = SpreadsheetReader::ReadFirstTwoColumns(path);
    } catch (const AppError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(texts(rows, 1), names);
    QCOMPARE(texts(rows, 2), numbers);

    TelList list;
    int added = 0;
    for (const auto& r : rows) {
        added += list.AddImported(r.column1, r.column2) ? 1 : 0;
    }
    // Every row with a non-empty number is imported, duplicates and headers included: 8 of the ten
    // rows, 3 in the row-3 case, and 3 for the export, where the header's 电话 counts and the blank
    // row 2 does not.
    QCOMPARE(added, static_cast<int>(numbers.size() - numbers.count(QString())));
}

// Each row is a file the reader must refuse: text under a spreadsheet extension, eight leading
// bytes followed by 600 zero bytes, or a path never created.
void TestGroupSms::importRefusesWhatIsNoSpreadsheet_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("a text file named .xls") << "名单.xls" << QByteArray("张三,13800138000\r\n");
    QTest::addRow("a text file named .xlsx") << "名单.xlsx" << QByteArray("张三,13800138000\r\n");
    QTest::addRow("a text file named .ods") << "名单.ods" << QByteArray("not a spreadsheet");
    QTest::addRow("a damaged compound file")
        << "坏.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(600, '\0');
    QTest::addRow("no such file") << "" << QByteArray();
}

void TestGroupSms::importRefusesWhatIsNoSpreadsheet() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // An empty name stands for a file that is never written, still with the .xls extension.
    QString path = dir.filePath(fileName.isEmpty() ? "无.xls" : fileName);
    if (!fileName.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        SpreadsheetReader::ReadFirstTwoColumns(path);
        QFAIL("read");
    } catch (const AppError& e) {
        // The error must name the file, by its name without the folder.
        QVERIFY2(e.message().contains(QFileInfo(path).fileName()), qPrintable(e.message()));
    }
}

// Each row passes every check before its own and fails that one, so the expected text is that of
// the first failing check. An empty list wins over a disabled workstation and empty text, the flag
// wins over the text, and so on down to the length of each number.
void TestGroupSms::refusalsInOrder_data() {
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    const QStringList one = {"13800138000"};
    QTest::addRow("empty list first") << QStringList() << false << ""
                                      << "发送列表没有任何电话!";
    QTest::addRow("not enabled") << one << false << ""
                                 << "没有设置允许发短信!";
    QTest::addRow("blank message") << one << true << " \r\n "
                                   << "发送的短信内容不能为空!";
    QTest::addRow("not GBK") << one << true << QString::fromUtf8("\xF0\x9F\x8E\x82")
                             << "短信内容含有无法发送的字符(GBK之外的字符)，请修改后再发送!";
    // The limit is 50 characters per number, and the refusal names the number that exceeds it.
    QTest::addRow("number too long")
        << QStringList{"13800138000", QString(51, '1')} << true << "你好"
        << "电话号码太长(超过50个字符): " + QString(51, '1');
    // Exactly 50 characters passes every check, so no refusal is expected.
    QTest::addRow("50 characters pass")
        << QStringList{QString(50, '1')} << true << "你好" << QString();
}

void TestGroupSms::refusalsInOrder() {
    QFETCH(QStringList, numbers);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // value_or maps no refusal to an empty string, which the last row expects.
    QCOMPARE(GroupSms::Refusal(numbers, enabled, text).value_or(QString()), refusal);
}

// With Sendsms set to 1 the send goes to the provider. The expected calls are Of_HaveNum, then
// Of_SendSms with all numbers joined by commas in as_mobile and the text, line break included, in
// as_content. No row is queued.
void TestGroupSms::sendThroughService() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.sms("Sendsms", "1");
    const QStringList numbers = {"13800000001", "13900000002", "9137"};

    auto outcome = GroupSms::Send(desk.workstation(), numbers, "周末 八折\n欢迎光临");
    QVERIFY(outcome.sent);
    QCOMPARE(outcome.message, QString("成功发送短信,发送数量: 3 条."));
    QCOMPARE(desk.provider.operations(), (QStringList{"Of_HaveNum", "Of_SendSms"}));
    const auto& send = desk.provider.requests().last();
    QCOMPARE(send.parameter("as_mobile"), QString("13800000001,13900000002,9137"));
    QCOMPARE(send.parameter("as_content"), QString("周末 八折\n欢迎光临"));
    QCOMPARE(desk.queued(), 0);

    // A one-off Of_SendSms reply other than the OK text fails the send, and the reply's text
    // follows the failure message.
    desk.provider.answerOnce("Of_SendSms", FakeSmsService::result("余额不足"));
    outcome = GroupSms::Send(desk.workstation(), numbers, "你好");
    QVERIFY(!outcome.sent);
    QCOMPARE(outcome.message, QString("短信发送失败!余额不足"));

    desk.provider.answerOnce("Of_HaveNum", FakeSmsService::result("0"));
    // clear() drops the recorded requests but keeps the one-off answer set just before it. The
    // operations checked below therefore belong to this send alone, which stops after an
    // Of_HaveNum of 0.
    desk.provider.clear();
    outcome = GroupSms::Send(desk.workstation(), numbers, "你好");
    QVERIFY(!outcome.sent);
    QCOMPARE(outcome.message, QString("短信连接失败!"));
    QCOMPARE(desk.provider.operations(), QStringList{"Of_HaveNum"});
}

void TestGroupSms::queueOneRowPerNumber() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // With Sendsms set to 2 nothing reaches the provider; each number becomes its own unsent row
    // carrying the text, user 1001 and shop 7 from Desk.
    desk.sms("Sendsms", "2");
    const QStringList numbers = {"13800000001", "13900000002", "9137"};

    const auto outcome = GroupSms::Send(desk.workstation(), numbers, "周末八折");
    QVERIFY(outcome.sent);
    QCOMPARE(outcome.message, QString("成功处理,短信已经发送到后台,后台服务程序会发送短信."));
    QVERIFY(desk.provider.requests().isEmpty());
    QSqlQuery q(desk.store.checker());
    // Ordering by SmsTel as text puts 13800000001, 13900000002 and 9137 in the order of the list.
    QVERIFY(q.exec("SELECT SmsTel, SmsText, State, UserNo, ShopNo FROM SmsTable ORDER BY SmsTel"));
    QStringList rows;
    while (q.next()) {
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()}
                    .join('|');
    }
    QCOMPARE(rows,
             (QStringList{"13800000001|周末八折|未发送|1001|7",
                          "13900000002|周末八折|未发送|1001|7", "9137|周末八折|未发送|1001|7"}));

    // A refused second row queues none of the list: a new attempt never reaches the first twice.
    desk.store.exec("DELETE FROM SmsTable");
    // Send lets the StoreError propagate instead of returning an outcome, and the count of 0
    // afterwards shows the first row's insert was undone too.
    desk.refuseSecondQueueRow();
    try {
        GroupSms::Send(desk.workstation(), numbers, "周末八折");
        QFAIL("queued");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("queue refused"), qPrintable(e.message()));
    }
    QCOMPARE(desk.queued(), 0);
}

// Each day gets one row per backend, made here because the rows also carry a date. Today's
// birthdays are expected only in the first list. The week, two-week and month lists each include
// the one before and follow the coming date (c1229 before c0102). Outside leap years the leap-day
// member falls on the 28th, and c0615 and cnone never appear.
void TestGroupSms::birthdayLists_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("lists"); // today; week; two weeks; month: card numbers
    for (const char* backend : {"sqlite", "postgresql"}) {
        // c1229 is 1 day off and c0102 5, both within the week, while c0110, 13 days off, first
        // appears in the two-week list.
        QTest::addRow("%s, 28 December: the week runs into January", backend)
            << QString(backend) << QDate(2026, 12, 28)
            << QStringList{"", "c1229 c0102", "c1229 c0102 c0110", "c1229 c0102 c0110"};
        QTest::addRow("%s, 22 February 2025: 29 February on the 28th", backend)
            << QString(backend) << QDate(2025, 2, 22) << QStringList{"", "c0229", "c0229", "c0229"};
        QTest::addRow("%s, 28 February 2025: born 29 February is today", backend)
            << QString(backend) << QDate(2025, 2, 28) << QStringList{"c0229", "", "", ""};
        QTest::addRow("%s, 29 February 2024: today in a leap year", backend)
            << QString(backend) << QDate(2024, 2, 29) << QStringList{"c0229", "", "", ""};
        QTest::addRow("%s, 28 February 2024: tomorrow in a leap year", backend)
            << QString(backend) << QDate(2024, 2, 28) << QStringList{"", "c0229", "c0229", "c0229"};
        QTest::addRow("%s, 29 December: today's member on the first tab only", backend)
            << QString(backend) << QDate(2026, 12, 29)
            << QStringList{"c1229", "c0102", "c0102 c0110", "c0102 c0110"};
        // c1229 has just passed, and its next birthday is too far off even for the month list.
        QTest::addRow("%s, 1 January: last week's members wait a year", backend)
            << QString(backend) << QDate(2027, 1, 1)
            << QStringList{"", "c0102", "c0102 c0110", "c0102 c0110"};
    }
}

void TestGroupSms::birthdayLists() {
    QFETCH(QString, backend);
    QFETCH(QDate, today);
    QFETCH(QStringList, lists);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Six members: four with birthdays around the year end and the leap day, one in June that no
    // row lists, and one with a NULL birthday.
    desk.member("c1229", "十二月", "1990-12-29");
    desk.member("c0110", "一月十", "1985-01-10");
    desk.member("c0102", "一月二", "2001-01-02");
    desk.member("c0229", "闰日", "1996-02-29");
    desk.member("c0615", "六月", "1970-06-15");
    desk.member("cnone", "没写", "");

    const Birthdays::Lists read = Birthdays::Read(*desk.main.dmm, today);
    auto cards = [](const QList<Birthdays::Member>& members) {
        QStringList out;
        for (const auto& m : members) {
            out << m.cardNo;
        }
        return out.join(' ');
    };
    QCOMPARE((QStringList{cards(read.today), cards(read.oneWeek), cards(read.twoWeeks),
                          cards(read.oneMonth)}),
             lists);
    // The other fields are checked only when someone has a birthday today, against the defaults
    // member() writes.
    if (!read.today.isEmpty()) {
        const auto& m = read.today.first();
        QCOMPARE((QStringList{m.psex, m.tel, m.paddr}), (QStringList{"男", "13800138000", "北京"}));
    }
}

QTEST_MAIN(TestGroupSms)
#include "test_group_sms.moc"
