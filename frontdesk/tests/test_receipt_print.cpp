// The receipt engine: the shipped templates, filling by name, bands, ticket lines, copies and the
// printer choice; receipts are printed to PDF and read back with pdftotext.
#include "AppError.h"
#include "ReceiptPrint.h"
#include "ReceiptTesting.h"

#include <QFile>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fills every setting the print path reads. Later checks look for the shop name "总店" and the first
// remark "谢谢惠顾" in the printed text, and for "小票打印机" as the printer name, so these literals and
// those checks must change together.
ReceiptSettings settingsIn(const QString& folder, int copies = 1) {
    ReceiptSettings s;
    s.programFolder = folder;
    s.printer = QStringLiteral("小票打印机");
    s.copies = copies;
    s.remark1 = QStringLiteral("谢谢惠顾");
    s.remark2 = QStringLiteral("欢迎再来");
    s.shopName = QStringLiteral("总店");
    return s;
}

// The bill number is a parameter so that everyPrintLoadsItsTemplateAfresh can tell two recharge
// receipts apart; the other texts are fixed and are looked for verbatim in printsTheFilledTexts.
ReceiptJob topUpJob(const QString& bill = QStringLiteral("CZ1001000001")) {
    ReceiptJob job;
    job.templateFile = QStringLiteral("RechargePager.rmf");
    job.texts = {{"meoTitle", "充值小票"},
                 {"meoSn", bill},
                 {"meoDate", "2026-12-14 10:00:00"},
                 {"meoCardNo", "3054211(张三)"},
                 {"meoJinE", "充值金额：12.30"},
                 {"meoLastYuE", "100.00"},
                 {"meoYuE", "112.30"}};
    return job;
}

// `points` sets the phMember band alone, while `lines` sets both mht and mdd, so the header band
// and the repeated line band are always shown or hidden together.
ReceiptJob saleJob(bool points, bool lines) {
    ReceiptJob job;
    job.templateFile = QStringLiteral("SalePager.rmf");
    // The points values 10.00, 45.00 and 55.00 are chosen so that 55.00 appears only in the points
    // band; 45.00 also appears as meoJinE and so cannot show whether that band printed.
    job.texts = {{"meoSn", "KF1001000007"},      {"meoDate", "2026-12-14 11:00:00"},
                 {"meoCardNo", "3054211(张三)"}, {"meoJinE", "45.00"},
                 {"meoLastYuE", "112.30"},       {"meoYuE", "67.30"},
                 {"meoOldJifen", "10.00"},       {"meoBenci", "45.00"},
                 {"meoJifen", "55.00"}};
    job.bands = {{"phMember", points}, {"mht", lines}, {"mdd", lines}};
    // The model lives only inside this function; the job keeps whatever ReceiptLines::fromModel
    // builds from it.
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Goodsname", "Qty", "Price", "Amt"});
    // The third row has quantity 2.00, so its four values differ from the other rows and
    // bandsShowAndHide can match them in order with a single pattern.
    const QList<QStringList> rows = {{"洗发", "1.00", "20.00", "20.00"},
                                     {"剪发", "1.00", "15.00", "15.00"},
                                     {"护理", "2.00", "5.00", "10.00"}};
    for (const QStringList& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& v : r) {
            items << new QStandardItem(v);
        }
        model.appendRow(items);
    }
    job.lines = ReceiptLines::fromModel(model);
    return job;
}

// A minimal template for the format's own rules.
QByteArray smallTemplate(const QString& bands) {
    // `%1` is pasted into the bands array as it stands, so callers pass one or more band objects
    // separated by commas, without the brackets. The paper is 58 wide with a margin of 2, which is
    // the width the fault cases measure against.
    return QStringLiteral("{\"format\": \"parvane-receipt\", \"version\": 1, "
                          "\"paper\": {\"width\": 58, \"margin\": 2}, \"bands\": [%1]}")
        .arg(bands)
        .toUtf8();
}

// QVERIFY returns from this helper alone. A failed open is recorded against the running test, but
// the caller carries on and then fails on the missing or empty file.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

// QTest calls init before each test function, so every test prints into its own fresh folder that
// holds copies of the shipped templates.
class TestReceiptPrint : public QObject {
    Q_OBJECT

private slots:
    void init();

    void shippedTemplatesHoldTheContractNames_data();
    void shippedTemplatesHoldTheContractNames();
    void shippedTemplatesPrint_data();
    void shippedTemplatesPrint();
    void printsTheFilledTexts();
    void footerLinesBreakAtTheCarriageReturn();
    void bandsShowAndHide_data();
    void bandsShowAndHide();
    void copies_data();
    void copies();
    void noPrinterPrintsNothing_data();
    void noPrinterPrintsNothing();
    void everyPrintLoadsItsTemplateAfresh();
    void faultsAreErrors_data();
    void faultsAreErrors();
    void namesIgnoreCaseAndTheFirstWins();
    void nothingShownPrintsNothing();
    void printerByNameOrTheDefault_data();
    void printerByNameOrTheDefault();

private:
    // Replaced in init; the QTemporaryDir it held before is destroyed, and by default that removes
    // its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReceiptPrint::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    CopyShippedTemplates(m_dir->path());
}

// Each row gives a template file, the memo names its callers fill, and the band names they may
// hide. An empty band list means nothing in that template is checked as a band.
void TestReceiptPrint::shippedTemplatesHoldTheContractNames_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QStringList>("bands");
    QTest::newRow("RechargePager.rmf")
        << "RechargePager.rmf"
        << QStringList{"meoTitle",   "meoSn",  "meoDate",     "meoCardNo", "meoJinE",
                       "meoLastYuE", "meoYuE", "meoShopName", "meoRemark"}
        << QStringList{};
    QTest::newRow("SalePager.rmf")
        << "SalePager.rmf" << QStringList{"meoSn",       "meoDate",  "meoCardNo",   "meoJinE",
                                          "meoLastYuE",  "meoYuE",   "meoShopName", "meoRemark",
                                          "meoOldJifen", "meoBenci", "meoJifen"}
        << QStringList{"phMember", "mht", "mdd"};
    // The two cancellation templates share one list, which has no meoLastYuE, unlike the recharge
    // template.
    const QStringList cancelled{"meoTitle", "meoSn",  "meoDate",     "meoCardNo",
                                "meoJinE",  "meoYuE", "meoShopName", "meoRemark"};
    QTest::newRow("UnRecharge_z_Pager.rmf")
        << "UnRecharge_z_Pager.rmf" << cancelled << QStringList{};
    QTest::newRow("UnRecharge_k_Pager.rmf")
        << "UnRecharge_k_Pager.rmf" << cancelled << QStringList{};
    QTest::newRow("TodaySum.rmf") << "TodaySum.rmf"
                                  << QStringList{"meoStDate",   "meoEdDate", "meoCZ1", "meoCZ2",
                                                 "meoCZTotal",  "meoXF1",    "meoXF2", "meoXFTotal",
                                                 "meoShopName", "meoRemark"}
                                  << QStringList{};
}

// The build puts the templates beside the program, and each holds every name its callers fill:
// each object takes a text, each band can be hidden.
void TestReceiptPrint::shippedTemplatesHoldTheContractNames() {
    QFETCH(QString, file);
    QFETCH(QStringList, objects);
    QFETCH(QStringList, bands);
    // The template is read from ShippedTemplateFolder, not from the test's copy, so this checks
    // the files the build puts beside the program.
    ReceiptTemplate t = ReceiptTemplate::load(QDir(ShippedTemplateFolder()).filePath(file));
    for (const QString& name : objects) {
        QVERIFY2(t.contains(name), qPrintable(name));
        t.setText(name, QStringLiteral("x")); // a memo, not a band
        QCOMPARE(t.text(name), QString("x"));
    }
    for (const QString& name : bands) {
        QVERIFY2(t.contains(name), qPrintable(name));
        t.setVisible(name, false);
        QVERIFY(!t.isVisible(name));
        // Each band is also checked the other way: giving it text must throw AppError, because
        // only memos take text.
        QVERIFY_THROWS_EXCEPTION(AppError, t.setText(name, QStringLiteral("x")));
    }
}

void TestReceiptPrint::shippedTemplatesPrint_data() {
    QTest::addColumn<QString>("file");
    for (const char* f : {"RechargePager.rmf", "SalePager.rmf", "UnRecharge_z_Pager.rmf",
                          "UnRecharge_k_Pager.rmf", "TodaySum.rmf"}) {
        QTest::newRow(f) << f;
    }
}

// Each template prints as it stands: one narrow roll page holding the shop and the footer.
void TestReceiptPrint::shippedTemplatesPrint() {
    // The job names only the template and fills no texts. Whatever is printed besides the
    // template's own labels comes from the settings: the shop name and the remarks.
    QFETCH(QString, file);
    PdfReceipts pdf(m_dir->path());
    ReceiptJob job;
    job.templateFile = file;
    QVERIFY(PrintReceipt(settingsIn(m_dir->path()), job));
    // One PDF file per print call, and a single page because copies is 1.
    QCOMPARE(pdf.count(), 1);
    QCOMPARE(pdf.pages(1), 1);
    const QString text = pdf.text(1);
    QVERIFY2(text.contains("总店"), qPrintable(text));
    QVERIFY2(text.contains("谢谢惠顾"), qPrintable(text));
}

void TestReceiptPrint::printsTheFilledTexts() {
    PdfReceipts pdf(m_dir->path());
    QVERIFY(PrintReceipt(settingsIn(m_dir->path()), topUpJob()));
    // printerNames shows the name each print was sent to, here the one from settingsIn.
    QCOMPARE(pdf.printerNames(), QStringList{"小票打印机"});
    const QString text = pdf.text(1);
    // "单号：" is not filled by the job. It is a label held in the template itself, the same label
    // that everyPrintLoadsItsTemplateAfresh rewrites.
    for (const char* expected : {"充值小票", "CZ1001000001", "2026-12-14 10:00:00", "3054211(张三)",
                                 "充值金额：12.30", "100.00", "112.30", "总店", "单号："}) {
        QVERIFY2(text.contains(Kc(QString::fromUtf8(expected))),
                 qPrintable(expected + QString(" in:\n") + text));
    }
    // The footer's two remarks are two lines, in order, after the amounts.
    const QStringList lines = text.split('\n');
    // Returns the index of the first text line that contains `s`, or -1 when no line does.
    const auto lineOf = [&](const QString& s) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(s)) {
                return i;
            }
        }
        return -1;
    };
    // "112.30" is meoYuE. "充值金额：12.30" does not contain it, so the first line that holds "112.30"
    // is the balance line.
    QVERIFY(lineOf("112.30") < lineOf("谢谢惠顾"));
    QVERIFY(lineOf("谢谢惠顾") < lineOf("欢迎再来"));
}

// "\r" starts a line: an empty first remark leaves an empty first footer line.
void TestReceiptPrint::footerLinesBreakAtTheCarriageReturn() {
    ReceiptSettings s = settingsIn(m_dir->path());
    s.remark1.clear();
    // FillReceipt fills the template without printing, which lets the memo text and the paper size
    // be read directly.
    const ReceiptTemplate twoLines = FillReceipt(s, topUpJob());
    // With remark1 empty the memo still starts with the "\r" separator, so the footer keeps an
    // empty first line above "欢迎再来".
    QCOMPARE(twoLines.text("meoRemark"), QString("\r欢迎再来"));
    s.remark2.clear();
    s.remark1 = QStringLiteral("欢迎再来");
    ReceiptTemplate oneLine = FillReceipt(s, topUpJob());
    // Overwriting the memo with a single line and no "\r" gives a one-line footer to compare
    // against.
    oneLine.setText("meoRemark", QStringLiteral("欢迎再来"));

    // The image is only used as a paint device that sets the resolution for measuring. 47244 dots
    // per metre is 1200 / 0.0254 ≈ 47244, that is 1200 dpi.
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(47244); // 1200 dpi
    device.setDotsPerMeterY(47244);
    // The difference in paper height must be about one text line, so the accepted range of 2.5 to
    // 6 mm allows for the font metrics at this resolution.
    const double taller =
        twoLines.paperSizeMm({}, device).height() - oneLine.paperSizeMm({}, device).height();
    QVERIFY2(taller > 2.5 && taller < 6, qPrintable(QString::number(taller)));

    PdfReceipts pdf(m_dir->path());
    QVERIFY(PrintReceipt(settingsIn(m_dir->path()), topUpJob()));
    s = settingsIn(m_dir->path());
    s.remark1.clear();
    // This is the second print through the same PdfReceipts, so pdf.text(2) is the receipt printed
    // with remark1 empty.
    QVERIFY(PrintReceipt(s, topUpJob()));
    QVERIFY(pdf.text(2).contains("欢迎再来"));
    QVERIFY(!pdf.text(2).contains("谢谢惠顾"));
}

// All four combinations of the two flags, so each band is seen both shown and hidden while the
// other is in either state.
void TestReceiptPrint::bandsShowAndHide_data() {
    QTest::addColumn<bool>("points");
    QTest::addColumn<bool>("lines");
    QTest::newRow("points and lines") << true << true;
    QTest::newRow("points only") << true << false;
    QTest::newRow("lines only") << false << true;
    QTest::newRow("neither") << false << false;
}

// The sale receipt: the points band and the goods-line bands print only when shown; the line
// band repeats for every ticket line, in order.
void TestReceiptPrint::bandsShowAndHide() {
    QFETCH(bool, points);
    QFETCH(bool, lines);
    PdfReceipts pdf(m_dir->path());
    QVERIFY(PrintReceipt(settingsIn(m_dir->path()), saleJob(points, lines)));
    const QString text = pdf.text(1);
    // The bill number and the balance lie outside the bands that can be hidden, so they must print
    // in every row.
    QVERIFY2(text.contains("KF1001000007") && text.contains("67.30"), qPrintable(text));
    QCOMPARE(text.contains("原积分"), points);
    QCOMPARE(text.contains("55.00"), points);
    // "物品" is taken as the header band's label; it is present exactly when the line bands are
    // shown.
    QCOMPARE(text.contains("物品"), lines);
    for (const char* goods : {"洗发", "剪发", "护理"}) {
        QCOMPARE(text.contains(QString::fromUtf8(goods)), lines);
    }
    if (lines) {
        QVERIFY(text.indexOf("洗发") < text.indexOf("剪发"));
        QVERIFY(text.indexOf("剪发") < text.indexOf("护理"));
        // `\s+` allows any spacing between the columns, but the four values of the quantity-2 row
        // must come in column order.
        QVERIFY(text.contains(QRegularExpression("护理\\s+2\\.00\\s+5\\.00\\s+10\\.00")));
    }
}

// `makesCopies` is passed to PdfReceipts and tells whether its printer takes the copy count
// itself.
void TestReceiptPrint::copies_data() {
    QTest::addColumn<bool>("makesCopies");
    QTest::addColumn<int>("copies");
    QTest::newRow("painted, 1") << false << 1;
    QTest::newRow("painted, 2") << false << 2;
    QTest::newRow("painted, 3") << false << 3;
    QTest::newRow("by the printer, 1") << true << 1;
    QTest::newRow("by the printer, 3") << true << 3;
}

// A printer that makes copies gets one page and the count; otherwise every copy is painted.
void TestReceiptPrint::copies() {
    QFETCH(bool, makesCopies);
    QFETCH(int, copies);
    PdfReceipts pdf(m_dir->path(), makesCopies);
    QVERIFY(PrintReceipt(settingsIn(m_dir->path(), copies), topUpJob()));
    QCOMPARE(pdf.count(), 1);
    // Example: painted, 3 copies gives 3 pages, the bill appears 3 times and copyCounts is {1}. By
    // the printer, 3 copies gives 1 page, the bill appears once and copyCounts is {3}.
    const int pages = makesCopies ? 1 : copies;
    QCOMPARE(pdf.pages(1), pages);
    QCOMPARE(pdf.text(1).count("CZ1001000001"), pages);
    // copyCounts has one entry per print job. Here it must hold exactly one entry, so a copy is
    // never sent as a separate job.
    QCOMPARE(pdf.copyCounts(), QList<int>{makesCopies ? copies : 1});
}

// Both an empty printer name and "不打印" mean receipt printing is off.
void TestReceiptPrint::noPrinterPrintsNothing_data() {
    QTest::addColumn<QString>("printer");
    QTest::newRow("empty") << "";
    QTest::newRow("不打印") << "不打印";
}

void TestReceiptPrint::noPrinterPrintsNothing() {
    QFETCH(QString, printer);
    PdfReceipts pdf(m_dir->path());
    ReceiptSettings s = settingsIn(m_dir->path());
    s.printer = printer;
    // ReceiptPrintingOn reads only the settings. PrintReceipt returns false without printing
    // instead of throwing.
    QVERIFY(!ReceiptPrintingOn(s));
    QVERIFY(!PrintReceipt(s, topUpJob()));
    // Not even the template is read.
    ReceiptJob missing;
    missing.templateFile = QStringLiteral("NoSuch.rmf");
    // A template that does not exist raises no AppError here, which shows that the check for
    // printing being off comes before the template is loaded.
    QVERIFY(!PrintReceipt(s, missing));
    QCOMPARE(pdf.count(), 0);
}

// Nothing of one receipt stays for the next, and a changed file shows at once.
void TestReceiptPrint::everyPrintLoadsItsTemplateAfresh() {
    PdfReceipts pdf(m_dir->path());
    const ReceiptSettings s = settingsIn(m_dir->path());
    QVERIFY(PrintReceipt(s, topUpJob(QStringLiteral("CZ1001000042"))));
    ReceiptJob second;
    second.templateFile = QStringLiteral("RechargePager.rmf");
    // The second job fills only meoJinE. Nothing from the first job may reach it: neither its bill
    // number nor its amount 12.30.
    second.texts = {{"meoJinE", "扣费金额：3.00"}};
    QVERIFY(PrintReceipt(s, second));
    QVERIFY(pdf.text(1).contains("CZ1001000042"));
    QVERIFY(!pdf.text(2).contains("CZ1001000042"));
    QVERIFY(!pdf.text(2).contains("12.30"));
    QVERIFY(pdf.text(2).contains(Kc("扣费金额：3.00")));

    // The template copy in the test folder is edited. This is the file that PrintReceipt reads,
    // because settingsIn points programFolder at that folder.
    const QString path = QDir(m_dir->path()).filePath("RechargePager.rmf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray content = f.readAll();
    f.close();
    // The replacement matches the exact spacing `"text": "单号："` in the shipped file. If that
    // formatting changes, nothing is replaced and the check on the third receipt fails.
    content.replace("\"text\": \"单号：\"", "\"text\": \"票号：\"");
    writeFile(path, content);
    QVERIFY(PrintReceipt(s, second));
    QVERIFY(pdf.text(3).contains(Kc("票号：")));
}

void TestReceiptPrint::faultsAreErrors_data() {
    // `object` is the name the job fills, and `message` is a part that the AppError text must
    // contain.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("message");
    // These three memos are the smallest set that passes the required-name checks: the one the job
    // fills, plus the shop name and the remark that the settings fill.
    const QByteArray good =
        smallTemplate("{\"objects\": [{\"name\": \"meoSn\"}, {\"name\": \"meoShopName\"}, "
                      "{\"name\": \"meoRemark\"}]}");
    QTest::newRow("missing file") << QByteArray() << "meoSn"
                                  << "无法读取小票模板";
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "meoSn"
                              << "小票模板“Test.rmf”有误";
    QTest::newRow("another format")
        << QByteArray("{\"format\": \"rm\", \"version\": 1, \"paper\": {\"width\": 58}, "
                      "\"bands\": []}")
        << "meoSn"
        << "不是parvane-receipt第1版的模板";
    QTest::newRow("misspelt key") << smallTemplate(
                                         "{\"objects\": [{\"name\": \"meoSn\", \"widht\": 10}]}")
                                  << "meoSn"
                                  << "不认识的项“widht”";
    // x 40 plus width 20 ends at 60, which is past the paper width of 58.
    QTest::newRow("wider than the paper")
        << smallTemplate("{\"objects\": [{\"name\": \"meoSn\", \"x\": 40, \"width\": 20}]}")
        << "meoSn"
        << "超出了纸宽";
    // Even without a width, an x of 60 already lies past the paper. The message locates the object
    // by band and object position and by its name.
    QTest::newRow("past the paper without a width")
        << smallTemplate("{\"objects\": [{\"name\": \"meoSn\", \"x\": 60}]}") << "meoSn"
        << "第1个带区第1个对象“meoSn”: 超出了纸宽";
    // Builds a template whose paper part, and optionally its font part, is given by the row, with
    // a single band holding meoSn.
    const auto paper = [](const char* paperAndFont) {
        return QByteArray("{\"format\": \"parvane-receipt\", \"version\": 1, ") + paperAndFont +
               ", \"bands\": [{\"objects\": [{\"name\": \"meoSn\"}]}]}";
    };
    // 1e308 and 1e300 are finite doubles, so they reach the range checks: lengths are limited to
    // 1000 and font sizes to 200.
    QTest::newRow("endless paper") << paper("\"paper\": {\"width\": 1e308}") << "meoSn"
                                   << "paper: “width”应不大于1000";
    QTest::newRow("endless margin")
        << paper("\"paper\": {\"width\": 58, \"margin\": 1e308}") << "meoSn"
        << "paper: “margin”应不大于1000";
    QTest::newRow("endless band") << smallTemplate(
                                         "{\"name\": \"body\", \"height\": 1e308, \"objects\": []}")
                                  << "meoSn"
                                  << "第1个带区“body”: “height”应不大于1000";
    QTest::newRow("object far below")
        << smallTemplate("{\"objects\": [{\"name\": \"meoSn\", \"y\": 1e308}]}") << "meoSn"
        << "第1个带区第1个对象“meoSn”: “y”应不大于1000";
    // The object has no name, so the message locates it by position alone.
    QTest::newRow("endless object")
        << smallTemplate("{\"objects\": [{\"height\": 1e308}]}") << "meoSn"
        << "第1个带区第1个对象: “height”应不大于1000";
    QTest::newRow("huge object font")
        << smallTemplate("{\"objects\": [{\"name\": \"meoSn\", \"font\": {\"size\": 1e300}}]}")
        << "meoSn"
        << "第1个带区第1个对象“meoSn”: “size”应不大于200";
    QTest::newRow("huge template font")
        << paper("\"paper\": {\"width\": 58}, \"font\": {\"size\": 1e300}") << "meoSn"
        << "font: “size”应不大于200";
    QTest::newRow("object missing") << good << "meoTitle"
                                    << "小票模板“Test.rmf”中没有“meoTitle”。";
    // The job fills only meoSn, yet a missing meoShopName is still an error, because the settings
    // always fill the shop name.
    QTest::newRow("the shop's memo missing")
        << smallTemplate("{\"objects\": [{\"name\": \"meoSn\"}, {\"name\": \"meoRemark\"}]}")
        << "meoSn"
        << "中没有“meoShopName”";
    // The name meoSn belongs to a band here, so giving it text is refused with its own message.
    QTest::newRow("a band is no memo")
        << smallTemplate("{\"name\": \"meoSn\", \"objects\": []}") << "meoSn"
        << "中的“meoSn”不是文字对象";
}

// A template fault stops the print with a text for the operator, before any printer is asked.
void TestReceiptPrint::faultsAreErrors() {
    QFETCH(QByteArray, content);
    QFETCH(QString, object);
    QFETCH(QString, message);
    const QString path = QDir(m_dir->path()).filePath("Test.rmf");
    // An empty `content` leaves no Test.rmf at all, which is the missing-file row.
    if (!content.isEmpty()) {
        writeFile(path, content);
    }
    PdfReceipts pdf(m_dir->path());
    ReceiptJob job;
    job.templateFile = QStringLiteral("Test.rmf");
    job.texts = {{object, "x"}};
    try {
        PrintReceipt(settingsIn(m_dir->path()), job);
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Every fault throws before a PDF is produced, so PdfReceipts records no file.
    QCOMPARE(pdf.count(), 0);
}

void TestReceiptPrint::namesIgnoreCaseAndTheFirstWins() {
    // parse takes the bytes together with a file name that is used only in messages. The first
    // band, "Head", holds meoA; the second band has no name and holds MEOA.
    ReceiptTemplate t = ReceiptTemplate::parse(
        smallTemplate("{\"name\": \"Head\", \"objects\": [{\"name\": \"meoA\", \"text\": \"1\"}]},"
                      "{\"objects\": [{\"name\": \"MEOA\", \"text\": \"2\"}]}"),
        QStringLiteral("Test.rmf"));
    // names keeps every name in template order and spelling, even when two names differ only in
    // case.
    QCOMPARE(t.names(), (QStringList{"Head", "meoA", "MEOA"}));
    // A lowercase name reaches the first case-insensitive match, meoA, and never MEOA.
    t.setText(QStringLiteral("meoa"), QStringLiteral("first"));
    QCOMPARE(t.text(QStringLiteral("meoA")), QString("first"));
    t.setVisible(QStringLiteral("HEAD"), false);
    QVERIFY(!t.isVisible(QStringLiteral("head")));
    // The second band has no name, yet an empty name still matches nothing.
    QVERIFY(!t.contains(QString()));
}

// A receipt whose bands are all hidden has no page: nothing is printed.
void TestReceiptPrint::nothingShownPrintsNothing() {
    // One band, "body", holds the two memos the settings require, so the job needs no texts.
    writeFile(QDir(m_dir->path()).filePath("Test.rmf"),
              smallTemplate("{\"name\": \"body\", \"objects\": [{\"name\": \"meoShopName\"}, "
                            "{\"name\": \"meoRemark\"}]}"));
    PdfReceipts pdf(m_dir->path());
    ReceiptJob job;
    job.templateFile = QStringLiteral("Test.rmf");
    job.bands = {{"body", false}};
    QVERIFY(!PrintReceipt(settingsIn(m_dir->path()), job));
    // A device may have been opened for the print, but then its file must not exist: at most one
    // file is recorded, and any recorded file is gone.
    QVERIFY(pdf.count() <= 1);
    QVERIFY(pdf.count() == 0 || !QFile::exists(pdf.files().first()));
}

// Each row gives the requested printer, the installed printers, the system default and the name
// that must be chosen.
void TestReceiptPrint::printerByNameOrTheDefault_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("defaultPrinter");
    QTest::addColumn<QString>("chosen");
    const QStringList installed{"Office", "小票打印机"};
    QTest::newRow("installed") << "小票打印机" << installed << "Office"
                               << "小票打印机";
    // A printer that is no longer installed falls back to the default.
    QTest::newRow("removed") << "POS-58" << installed << "Office"
                             << "Office";
    // "office" is not "Office", so the request is not found and the default "小票打印机" is chosen.
    QTest::newRow("names are exact") << "office" << installed << "小票打印机"
                                     << "小票打印机";
    // With no printers and no default the result is empty.
    QTest::newRow("no printer at all") << "POS-58" << QStringList() << ""
                                       << "";
}

void TestReceiptPrint::printerByNameOrTheDefault() {
    QFETCH(QString, requested);
    QFETCH(QStringList, installed);
    QFETCH(QString, defaultPrinter);
    QFETCH(QString, chosen);
    QCOMPARE(ResolveReceiptPrinter(requested, installed, defaultPrinter), chosen);
}

QTEST_MAIN(TestReceiptPrint)
#include "test_receipt_print.moc"
