// The spreadsheet export read back with an independent reader (Debian's python3-xlrd): every
// row, titles, Chinese text, numbers as numbers, dates as dates, further sheets past 65,536
// rows, the compound file's mini stream and DIFAT, and the export's name rule and failures.
#include "CompoundFile.h"
#include "DataGrid.h"
#include "GridTestDatabase.h"
#include "MessageRecorder.h"
#include "TestPostgres.h"
#include "XlsExport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Runs the reader; the JSON it prints, or a failed test.
QJsonObject readBack(const QString& path, const QStringList& extra = {}) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(XLS_DUMP), path} + extra);
    // The reader gets five minutes. A timeout, a crash or a nonzero exit prints the reader's
    // stderr and returns an empty object, which the callers catch with isEmpty() or with the
    // counts they compare afterwards.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    // Output that is not valid JSON also gives an empty object, so a reader that printed something
    // else fails the test in the same way as one that did not run.
    if (error.error != QJsonParseError::NoError) {
        qWarning() << error.errorString();
        return {};
    }
    return doc.object();
}

// This follows sheets[sheet].rows. A missing sheet or key gives an empty array rather than an
// error, because Qt's JSON accessors return undefined or empty values for absent entries.
QJsonArray rowsOf(const QJsonObject& book, int sheet) {
    return book[QStringLiteral("sheets")]
        .toArray()
        .at(sheet)
        .toObject()[QStringLiteral("rows")]
        .toArray();
}

// A cell as "kind:value".
QString cellAt(const QJsonArray& rows, int row, int column) {
    // The reader gives each row as an array of [kind, value] pairs. A row that is missing, or one
    // that stops before the column, reads as "empty:". For example, a row holding only
    // ["text","7052001"] gives "empty:" at column 2, so trailing blanks compare the same as
    // explicit empty cells.
    const QJsonArray cells = rows.at(row).toArray();
    if (column >= cells.size()) {
        return QStringLiteral("empty:");
    }
    const QJsonArray c = cells.at(column).toArray();
    return c.at(0).toString() + QLatin1Char(':') + c.at(1).toString();
}

SheetColumn column(const QString& title, const QString& format = QString()) {
    SheetColumn c;
    c.title = title;
    c.numberFormat = format;
    return c;
}

// Hidden files are listed too, so a dot-named file left beside the export would show up and fail
// the exact-list comparisons.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Deterministic bytes from xorshift steps, where each byte is the low eight bits of the state. The
// seed differs per stream, so every stream gets its own content and hash, and the content has no
// runs a writer could coincidentally get right.
QByteArray pattern(qint64 size, int seed) {
    QByteArray b(size, '\0');
    quint32 x = 2463534242u + seed;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

} // namespace

class TestXlsExport : public QObject {
    Q_OBJECT

private slots:
    // AddBackendRows supplies the "backend" column read by QFETCH, so this test runs once per
    // database backend.
    void exportsEveryRowOfAQuery_data() { AddBackendRows(); }
    void exportsEveryRowOfAQuery();
    void nameRule_data();
    void nameRule();
    void sheetsHoldAtMost65536Rows_data();
    void sheetsHoldAtMost65536Rows();
    void sharedStringsContinue();
    void compoundFileStreams_data();
    void compoundFileStreams();
    void bigWorkbookNeedsDifat();
    void unwritablePathShowsMessageAndWritesNothing();
    void failedExportKeepsTheOldFile();
    void emptyNameWritesNothing();
};

void TestXlsExport::exportsEveryRowOfAQuery() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    store.exec(QStringLiteral("CREATE TABLE records (id integer, CardNo varchar(20), "
                              "Rvalue numeric(18,2), Rdate timestamp(0), Birthday date, "
                              "Remark varchar(100))"));
    // The rows mix a leading-zero card number ("00"), null amounts and dates, curly quotes,
    // Chinese and ASCII remarks. This covers each cell kind and the empty case.
    store.insertRows(QStringLiteral("INSERT INTO records VALUES (?, ?, ?, ?, ?, ?)"),
                     {
                         {1, "1522", "500", "2024-01-05 10:00:00", "1990-05-01", "充值"},
                         {2, "00", "-100.10", "2024-01-05 10:30:15", QVariant(), "撤销 ‘测试’"},
                         {3, "7052001", QVariant(), QVariant(), "2000-02-29", QVariant()},
                         {4, "9", "0.1", "2023-12-31 23:59:59", "1970-01-01", "ascii only"},
                     });
    DataGrid grid;
    // The hidden id column is left out of the export, so Rvalue becomes exported column 1. The
    // footer and sum do not produce a row: the book has 5 rows, a title row plus 4 records.
    grid.setColumns({GridColumn("CardNo", "卡号").sortable().footerText("合计"),
                     GridColumn("id", "序号").hidden(),
                     GridColumn("Rvalue", "充值金额").format("0.00").sortable().sum(),
                     GridColumn("Rdate", "充值日期"), GridColumn("Birthday", "生日"),
                     GridColumn("Remark", "备注")});
    QSqlQuery q(store.db());
    QVERIFY(q.exec("SELECT * FROM records ORDER BY id"));
    grid.load(q);
    grid.clickTitle(2); // exported in display order: null, -100.10, 0.1, 500

    QTemporaryDir dir;
    MessageRecorder messages;
    // The name is given without an extension. The export appends ".xls", and on success it shows
    // no message.
    QVERIFY(grid.exportToXls(dir.filePath(QStringLiteral("会员资料"))));
    QVERIFY(messages.entries().isEmpty());
    const QString path = dir.filePath(QStringLiteral("会员资料.xls"));
    // Exactly one file is left, so no temporary or partial file remains next to the export.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("会员资料.xls")});

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book[QStringLiteral("log")].toString(), QString());
    QCOMPARE(book[QStringLiteral("biff")].toInt(), 80);
    QCOMPARE(book[QStringLiteral("sheets")].toArray().size(), 1);
    const QJsonArray rows = rowsOf(book, 0);
    QCOMPARE(rows.size(), 5);
    const QStringList titles = {"text:卡号", "text:充值金额", "text:充值日期", "text:生日",
                                "text:备注"};
    for (int c = 0; c < titles.size(); ++c) {
        QCOMPARE(cellAt(rows, 0, c), titles[c]);
    }
    // Numbers come back as floats, so 500 reads as "500.0" and -100.10 as "-100.1". Date-only
    // values read as dates at 00:00:00. The card number stays text, keeping "00". Nulls become
    // empty cells.
    const QList<QStringList> expected = {
        {"text:7052001", "empty:", "empty:", "date:2000-02-29 00:00:00", "empty:"},
        {"text:00", "number:-100.1", "date:2024-01-05 10:30:15", "empty:", "text:撤销 ‘测试’"},
        {"text:9", "number:0.1", "date:2023-12-31 23:59:59", "date:1970-01-01 00:00:00",
         "text:ascii only"},
        {"text:1522", "number:500.0", "date:2024-01-05 10:00:00", "date:1990-05-01 00:00:00",
         "text:充值"},
    };
    for (int r = 0; r < expected.size(); ++r) {
        for (int c = 0; c < expected[r].size(); ++c) {
            QCOMPARE(cellAt(rows, r + 1, c), expected[r][c]);
        }
    }
}

void TestXlsExport::nameRule_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // ".xls" is always appended, even to a name that already ends in it, as the second row shows.
    QTest::newRow("plain") << "x"
                           << "x.xls";
    QTest::newRow("already .xls") << "x.xls"
                                  << "x.xls.xls";
    QTest::newRow("other extension") << "report.txt"
                                     << "report.txt.xls";
    QTest::newRow("chinese") << "日志"
                             << "日志.xls";
}

void TestXlsExport::nameRule() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(XlsExportFileName(chosen), written);
    QTemporaryDir dir;
    TableSheet sheet;
    sheet.sheetColumns = {column("a")};
    sheet.rows = {{TableSheet::text("1")}};
    // The written file must match what XlsExportFileName predicted. Its first data cell sits in
    // row 1, under the title "a" in row 0.
    QVERIFY(ExportGridSheet(dir.filePath(chosen), sheet));
    QCOMPARE(filesIn(dir.path()), QStringList{written});
    QCOMPARE(cellAt(rowsOf(readBack(dir.filePath(written)), 0), 1, 0), QStringLiteral("text:1"));
}

void TestXlsExport::sheetsHoldAtMost65536Rows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("sheetRows");
    // A title row plus 65535 records makes exactly 65536 rows and fits one sheet. One more record
    // spills into a second sheet of 2 rows: its own title and that record.
    QTest::newRow("one full sheet") << 65535 << QList<int>{65536};
    QTest::newRow("one more row") << 65536 << QList<int>{65536, 2};
}

void TestXlsExport::sheetsHoldAtMost65536Rows() {
    QFETCH(int, rows);
    QFETCH(QList<int>, sheetRows);
    TableSheet sheet;
    sheet.sheetColumns = {column("序号")};
    for (int i = 1; i <= rows; ++i) {
        // The values are 1..rows, so the reader's float text ("1.0", "2.0", …) shows both order
        // and continuity.
        sheet.rows.append({TableSheet::number(i, QString::number(i))});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.xls"));
    WriteXlsFile(path, sheet);
    const QJsonObject book = readBack(path);
    QCOMPARE(book[QStringLiteral("log")].toString(), QString());
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), sheetRows.size());
    // "next" carries the expected value across sheets. This checks that every sheet repeats the
    // title and that numbering resumes without a gap or a repeat, ending at rows + 1.
    int next = 1;
    for (int s = 0; s < sheets.size(); ++s) {
        // Sheets are named Sheet1, Sheet2 and so on, in order.
        QCOMPARE(sheets[s].toObject()[QStringLiteral("name")].toString(),
                 QStringLiteral("Sheet%1").arg(s + 1));
        const QJsonArray r = rowsOf(book, s);
        QCOMPARE(r.size(), sheetRows[s]);
        QCOMPARE(cellAt(r, 0, 0), QStringLiteral("text:序号"));
        for (int i = 1; i < r.size(); ++i, ++next) {
            QCOMPARE(cellAt(r, i, 0), QStringLiteral("number:%1.0").arg(next));
        }
    }
    QCOMPARE(next, rows + 1);
}

void TestXlsExport::sharedStringsContinue() {
    // Enough text to fill many records: wide strings of odd lengths split anywhere, a wide
    // string longer than a record, a long one-byte string, and repeats that share one entry.
    TableSheet sheet;
    sheet.sheetColumns = {column("名称"), column("说明")};
    const QString han = QStringLiteral("会员卡消费积分充值张三李四王五阿明陈七赵六钱八孙九周十吴");
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {
        QString s = QString::number(i) + QLatin1Char('-');
        // Lengths cycle through 20..60. For example, i = 3 gives 20 + 21 = 41: "3-" followed by 39
        // Han characters.
        const int length = 20 + (i * 7) % 41;
        for (int k = 0; s.size() < length; ++k) {
            s += han.at((i + k) % han.size());
        }
        texts.append(s);
    }
    QString longWide;
    for (int i = 0; i < 9000; ++i) {
        longWide += han.at(i % han.size());
    }
    texts.append(longWide);
    texts.append(QString(20000, QLatin1Char('x')) + QStringLiteral("end"));
    // Only this text exceeds kXlsMaxTextLength. On read-back it is cut to that length.
    texts.append(QString(kXlsMaxTextLength + 10, QChar(0x4E2D)));
    for (int i = 0; i < texts.size(); ++i) {
        // The second column only repeats texts already used in the first, so the unique count
        // stays at the 2 titles plus texts.size().
        sheet.rows.append({TableSheet::text(texts[i]), TableSheet::text(texts[i % 50])});
    }

    // This is the raw workbook stream, without the compound-file wrapper, so records can be walked
    // directly from offset 0.
    const QByteArray stream = BuildXlsWorkbookStream(sheet);
    // Our own index of the string table points at the strings it names.
    int sst = -1;
    int extsst = -1;
    QList<int> recordStarts;
    // Each record has a 2-byte type, then a 2-byte length, then its body. The walk steps 4 +
    // length and keeps every header offset, so bucket offsets can be checked against real record
    // starts.
    for (int at = 0; at + 4 <= stream.size();) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        QVERIFY(length <= 8224);
        if (type == 0x00FC) {
            sst = at;
        }
        if (type == 0x00FF) {
            extsst = at;
        }
        recordStarts.append(at);
        at += 4 + length;
    }
    QVERIFY(sst > 0 && extsst > sst);
    // The first two body bytes of the index record give how many strings each bucket spans.
    const int dsst = qFromLittleEndian<quint16>(stream.constData() + extsst + 4);
    // The unique-string count sits 4 bytes into the string table's body.
    const int unique = int(qFromLittleEndian<quint32>(stream.constData() + sst + 8));
    const QStringList uniqueOrder = QStringList{"名称", "说明"} + texts; // order of first use
    QCOMPARE(unique, uniqueOrder.size());
    // The index body holds 2 bytes of bucket size, then 8 bytes per bucket. A body of 2 + 8n bytes
    // therefore gives n buckets.
    const int buckets = (qFromLittleEndian<quint16>(stream.constData() + extsst + 2) - 2) / 8;
    // The bucket count is the unique count divided by the bucket size, rounded up. For example,
    // 3005 strings with a bucket size of 8 would need 376 buckets.
    QCOMPARE(buckets, (unique + dsst - 1) / dsst);
    for (int b = 0; b < buckets; ++b) {
        // Each bucket holds a 4-byte stream offset and a 2-byte offset within its record.
        // Subtracting the two must land on a record header. The 2-byte character count found at
        // the stream offset must be the length of string b*dsst, capped at kXlsMaxTextLength.
        const char* info = stream.constData() + extsst + 6 + b * 8;
        const quint32 ib = qFromLittleEndian<quint32>(info);
        const quint16 offset = qFromLittleEndian<quint16>(info + 4);
        QVERIFY(recordStarts.contains(int(ib) - offset));
        QCOMPARE(int(qFromLittleEndian<quint16>(stream.constData() + ib)),
                 int(qMin<qsizetype>(uniqueOrder[b * dsst].size(), kXlsMaxTextLength)));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.xls"));
    WriteXlsFile(path, sheet);
    const QJsonObject book = readBack(path);
    QCOMPARE(book[QStringLiteral("log")].toString(), QString());
    const QJsonArray rows = rowsOf(book, 0);
    QCOMPARE(rows.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(cellAt(rows, i + 1, 0),
                 QStringLiteral("text:") + texts[i].left(kXlsMaxTextLength));
        QCOMPARE(cellAt(rows, i + 1, 1), QStringLiteral("text:") + texts[i % 50]);
    }
}

void TestXlsExport::compoundFileStreams_data() {
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("difatSectors");
    QTest::newRow("one small stream") << QList<qint64>{100} << 0;
    // 4095 and 4096 straddle the mini-stream cutoff. A 0-byte stream needs no storage at all.
    QTest::newRow("either side of the mini cutoff") << QList<qint64>{4095, 4096, 1, 0, 64, 65} << 0;
    // 109 FAT sectors in the header cover 13,952 sectors, their own included.
    QTest::newRow("FAT just fits the header") << QList<qint64>{13842LL * 512} << 0;
    // One sector more than the previous row needs the first DIFAT sector.
    QTest::newRow("first DIFAT sector") << QList<qint64>{13843LL * 512} << 1;
    QTest::newRow("two DIFAT sectors") << QList<qint64>{31000LL * 512 + 7, 300} << 2;
}

void TestXlsExport::compoundFileStreams() {
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, difatSectors);
    CompoundFileWriter writer;
    QStringList names;
    QList<QByteArray> hashes;
    for (int i = 0; i < sizes.size(); ++i) {
        // The first stream is always named Workbook and the rest Stream1, Stream2 and so on. The
        // reader looks them up by these names.
        names.append(i == 0 ? QStringLiteral("Workbook") : QStringLiteral("Stream%1").arg(i));
        const QByteArray data = pattern(sizes[i], i);
        // Hashes are kept as hex text to match the reader's sha256 string.
        hashes.append(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
        writer.addStream(names.last(), data);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.bin"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(writer.write(f));
    }
    // "--streams" followed by the names makes the reader report the size and SHA-256 of each named
    // stream.
    const QJsonObject out = readBack(path, QStringList{QStringLiteral("--streams")} + names);
    QVERIFY(!out.isEmpty());
    QCOMPARE(out[QStringLiteral("log")].toString(), QString());
    const QJsonObject cfb = out[QStringLiteral("cfb")].toObject();
    // A compound file is whole 512-byte sectors.
    QCOMPARE(cfb[QStringLiteral("size")].toInt() % 512, 0);
    QCOMPARE(cfb[QStringLiteral("difat_sectors")].toInt(), difatSectors);
    bool anySmall = false;
    // A mini FAT is expected only when some stream has 1 to 4095 bytes. For example, {100} needs
    // one, while {13842 * 512} does not, and neither does an empty stream.
    for (qint64 s : sizes) {
        anySmall = anySmall || (s > 0 && s < 4096);
    }
    QCOMPARE(cfb[QStringLiteral("minifat_sectors")].toInt() > 0, anySmall);
    const QJsonObject streams = out[QStringLiteral("streams")].toObject();
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject s = streams[names[i]].toObject();
        QCOMPARE(s[QStringLiteral("size")].toInteger(), sizes[i]);
        QCOMPARE(s[QStringLiteral("sha256")].toString().toLatin1(), hashes[i]);
    }
}

void TestXlsExport::bigWorkbookNeedsDifat() {
    // Through the grid's own rows: 140,000 of them fill three sheets and some 12 MB.
    const int total = 140000;
    GridModel model;
    model.setColumns({GridColumn("n", "序号"), GridColumn("name", "姓名"),
                      GridColumn("amount", "金额").format("0.00"), GridColumn("at", "日期")});
    const QStringList names = {"张三", "李四", "王五", "阿明", "陈七"};
    // UTC start time, so the formatted times carry no local offset. Each row then adds 61 seconds.
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    QList<QVariantList> rows;
    rows.reserve(total);
    for (int i = 0; i < total; ++i) {
        // Each row holds its index, a name cycling through five names, an amount as text such as
        // "7.25", and a timestamp string.
        rows.append(
            {i, names[i % names.size()], QStringLiteral("%1.25").arg(i % 1000),
             start.addSecs(qint64(i) * 61).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }
    model.setRows({"n", "name", "amount", "at"}, rows);
    // The amounts are text here, as a backend may give them: a number column reads them.
    model.setColumns({GridColumn("n", "序号"), GridColumn("name", "姓名"),
                      GridColumn("amount", "金额").format("0.00").kind(ColumnKind::Number),
                      GridColumn("at", "日期")});

    QTemporaryDir dir;
    MessageRecorder messages;
    // The sheet comes from the model, so the grid's own conversion of text amounts and dates is
    // what gets exported.
    QVERIFY(ExportGridSheet(dir.filePath(QStringLiteral("big")), *model.sheet()));
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    QVERIFY(QFileInfo(path).size() > 7500000);
    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book[QStringLiteral("log")].toString(), QString());
    // The exported file is large enough that its FAT no longer fits the header, so the reader must
    // see at least one DIFAT sector.
    QVERIFY(book[QStringLiteral("cfb")].toObject()[QStringLiteral("difat_sectors")].toInt() >= 1);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), 3);
    int i = 0;
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonArray r = rowsOf(book, s);
        // Each full sheet holds a title plus 65535 records. The third sheet gets 140000 − 131070 =
        // 8930 records plus its title, which is 8931 rows.
        QCOMPARE(r.size(), s < 2 ? 65536 : total - 2 * 65535 + 1);
        QCOMPARE(cellAt(r, 0, 1), QStringLiteral("text:姓名"));
        for (int k = 1; k < r.size(); ++k, ++i) {
            // The counter starts at 0 because the "n" values start at 0. Each record's index must
            // show up as a float, such as "0.0".
            QCOMPARE(cellAt(r, k, 0), QStringLiteral("number:%1.0").arg(i));
            QCOMPARE(cellAt(r, k, 1), QStringLiteral("text:") + names[i % names.size()]);
            QCOMPARE(cellAt(r, k, 2), QStringLiteral("number:%1.25").arg(i % 1000));
            QCOMPARE(
                cellAt(r, k, 3),
                QStringLiteral("date:") +
                    start.addSecs(qint64(i) * 61).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
    }
    QCOMPARE(i, total);
}

void TestXlsExport::unwritablePathShowsMessageAndWritesNothing() {
    QTemporaryDir dir;
    // A regular file named "notadir" makes "notadir/out" impossible to create.
    QFile blocker(dir.filePath(QStringLiteral("notadir")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TableSheet sheet;
    sheet.sheetColumns = {column("a")};
    sheet.rows = {{TableSheet::text("1")}};
    MessageRecorder messages;
    // The failure shows one error message, captioned and iconed as an error, that names the target
    // with its ".xls" added. The directory still holds only the blocker.
    QVERIFY(!ExportGridSheet(dir.filePath(QStringLiteral("notadir/out")), sheet));
    QCOMPARE(messages.entries().size(), 1);
    QCOMPARE(messages.last().caption, QStringLiteral("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    QVERIFY(messages.lastText().contains(QStringLiteral("out.xls")));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("notadir")});
}

void TestXlsExport::failedExportKeepsTheOldFile() {
    QTemporaryDir dir;
    TableSheet good;
    good.sheetColumns = {column("a")};
    good.rows = {{TableSheet::text("first export")}};
    QVERIFY(ExportGridSheet(dir.filePath(QStringLiteral("r")), good));
    const QString path = dir.filePath(QStringLiteral("r.xls"));
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    // A sheet the format cannot hold fails before anything is written.
    TableSheet wide;
    // The loop runs c from 0 through kXlsMaxColumns, giving one more column than the limit.
    for (int c = 0; c <= kXlsMaxColumns; ++c) {
        wide.sheetColumns.append(column(QString::number(c)));
    }
    MessageRecorder messages;
    // The message quotes the column limit "256". Because the failure happens before writing, the
    // earlier r.xls keeps its exact bytes and no other file appears.
    QVERIFY(!ExportGridSheet(dir.filePath(QStringLiteral("r")), wide));
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY(messages.lastText().contains(QStringLiteral("256")));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), old);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("r.xls")});
}

void TestXlsExport::emptyNameWritesNothing() {
    QTemporaryDir dir;
    // The current directory becomes the temporary one, so anything written relative to an empty
    // name would show up in filesIn().
    QDir::setCurrent(dir.path());
    TableSheet sheet;
    MessageRecorder messages;
    // An empty name fails silently: no message and no file.
    QVERIFY(!ExportGridSheet(QString(), sheet));
    QVERIFY(messages.entries().isEmpty());
    QVERIFY(filesIn(dir.path()).isEmpty());
}

QTEST_MAIN(TestXlsExport)
#include "test_xls_export.moc"
