// Receipts through the workstation's print system, as a shop prints them: the test command starts
// a CUPS scheduler of its own (CUPS_SERVER) with two PDF queues, "POS58" and the default
// "Office", whose output lands in PARVANE_TEST_CUPS_OUT/<queue>. Without it the tests skip.
#include "MessageRecorder.h"
#include "ReceiptTesting.h"
#include "StoreFixture.h"
#include "TPageReprint.h"
#include "TPageTopUp.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));

QString outputRoot() {
    return qEnvironmentVariable("PARVANE_TEST_CUPS_OUT");
}

#define SKIP_UNLESS_CUPS()                                                                         \
    if (outputRoot().isEmpty()) {                                                                  \
        QSKIP("no CUPS scheduler of the tests: PARVANE_TEST_CUPS_OUT is not set");                 \
    }

// Runs one of CUPS's command-line tools against the tests' scheduler; its standard output.
QString cups(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
               p.readAllStandardError().constData());
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QStringList outputFiles(const QString& queue) {
    QDir dir(QDir(outputRoot()).filePath(queue));
    QStringList files;
    for (const QString& name : dir.entryList({"*.pdf"}, QDir::Files, QDir::Name)) {
        files << dir.filePath(name);
    }
    return files;
}

// Waits until the scheduler has finished every job (they are handed over when printing
// returns, and written by the queue's back end afterwards).
bool schedulerIdle() {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (cups("lpstat", {"-o"}).trimmed().isEmpty()) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// A main window signed in as 1001 at shop 1001 "总店", with the given receipt printer.
struct Desk {
    MessageRecorder unexpected;
    StoreFixture store{QStringLiteral("sqlite")};
    TfrmMain main{store.folder()};

    Desk(const QString& printer, int copies) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.ReceiptPrinter = printer;
        main.ReceiptCopies = copies;
        main.ReceiptRemark1 = QStringLiteral("谢谢惠顾");
        main.ApplyRights();
        main.dmm->setServerClock([] { return serverTime; });
        CopyShippedTemplates(store.folder());
        store.store().addCard("3054211", "张三", "13800138000");
    }

    // A top-up of 25 on page a1; the operator's messages.
    QStringList topUp() {
        main.Button("fbtnChongzhi")->click();
        auto* page = qobject_cast<TPageTopUp*>(main.Page("a1"));
        MessageRecorder messages;
        page->edtCarNo->setText("3054211");
        QTest::keyClick(page->edtCarNo, Qt::Key_Return);
        page->edtChongJinE->setText("25");
        page->SpeedButton1->click();
        return messages.texts();
    }
};

} // namespace

class TestReceiptCups : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void printerListComesFromTheScheduler();
    void receiptOnTheNamedQueueWithItsCopies();
    void unknownPrinterPrintsOnTheDefault();
    void noReceiptPrinterSendsNoJob();
    void stoppedQueueIsAPrintingError();
};

void TestReceiptCups::init() {
    if (outputRoot().isEmpty()) {
        return;
    }
    QVERIFY(schedulerIdle());
    for (const QString& queue : {"POS58", "Office"}) {
        for (const QString& file : outputFiles(queue)) {
            QFile::remove(file);
        }
    }
}

void TestReceiptCups::cleanup() {
    if (!outputRoot().isEmpty()) {
        cups("cupsenable", {"POS58"});
    }
}

// The options dialog offers the installed printers: those the scheduler has.
void TestReceiptCups::printerListComesFromTheScheduler() {
    SKIP_UNLESS_CUPS();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QVERIFY2(names.contains("POS58") && names.contains("Office"), qPrintable(names.join(", ")));
    QCOMPARE(QPrinterInfo::defaultPrinterName(), QString("Office"));
}

// Printer1 "POS58", Copies1 2: the top-up's receipt is that queue's output, twice over (pages
// painted by the program, or copies the queue made of one page).
void TestReceiptCups::receiptOnTheNamedQueueWithItsCopies() {
    SKIP_UNLESS_CUPS();
    Desk desk("POS58", 2);
    QCOMPARE(desk.topUp(), QStringList{"充值成功!"});
    QVERIFY(schedulerIdle());
    const QStringList files = outputFiles("POS58");
    QCOMPARE(files.size(), 1);
    QCOMPARE(outputFiles("Office"), QStringList());
    const QString text = PdfText(files.first());
    for (const char* expected : {"充值小票", "CZ1001000001", "2026-12-14 10:30:00", "3054211(张三)",
                                 "充值金额:25.00", "总店", "谢谢惠顾"}) {
        QVERIFY2(text.contains(Kc(QString::fromUtf8(expected))),
                 qPrintable(expected + QString(" in:\n") + text));
    }
    QCOMPARE(text.count("CZ1001000001"), 2);
    QCOMPARE(PdfPages(files.first()), 2);
}

// A printer that was removed: the receipt goes to the workstation's default printer.
void TestReceiptCups::unknownPrinterPrintsOnTheDefault() {
    SKIP_UNLESS_CUPS();
    Desk desk("已拆除的打印机", 1);
    QCOMPARE(desk.topUp(), QStringList{"充值成功!"});
    QVERIFY(schedulerIdle());
    QCOMPARE(outputFiles("POS58"), QStringList());
    const QStringList files = outputFiles("Office");
    QCOMPARE(files.size(), 1);
    QVERIFY(PdfText(files.first()).contains("CZ1001000001"));
    QCOMPARE(PdfPages(files.first()), 1);
}

void TestReceiptCups::noReceiptPrinterSendsNoJob() {
    SKIP_UNLESS_CUPS();
    const QString before = cups("lpstat", {"-W", "all", "-o"});
    Desk desk("不打印", 1);
    QCOMPARE(desk.topUp(), QStringList{"充值成功!"});
    QCOMPARE(cups("lpstat", {"-W", "all", "-o"}), before);
}

// A stopped queue prints nothing: the top-up completes without a receipt and without a word;
// the reprint shows the printing error and claims no success.
void TestReceiptCups::stoppedQueueIsAPrintingError() {
    SKIP_UNLESS_CUPS();
    cups("cupsdisable", {"POS58"});
    const QString before = cups("lpstat", {"-W", "all", "-o"});
    Desk desk("POS58", 1);
    QCOMPARE(desk.topUp(), QStringList{"充值成功!"});
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM RechargeRecords").toInt(), 1);

    desk.main.Button("fbtnReptPrint")->click();
    auto* reprint = qobject_cast<TPageReprint*>(desk.main.Page("a2"));
    QCOMPARE(reprint->edtRep1SN->text(), QString("CZ1001000001"));
    MessageRecorder messages;
    reprint->SpeedButton4->click();
    QCOMPARE(messages.texts(), QStringList{"打印机“POS58”已停止，小票无法打印。"});
    QCOMPARE(cups("lpstat", {"-W", "all", "-o"}), before);
}

QTEST_MAIN(TestReceiptCups)
#include "test_receipt_cups.moc"
