/*
 * Tests OptionIni against files in temporary folders. It covers reading with names matched
 * regardless of case and surrounding blanks, writes that change only the target line and keep
 * every other byte and line end, creating files and sections, refusing values that cannot be kept
 * (alone or in a batch) without touching the file, and rereading from disk on every call.
 * readBytes and writeBytes work on raw bytes, so the tests see exactly what the class wrote.
 */
#include "AppError.h"
#include "GbkText.h"
#include "OptionIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as no bytes, and the comparison that follows then fails.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QVERIFY returns only from this helper: a failed open marks the test failed, but the caller
    // carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestOptionIni : public QObject {
    Q_OBJECT

private slots:
    void readsIgnoringCaseAndKeepsValuesExactly_data();
    void readsIgnoringCaseAndKeepsValuesExactly();
    void missingFileSectionOrKeyReadsEmpty();
    void writeKeepsOtherBytesAndFileIsGbk();
    void writeCreatesFileSectionAndKey();
    void nothingIsCachedBetweenCalls();
    void unwritableFileIsAnErrorNamingIt();
    void valuesThatCannotBeKeptAreRefused_data();
    void valuesThatCannotBeKeptAreRefused();
    void severalValuesAllOrNothing_data();
    void severalValuesAllOrNothing();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void namesWithBlanksAroundThemAreTheSameNames_data();
    void namesWithBlanksAroundThemAreTheSameNames();
    void eachLineKeepsItsOwnLineEnd_data();
    void eachLineKeepsItsOwnLineEnd();

private:
    // One folder for every test function of the object. The tests that use it write sample into
    // Option.ini first; the others make their own QTemporaryDir.
    QTemporaryDir m_dir;
};

// The sample has CRLF line ends, a blank line between sections, a value with blanks, a comma and
// '=', Chinese values and a section spelled in lower case.
const QByteArray sample = Gbk::encode(QStringLiteral(
    "[DATABASE]\r\nSqlServerIp=(local)\r\nDatabase=Sorvel\r\n\r\n"
    "[Other]\r\nShopName=总店\r\nRemark= a, b=c \r\n\r\n[prints]\r\nRemark1=欢迎光临\r\n"));

void TestOptionIni::readsIgnoringCaseAndKeepsValuesExactly_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("exact names") << "DATABASE"
                                 << "SqlServerIp"
                                 << "(local)";
    QTest::newRow("section case") << "database"
                                  << "Database"
                                  << "Sorvel";
    QTest::newRow("key case") << "DATABASE"
                              << "SQLSERVERIP"
                              << "(local)";
    QTest::newRow("Chinese value") << "Other"
                                   << "ShopName" << QStringLiteral("总店");
    QTest::newRow("blanks, comma and = kept") << "Other"
                                              << "Remark"
                                              << " a, b=c ";
    // The name "Prints" finds the section written as "[prints]".
    QTest::newRow("lower-case section in the file") << "Prints"
                                                    << "Remark1" << QStringLiteral("欢迎光临");
    // Database exists only in [DATABASE], so it is not found under [Other].
    QTest::newRow("key of another section") << "Other"
                                            << "Database"
                                            << "";
}

void TestOptionIni::readsIgnoringCaseAndKeepsValuesExactly() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    writeBytes(m_dir.filePath("Option.ini"), sample);
    QCOMPARE(OptionIni(m_dir.path()).ReadOptionIni("Option.ini", section, key), value);
}

void TestOptionIni::missingFileSectionOrKeyReadsEmpty() {
    QTemporaryDir empty;
    OptionIni ini(empty.path());
    // First the file is missing; then, with the sample written, an unknown section and an unknown
    // key each read as empty.
    QCOMPARE(ini.ReadOptionIni("Option.ini", "DATABASE", "SqlServerIp"), QString());
    writeBytes(empty.filePath("Option.ini"), sample);
    QCOMPARE(ini.ReadOptionIni("Option.ini", "Nowhere", "SqlServerIp"), QString());
    QCOMPARE(ini.ReadOptionIni("Option.ini", "DATABASE", "Nothing"), QString());
}

void TestOptionIni::writeKeepsOtherBytesAndFileIsGbk() {
    writeBytes(m_dir.filePath("Option.ini"), sample);
    OptionIni ini(m_dir.path());
    // "other" and "shopname" match [Other] and ShopName regardless of case, so the value changes
    // in place and the file keeps its own spelling. Remark2 is new, so it goes after the last key
    // of [prints], with the file's CRLF line end.
    ini.WriteOptionIni("Option.ini", "other", "shopname", QStringLiteral("二店"));
    ini.WriteOptionIni("Option.ini", "Prints", "Remark2", QStringLiteral("谢谢"));
    const QByteArray expected = Gbk::encode(QStringLiteral(
        "[DATABASE]\r\nSqlServerIp=(local)\r\nDatabase=Sorvel\r\n\r\n"
        "[Other]\r\nShopName=二店\r\nRemark= a, b=c \r\n\r\n[prints]\r\nRemark1=欢迎光临\r\n"
        "Remark2=谢谢\r\n"));
    // Comparing bytes shows that the rest of the file, including blank lines and CRLFs, is
    // unchanged and still GBK.
    QCOMPARE(readBytes(m_dir.filePath("Option.ini")), expected);
}

void TestOptionIni::writeCreatesFileSectionAndKey() {
    QTemporaryDir dir;
    OptionIni ini(dir.path());
    ini.WriteOptionIni("Option.ini", "Login", "LoginName", "1001");
    ini.WriteOptionIni("Option.ini", "Other", "ShopName", QStringLiteral("总店"));
    ini.WriteOptionIni("Option.ini", "Login", "local", "0");
    // A new file gets LF line ends. A new key goes at the end of its own section, so local follows
    // LoginName ahead of [Other], and a new section follows a blank line.
    QCOMPARE(readBytes(dir.filePath("Option.ini")),
             Gbk::encode(
                 QStringLiteral("[Login]\nLoginName=1001\nlocal=0\n\n[Other]\nShopName=总店\n")));
}

void TestOptionIni::nothingIsCachedBetweenCalls() {
    QTemporaryDir dir;
    OptionIni ini(dir.path());
    ini.WriteOptionIni("Option.ini", "Printer", "Copies1", "1");
    QCOMPARE(ini.ReadOptionIni("Option.ini", "Printer", "Copies1"), QString("1"));
    // The next read gives 3, not the 1 this object wrote, because the file is read again on each
    // call.
    writeBytes(dir.filePath("Option.ini"), "[Printer]\nCopies1=3\n"); // another program writes
    QCOMPARE(ini.ReadOptionIni("Option.ini", "Printer", "Copies1"), QString("3"));
}

void TestOptionIni::unwritableFileIsAnErrorNamingIt() {
    QTemporaryDir dir;
    // The folder does not exist, so the write fails, and the message must give the full path of
    // Option.ini inside it.
    OptionIni ini(dir.filePath("no such folder"));
    try {
        ini.WriteOptionIni("Option.ini", "Login", "LoginName", "1001");
        QFAIL("writing into a missing folder succeeded");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(dir.filePath("no such folder/Option.ini")),
                 qPrintable(e.message()));
    }
    // A folder in the file's place: nothing is written and the folder stays.
    QVERIFY(QDir(dir.path()).mkdir("Option.ini"));
    OptionIni blocked(dir.path());
    QVERIFY_THROWS_EXCEPTION(AppError, blocked.WriteOptionIni("Option.ini", "A", "B", "C"));
    QVERIFY(QFileInfo(dir.filePath("Option.ini")).isDir());
}

void TestOptionIni::valuesThatCannotBeKeptAreRefused_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("line break") << "a\nb";
    QTest::newRow("not in GBK") << QString::fromUtf8("\xF0\x9F\x98\x80");
}

void TestOptionIni::valuesThatCannotBeKeptAreRefused() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    writeBytes(dir.filePath("Option.ini"), sample);
    OptionIni ini(dir.path());
    try {
        // "secret" comes before the part that cannot be kept, so the test can check that the value
        // stays out of the message.
        ini.WriteOptionIni("Option.ini", "Other", "ShopName", "secret" + value);
        QFAIL("a value that cannot be kept was written");
    } catch (const AppError& e) {
        // The setting is named; its value, which may be a password, is not shown.
        QVERIFY2(e.message().contains("ShopName"), qPrintable(e.message()));
        QVERIFY2(!e.message().contains("secret"), qPrintable(e.message()));
    }
    // After the refusal the file is byte for byte the sample.
    QCOMPARE(readBytes(dir.filePath("Option.ini")), sample);
}

void TestOptionIni::severalValuesAllOrNothing_data() {
    QTest::addColumn<QString>("bad"); // the value that cannot be kept, written last
    QTest::newRow("not in GBK") << QString::fromUtf8("sa\xF0\x9F\x98\x80");
    // A CRLF inside a value would start a line that reads as another key, WindowsNT=1, so the
    // value must be refused.
    QTest::newRow("line break") << "sa\r\nWindowsNT=1";
    QTest::newRow("all good") << "sa";
}

// One value that cannot be kept, after others that could: the file stays byte for byte as it
// was. When every value can be kept, all of them are written, in one section or several.
void TestOptionIni::severalValuesAllOrNothing() {
    QFETCH(QString, bad);
    QTemporaryDir dir;
    writeBytes(dir.filePath("Option.ini"), sample);
    OptionIni ini(dir.path());
    // Three good values in two sections, one of them a new [Login], come before the bad one, so
    // writing value by value would already have changed the file.
    const QList<OptionIniValue> values = {{"DATABASE", "SqlServerIp", "10.0.0.5"},
                                          {"DATABASE", "WindowsNT", "0"},
                                          {"Login", "local", "0"},
                                          {"DATABASE", "LoginName", bad}};
    // The "all good" row is recognised by its value, "sa".
    if (bad != "sa") {
        QVERIFY_THROWS_EXCEPTION(AppError, ini.WriteOptionIniValues("Option.ini", values));
        QCOMPARE(readBytes(dir.filePath("Option.ini")), sample);
        return;
    }
    ini.WriteOptionIniValues("Option.ini", values);
    for (const OptionIniValue& v : values) {
        QCOMPARE(ini.ReadOptionIni("Option.ini", v.section, v.key), v.value);
    }
    // A key outside the batch keeps its value after the batch is written.
    QCOMPARE(ini.ReadOptionIni("Option.ini", "Other", "ShopName"), QStringLiteral("总店"));
}

void TestOptionIni::valuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    // Each row is a value that a simple ini reader could misread: empty, leading blanks that
    // trimming would lose, '=' and ',', brackets that look like a section header, and ';' that
    // could start a comment.
    QTest::newRow("empty") << "";
    QTest::newRow("leading blanks") << "   x";
    QTest::newRow("equals and commas") << "a=b,c=d";
    QTest::newRow("brackets") << "[not a section]";
    QTest::newRow("Chinese") << QStringLiteral("会员卡消费管理软件");
    QTest::newRow("semicolon") << ";x";
}

void TestOptionIni::valuesRoundTrip() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    OptionIni ini(dir.path());
    ini.WriteOptionIni("Option.ini", "SMS", "Sale", value);
    // A second key written after the first shows that the first value neither spilled onto the
    // next line nor hid it.
    ini.WriteOptionIni("Option.ini", "SMS", "Gua", "after");
    QCOMPARE(ini.ReadOptionIni("Option.ini", "SMS", "Sale"), value);
    QCOMPARE(ini.ReadOptionIni("Option.ini", "SMS", "Gua"), QString("after"));
}

void TestOptionIni::namesWithBlanksAroundThemAreTheSameNames_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // A tab also counts as a blank around a name.
    QTest::newRow("section") << " Login\t"
                             << "LoginName";
    QTest::newRow("key") << "Login"
                         << "  LoginName ";
    QTest::newRow("both") << " Login "
                          << " LoginName ";
}

// What is written under a name is read back under it, and a second write replaces the first
// instead of adding another copy of the section.
void TestOptionIni::namesWithBlanksAroundThemAreTheSameNames() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QTemporaryDir dir;
    OptionIni ini(dir.path());
    ini.WriteOptionIni("Option.ini", section, key, "1001");
    QCOMPARE(ini.ReadOptionIni("Option.ini", section, key), QString("1001"));
    ini.WriteOptionIni("Option.ini", section, key, "1002");
    QCOMPARE(ini.ReadOptionIni("Option.ini", section, key), QString("1002"));
    // The plain names read the same value, and the file holds one section with one key, spelled
    // trimmed and with LF ends.
    QCOMPARE(ini.ReadOptionIni("Option.ini", "Login", "LoginName"), QString("1002"));
    QCOMPARE(readBytes(dir.filePath("Option.ini")), QByteArray("[Login]\nLoginName=1002\n"));
}

void TestOptionIni::eachLineKeepsItsOwnLineEnd_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");
    // A new key takes the line end of the last line of its section: LF after "y=2", even though
    // the section header ends in CRLF.
    QTest::newRow("one CRLF among LF lines") << QByteArray("[A]\r\nx=1\ny=2\n") << "A"
                                             << "z" << QByteArray("[A]\r\nx=1\ny=2\nz=3\n");
    // The last line, which has no end, gets CRLF like the lines before it, and so does the new
    // key.
    QTest::newRow("CRLF lines, the last without an end")
        << QByteArray("[A]\r\nx=1\r\ny=2") << "A"
        << "z" << QByteArray("[A]\r\nx=1\r\ny=2\r\nz=3\r\n");
    // The trailing CR CR is kept and an LF follows it; the new key then ends in LF like the other
    // lines.
    QTest::newRow("CR CR without LF at the end") << QByteArray("[A]\nx=1\ny=2\r\r") << "A"
                                                 << "z" << QByteArray("[A]\nx=1\ny=2\r\r\nz=3\n");
    // A new section comes after a blank line, and both use LF ends.
    QTest::newRow("CR CR, new section") << QByteArray("[A]\nx=1\ny=2\r\r") << "B"
                                        << "z" << QByteArray("[A]\nx=1\ny=2\r\r\n\n[B]\nz=3\n");
    // Rewriting z in place changes only its value; its own CR CR end stays.
    QTest::newRow("changed key keeps its end") << QByteArray("[A]\nx=1\r\ny=2\nz=0\r\r") << "A"
                                               << "z" << QByteArray("[A]\nx=1\r\ny=2\nz=3\r\r");
}

// Writing one key changes that key and no other: neither another key's value nor the bytes of the
// lines around it.
void TestOptionIni::eachLineKeepsItsOwnLineEnd() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    writeBytes(dir.filePath("Option.ini"), before);
    OptionIni ini(dir.path());
    // Reading x and y before and after the write shows that the unusual line ends neither merge
    // lines nor change values.
    QCOMPARE(ini.ReadOptionIni("Option.ini", "A", "x"), QString("1"));
    QCOMPARE(ini.ReadOptionIni("Option.ini", "A", "y"), QString("2"));
    ini.WriteOptionIni("Option.ini", section, key, "3");
    QCOMPARE(readBytes(dir.filePath("Option.ini")), after);
    QCOMPARE(ini.ReadOptionIni("Option.ini", "A", "x"), QString("1"));
    QCOMPARE(ini.ReadOptionIni("Option.ini", "A", "y"), QString("2"));
    QCOMPARE(ini.ReadOptionIni("Option.ini", section, key), QString("3"));
}

QTEST_MAIN(TestOptionIni)
#include "test_option_ini.moc"
