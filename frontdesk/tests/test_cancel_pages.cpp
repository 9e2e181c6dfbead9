// The cancellation pages a4 (top-up) and a5 (deduction), driven through their named controls on
// a signed-in main window on both backends; receipts go to PDF files.
#include "Clock.h"
#include "MessageRecorder.h"
#include "Money.h"
#include "ReceiptTesting.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "StoreFixture.h"
#include "TPageCancelDeduction.h"
#include "TPageCancelTopUp.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The server clock, which the receipts print, is one minute behind the workstation clock, which
// stamps the log, so the tests can tell which clock each one used.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));

// A main window signed in as 1001 at shop 1001 "总店", receipts to PDF. Card 3054211 (张三) holds
// 150.00 from the top-up "CZ1001000007" of 100 and one of 50; its sale "KF1001000005" of 95
// earned 9.50 points and has two ticket lines; another ticket keeps one line.
struct Desk {
    // Members are built in this order: the store exists before the main window is given its
    // folder, and the PDF folder exists before receipts are sent into it; on teardown the receipts
    // restore the earlier opener before the folder is removed.
    MessageRecorder unexpected;
    StoreFixture store;
    TfrmMain main;
    QTemporaryDir pdfFolder;
    PdfReceipts receipts;

    explicit Desk(const QString& backend, const QString& printer = QStringLiteral("小票打印机"))
        : store(backend), main(store.folder()), receipts(pdfFolder.path()) {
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
        main.ReceiptCopies = 1;
        main.ReceiptRemark1 = QStringLiteral("谢谢惠顾");
        main.ReceiptRemark2 = QStringLiteral("欢迎再来");
        main.ApplyRights();
        // Server time is pinned so that receipt stamps are predictable.
        main.dmm->setServerClock([] { return serverTime; });
        CopyShippedTemplates(store.folder());
        DataModuleFixture& s = store.store();
        // The card's balance comes to 130.00: top-ups of 100 and 145, less deductions of 95 and
        // 20.
        s.addCard("3054211", "张三", "13800138000");
        s.addTopUp("3054211", "100", "CZ1001000007");
        s.addTopUp("3054211", "145");
        s.addDeduction("3054211", "95", "KF1001000005");
        // The 95 sale earned 9.5 points, which cancelling it must take back.
        s.addPoints(1, "3054211", "9.5", "KF1001000005");
        s.addDeduction("3054211", "20", "KF1001000006");
        // Two ticket lines for the 95 sale and one for the 20 sale, three in all; cancelling the
        // 95 sale must leave one.
        const char* lines[][2] = {
            {"KF1001000005", "1001"}, {"KF1001000005", "1002"}, {"KF1001000006", "1001"}};
        for (const auto& [bill, barcode] : lines) {
            // Each line is tied to its bill's record through that record's GUIDSTR, found by its
            // Rsn; the cast gives the bound barcode a declared column type on both backends.
            s.exec("INSERT INTO SaleTable (Mid, Barcode, Goodsname) SELECT GUIDSTR, "
                   "CAST(:barcode AS varchar(50)), '剪发' FROM RechargeRecords WHERE Rsn = :bill",
                   {{"barcode", barcode}, {"bill", bill}});
        }
    }

    // Each call clicks the feature button again, so the page comes back reset, which the repeated
    // attempts below rely on.
    TPageCancelTopUp& a4() {
        main.Button("fbtnCancelRecharge")->click();
        return *qobject_cast<TPageCancelTopUp*>(main.Page("a4"));
    }
    TPageCancelDeduction& a5() {
        main.Button("fbtnCancelUnRecharge")->click();
        return *qobject_cast<TPageCancelDeduction*>(main.Page("a5"));
    }
    int count(const QString& sql) { return store.scalar(sql).toInt(); }
    // A card with no balance reads as 0.00 instead of failing.
    QString balance() { return main.dmm->Balance("3054211").value_or(Money()).toString(); }
    // Returns each log row's Remark in insertion order, with an extra line before any row not
    // stamped with the workstation time and user 1001, so a wrong stamp shows up in the
    // comparison.
    QStringList log() {
        QStringList lines;
        QSqlQuery q = ExecStatement(store.checker(),
                                    "SELECT logDate, UserNo, Remark FROM Applog ORDER BY Auid");
        while (q.next()) {
            if (StoreText(q.value(0)) != Clock::Text(workstationTime) ||
                q.value(1).toInt() != 1001) {
                lines << "stamped wrongly: " + StoreText(q.value(0));
            }
            lines << q.value(2).toString();
        }
        // finish() releases the result set before the checking connection is used again.
        q.finish();
        return lines;
    }
};

void enter(QLineEdit* billBox, const QString& text) {
    billBox->setText(text);
    // Return starts the page's bill look-up, as a cashier's Enter would.
    QTest::keyClick(billBox, Qt::Key_Return);
}

bool contains(const QString& haystack, const char* needle) {
    // The expected text is normalised the same way as PdfText output, so full-width punctuation
    // still matches.
    return haystack.contains(Kc(QString::fromUtf8(needle)));
}

} // namespace

class TestCancelPages : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with the workstation clock pinned and ends with it released, so no time
    // carries over between tests.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    // Each test runs once per row that AddBackendRows adds; QFETCH reads the row's backend.
    void topUpPageSteps_data() { AddBackendRows(); }
    void topUpPageSteps();
    void deductionPageSteps_data() { AddBackendRows(); }
    void deductionPageSteps();
    void retailSaleAndNoReceipt_data() { AddBackendRows(); }
    void retailSaleAndNoReceipt();
    void failureKeepsThePageInItsStep_data() { AddBackendRows(); }
    void failureKeepsThePageInItsStep();
    void cardChangedAtAnotherDesk_data() { AddBackendRows(); }
    void cardChangedAtAnotherDesk();
};

// Page a4 from set-up to the cancelled top-up, with the refusals on the way, and the second
// attempt on the same bill.
void TestCancelPages::topUpPageSteps() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageCancelTopUp& page = desk.a4();
    QCOMPARE(desk.main.CurrentPageName(), QString("a4"));
    QVERIFY(page.edtUndo1No->isEnabled());
    // Before a bill is found, only the bill box takes input.
    QVERIFY(!page.SpeedButton21->isEnabled());
    QVERIFY(!page.SpeedButton8->isEnabled());
    QVERIFY(!page.edtCheckCardNo->isEnabled());

    MessageRecorder messages;
    // A blank bill box does nothing; an unknown bill or a deduction's bill is not found.
    enter(page.edtUndo1No, "   ");
    QCOMPARE(messages.texts(), QStringList());
    // The second bill belongs to a deduction, so this top-up page refuses it.
    for (const char* unknown : {"CZ1001000099", "KF1001000005"}) {
        messages.clear();
        enter(page.edtUndo1No, unknown);
        QCOMPARE(messages.texts(), QStringList{"不存在的单号!"});
        QCOMPARE(messages.last().caption, QString("错误"));
        QCOMPARE(messages.last().icon, MessageIcon::Error);
        QVERIFY(page.edtUndo1No->isEnabled());
        QVERIFY(!page.SpeedButton21->isEnabled());
        QVERIFY(!page.FoundBill());
    }

    // Letters typed are upper case; Enter finds the bill and locks the bill box.
    messages.clear();
    page.edtUndo1No->clear();
    // Typed keys, not setText, so the box's upper-casing is exercised.
    QTest::keyClicks(page.edtUndo1No, "cz1001000007");
    QCOMPARE(page.edtUndo1No->text(), QString("CZ1001000007"));
    QTest::keyClick(page.edtUndo1No, Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(page.edtUndo1CardNo->text(), QString("3054211"));
    // The card number is masked until the cashier confirms it, while text() still holds the
    // number.
    QCOMPARE(page.edtUndo1CardNo->displayText(), QString("*******"));
    QCOMPARE(page.edtUndo1Value->text(), QString("100.00"));
    QVERIFY(!page.edtUndo1No->isEnabled());
    QVERIFY(page.edtCheckCardNo->isEnabled());
    QVERIFY(page.SpeedButton21->isEnabled());
    QVERIFY(!page.SpeedButton8->isEnabled());

    // One digit off is refused; corrected, the card is confirmed.
    page.edtCheckCardNo->setText("3054210");
    page.SpeedButton21->click();
    QCOMPARE(messages.texts(), QStringList{"该卡号和该单充值卡号不一致!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    QVERIFY(!page.SpeedButton8->isEnabled());
    QCOMPARE(page.edtUndo1CardNo->displayText(), QString("*******"));
    messages.clear();
    // Surrounding blanks are accepted.
    page.edtCheckCardNo->setText(" 3054211 ");
    page.SpeedButton21->click();
    QCOMPARE(messages.texts(), QStringList());
    // 130.00 is the balance before cancelling: 100 + 145 - 95 - 20.
    QCOMPARE(page.edtOldYu1->text(), QString("130.00"));
    QCOMPARE(page.edtUndo1CardNo->displayText(), QString("3054211"));
    QVERIFY(page.SpeedButton8->isEnabled());
    QVERIFY(!page.SpeedButton21->isEnabled());
    QVERIFY(!page.edtCheckCardNo->isEnabled());

    page.SpeedButton8->click();
    QCOMPARE(messages.texts(), QStringList{"已撤销该单的充值!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
    // 130.00 less the cancelled 100.00 top-up.
    QCOMPARE(page.edtNewYu1->text(), QString("30.00"));
    QCOMPARE(desk.balance(), QString("30.00"));
    QVERIFY(!page.SpeedButton8->isEnabled());
    QVERIFY(!page.SpeedButton21->isEnabled());
    // One UnRecharge row of type 1 links the original bill to the first cancellation bill drawn.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge WHERE UType = 1 AND UnSn = "
                        "'CZ1001000007' AND Usn = 'ZC1001000001'"),
             1);
    QCOMPARE(desk.log(), (QStringList{"开始撤销充值操作，原单号：CZ1001000007",
                                      "成功撤销充值操作，原单号：CZ1001000007"}));
    QCOMPARE(desk.receipts.count(), 1);
    const QString receipt = desk.receipts.text(1);
    // The receipt shows the server time, not the workstation time that the log is stamped with.
    for (const char* expected : {"撤消充值小票", "ZC1001000001", "2026-12-14 10:30:00",
                                 "3054211(张三)", "100.00", "30.00", "总店", "谢谢惠顾"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + QString(" in:\n") + receipt));
    }

    // Again, after the feature button: the balance left is below the amount, which is told
    // first; once the card holds enough, the earlier cancellation is told.
    for (const char* expected : {"无法撤消，因为余额不足去抵消撤消金额!", "该单已经撤销过!"}) {
        // On the first pass the balance is 30.00, below the 100.00 to take back, and that refusal
        // comes before the already-cancelled check; the top-up of 100 at the end of the pass
        // raises the balance to 130.00, so the second pass is refused as already cancelled.
        TPageCancelTopUp& again = desk.a4();
        QCOMPARE(again.edtUndo1CardNo->text(), QString());
        messages.clear();
        enter(again.edtUndo1No, "CZ1001000007");
        again.edtCheckCardNo->setText("3054211");
        again.SpeedButton21->click();
        again.SpeedButton8->click();
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(expected)});
        QCOMPARE(messages.last().caption, QString("错误"));
        QVERIFY(again.SpeedButton8->isEnabled());
        desk.store.store().addTopUp("3054211", "100");
    }
    // Neither refusal wrote a cancellation, a log line or a receipt.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(desk.log().size(), 2);
    QCOMPARE(desk.receipts.count(), 1);

    // Changing the bill box's text takes back what its look-up opened.
    TPageCancelTopUp& third = desk.a4();
    enter(third.edtUndo1No, "CZ1001000007");
    QVERIFY(third.SpeedButton21->isEnabled());
    // Editing the bill box disables the card-check and cancel buttons that the earlier look-up
    // enabled.
    third.edtUndo1No->setText("CZ1001000008");
    QVERIFY(!third.SpeedButton21->isEnabled());
    QVERIFY(!third.SpeedButton8->isEnabled());
}

// Page a5: a member's sale cancelled, its points taken back and its lines deleted; the second
// attempt is refused.
void TestCancelPages::deductionPageSteps() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageCancelDeduction& page = desk.a5();
    QVERIFY(page.edtCheckCardNo2->isEnabled());
    QVERIFY(!page.Button2->isEnabled());
    QVERIFY(!page.SpeedButton9->isEnabled());

    MessageRecorder messages;
    // Called directly, because the button stays disabled until a bill is found.
    page.Button2Click(); // no bill yet
    QCOMPARE(messages.texts(), QStringList{"请先输入单号"});
    QVERIFY(messages.last().plainMessage);

    messages.clear();
    // A top-up's bill is not found on the deduction page.
    enter(page.edtUndo2No, "CZ1001000007"); // a top-up's bill
    QCOMPARE(messages.texts(), QStringList{"不存在的单号!"});
    messages.clear();
    page.edtUndo2No->clear();
    QTest::keyClicks(page.edtUndo2No, "kf1001000005");
    QTest::keyClick(page.edtUndo2No, Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(page.edtUndo2CardNo->displayText(), QString("*******"));
    QCOMPARE(page.edtUndo2value->text(), QString("95.00"));
    page.edtCheckCardNo2->setText("3054211");
    page.Button2->click();
    QCOMPARE(page.edtOldYu2->text(), QString("130.00"));
    // Unlike on page a4, the check box stays enabled after the check.
    QVERIFY(page.edtCheckCardNo2->isEnabled());
    page.SpeedButton9->click();
    QCOMPARE(messages.texts(), QStringList{"已撤销该单的扣费!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
    // 130.00 plus the cancelled 95.00 deduction.
    QCOMPARE(page.edtNewYu2->text(), QString("225.00"));
    QCOMPARE(desk.balance(), QString("225.00"));
    QVERIFY(!page.SpeedButton9->isEnabled());
    QVERIFY(!page.Button2->isEnabled());
    // A points row of type 3 carries the sale's 9.5 points under the cancellation bill.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable WHERE JifenType = 3 AND JifenNoStr = "
                        "'ZK1001000001' AND jiFenShu = 9.5"),
             1);
    // Of the three ticket lines, the sale's two are deleted.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 1);
    QCOMPARE(desk.log(), (QStringList{"开始撤销扣费操作，原单号：KF1001000005",
                                      "成功撤销扣费操作，原单号：KF1001000005"}));
    const QString receipt = desk.receipts.text(1);
    for (const char* expected :
         {"撤消扣费小票", "ZK1001000001", "3054211(张三)", "95.00", "225.00", "总店"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + QString(" in:\n") + receipt));
    }

    TPageCancelDeduction& again = desk.a5();
    messages.clear();
    enter(again.edtUndo2No, "KF1001000005");
    again.edtCheckCardNo2->setText("3054211");
    again.Button2->click();
    again.SpeedButton9->click();
    // A repeated cancellation is refused, and the balance stays at 225.00.
    QCOMPARE(messages.texts(), QStringList{"该单已经撤销过!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(desk.balance(), QString("225.00"));
}

// The retail customer's sale is cancelled with "00" as the check number: no points row. With
// "不打印" as the receipt printer nothing is printed.
void TestCancelPages::retailSaleAndNoReceipt() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QStringLiteral("不打印"));
    // Card 00 is the retail customer; its 12.5 sale leaves it at -12.50.
    desk.store.store().addDeduction("00", "12.5", "KF1001000009");
    TPageCancelDeduction& page = desk.a5();
    MessageRecorder messages;
    enter(page.edtUndo2No, "KF1001000009");
    page.edtCheckCardNo2->setText("00");
    page.Button2->click();
    QCOMPARE(page.edtOldYu2->text(), QString("-12.50"));
    page.SpeedButton9->click();
    QCOMPARE(messages.texts(), QStringList{"已撤销该单的扣费!"});
    // -12.50 plus the cancelled 12.50 is 0.00.
    QCOMPARE(page.edtNewYu2->text(), QString("0.00"));
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable WHERE JifenType = 3"), 0);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge WHERE CardNo = '00'"), 1);
    // With this receipt printer no PDF device was opened.
    QCOMPARE(desk.receipts.count(), 0);
}

// A store failure inside the cancellation shows its text; nothing is written, the page stays
// where it was and the cancellation can be made afterwards.
void TestCancelPages::failureKeepsThePageInItsStep() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    const bool pg = desk.store.store().isPostgres();
    if (pg) {
        // The trigger makes every UnRecharge insert fail; PostgreSQL needs a trigger function,
        // while SQLite raises inside the trigger itself.
        desk.store.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
        desk.store.exec("CREATE TRIGGER injected BEFORE INSERT ON UnRecharge FOR EACH ROW "
                        "EXECUTE FUNCTION injected()");
    } else {
        desk.store.exec("CREATE TRIGGER injected BEFORE INSERT ON UnRecharge "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
    TPageCancelDeduction& page = desk.a5();
    MessageRecorder messages;
    enter(page.edtUndo2No, "KF1001000005");
    page.edtCheckCardNo2->setText("3054211");
    page.Button2->click();
    page.SpeedButton9->click();
    // Exactly one message, carrying the store's error text.
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY2(messages.last().text.contains("injected failure"), qPrintable(messages.last().text));
    QVERIFY(page.SpeedButton9->isEnabled());
    QCOMPARE(page.edtNewYu2->text(), QString());
    // Nothing was written: no cancellation row, all three ticket lines still present, and no
    // receipt.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge"), 0);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 3);
    QCOMPARE(desk.receipts.count(), 0);

    // With the trigger gone, the same click succeeds without re-entering anything.
    desk.store.exec(pg ? "DROP TRIGGER injected ON UnRecharge" : "DROP TRIGGER injected");
    messages.clear();
    page.SpeedButton9->click();
    QCOMPARE(messages.texts(), QStringList{"已撤销该单的扣费!"});
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge"), 1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 1);
    // The same result as an undisturbed cancellation: 130.00 + 95.00.
    QCOMPARE(desk.balance(), QString("225.00"));
}

// The balance shown at the card check is for display: a sale at another workstation since then
// makes the top-up's cancellation refused, and the card stays above zero.
void TestCancelPages::cardChangedAtAnotherDesk() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageCancelTopUp& page = desk.a4();
    MessageRecorder messages;
    enter(page.edtUndo1No, "CZ1001000007");
    page.edtCheckCardNo->setText("3054211");
    page.SpeedButton21->click();
    QCOMPARE(page.edtOldYu1->text(), QString("130.00"));

    // The fixture's own data module acts as a second workstation on the same store.
    Tdmm& other = desk.store.store().dmm();
    SaleCheckout::Payment p;
    p.cardNo = "3054211";
    p.amount = Money::parse("40").value();
    p.amountText = "40";
    p.bill = Sale::DrawBill(other, 1002);
    p.shopNo = 1002;
    p.userNo = 1001;
    p.cipherKey = StoreFixture::Key;
    // This sale of 40 at shop 1002 lowers the balance from 130.00 to 90.00 after the page has
    // shown it.
    QCOMPARE(int(SaleCheckout::Record(other, p).result), int(SaleCheckout::Result::Recorded));

    page.SpeedButton8->click();
    QCOMPARE(messages.texts(), QStringList{"无法撤消，因为余额不足去抵消撤消金额!"});
    // The page refreshes the balance it shows to the current 90.00, which is below the 100.00
    // top-up.
    QCOMPARE(page.edtOldYu1->text(), QString("90.00"));
    QCOMPARE(desk.count("SELECT COUNT(*) FROM UnRecharge"), 0);
    // The refusal wrote nothing, so the card keeps 90.00.
    QCOMPARE(desk.balance(), QString("90.00"));
}

QTEST_MAIN(TestCancelPages)
#include "test_cancel_pages.moc"
