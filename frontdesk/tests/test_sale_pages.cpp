// The sale page a19 and its dialogs (checkout, member password, goods picker, sale detail),
// driven through their named controls on a signed-in main window; receipts go to PDF files.
#include "CardTaker.h"
#include "Clock.h"
#include "DataGrid.h"
#include "DesCipher.h"
#include "FakeSmsService.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "PasswordHash.h"
#include "ReceiptTesting.h"
#include "SimulatedCardReader.h"
#include "StoreFixture.h"
#include "TMulticolComboBox.h"
#include "TPageSale.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmPayEnd.h"
#include "TfrmSaleMemberPwd.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// The store's clock, one minute behind the workstation's. The receipt and the text message are
// expected to read 10:30:00, so the sale takes its time from this server clock and not from Clock.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));
// The time that init() fixes Clock to before each test function.
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));
// The ini file that the constructor and Desk::ini write options into through
// TfrmMain::WriteOptionIni.
const QString optionFile = QStringLiteral("Option.ini");

// A main window signed in as 1001 at shop 1001 "总店", receipts to PDF; goods, staff, a gold
// level at 0.8 and two members.
struct Desk {
    MessageRecorder unexpected; // a message no test expects never waits on screen
    // Holds the database, its folder and settings; the tests also run direct SQL and count queries
    // through it.
    StoreFixture store;
    TfrmMain main;
    // Temporary folder for the PDF receipts, removed with the Desk.
    QTemporaryDir pdfFolder;
    // Collects the printed receipts; count() and text(n) read them back in print order, starting
    // at 1.
    PdfReceipts receipts;
    FakeSmsService provider; // the sale's text messages go through the web service

    // Any failure to open the connection aborts the whole test run through qFatal rather than
    // failing one test.
    explicit Desk(const QString& backend)
        : store(backend), main(store.folder()), receipts(pdfFolder.path()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // Rights are applied once the user is set. topUpFromTheSalePage shows that a later change
        // to CurUserNo or CurPowerStr takes effect only at the next ApplyRights call.
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.ReceiptPrinter = QStringLiteral("小票打印机");
        main.ReceiptRemark1 = QStringLiteral("谢谢惠顾");
        main.SmsEnabled = true;
        main.ApplyRights();
        // The fake service must be listening before its address is written into the SMS options
        // below.
        if (!provider.listen()) {
            qFatal("cannot listen");
        }
        // Canned answers: the balance query returns 50 and each send returns OK1.
        // failuresAfterTheCommit replaces the send answer with a fault.
        provider.answer("Of_HaveNum", FakeSmsService::result("50"));
        provider.answer("Of_SendSms", FakeSmsService::result("OK1"));
        // The [SMS] section sets sending on, the fake service's address, the account and its
        // password as DES hex under the store key. It also turns the sale message on with 欢迎再来,
        // which ends the expected message content.
        for (const auto& [key, value] :
             QList<QPair<QString, QString>>{{"Sendsms", "1"},
                                            {"ServiceAddress", provider.address()},
                                            {"User", "shop"},
                                            {"Pwd", *DesEncryptHex("pw", StoreFixture::Key)},
                                            {"IsSale", "1"},
                                            {"Sale", "欢迎再来"}}) {
            main.WriteOptionIni(optionFile, "SMS", key, value);
        }
        // Replaces the store's clock, so bill times are fixed at serverTime.
        main.dmm->setServerClock([] { return serverTime; });
        // Copies the templates into the store folder; every sale test prints a receipt.
        CopyShippedTemplates(store.folder());
        DataModuleFixture& f = store.store();
        // At a rate of 10, a payment of 95 earns 9.5 points, as memberSaleFromCheckInToReceipt
        // checks.
        f.exec("UPDATE JifenRate SET JifenRate = 10");
        // Two levels: 金卡 at 0.8, and 钻石 at 0.7, needing 14.5. With 5 points plus 9.5 earned, the
        // first sale lifts 3054211 to LevelId 3.
        f.exec("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES ('金卡', 0.8, 10)");
        f.exec("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES ('钻石', 0.7, 14.5)");
        // Columns are barcode, name, unit, list price, member price, member-price flag and pinyin.
        // Only 1002 has the flag, so a 金卡 member pays its member price of 15. 1001 (its 45 unused)
        // and 2001 (NULL member price) get the level discount: 50 × 0.8 = 40 and 30 × 0.8 = 24.
        for (const auto& g : QList<QStringList>{{"1001", "剪发", "次", "50", "45", "0", "JF"},
                                                {"1002", "洗发", "次", "20", "15", "1", "XF"},
                                                {"2001", "发蜡", "盒", "30", "", "0", "FL"}}) {
            f.exec("INSERT INTO Base_table (barcode, goodsname, unit, price, Mprice, UserMprice, "
                   "ProKindId, pinyin) VALUES (:b, :n, :u, :p, :m, :um, '01', :py)",
                   {{"b", g[0]},
                    {"n", g[1]},
                    {"u", g[2]},
                    {"p", g[3]},
                    {"m", g[4].isEmpty() ? QVariant() : QVariant(g[4])},
                    {"um", g[5].toInt()},
                    {"py", g[6]}});
        }
        // The name carries an ampersand and a parenthesised note. The Employee cell is expected to
        // read just Tom once the name is chosen from ppmEmployee.
        f.exec("INSERT INTO Employee (mpNo, mpName) VALUES ('01', '&Tom(剪发)')");
        f.exec("INSERT INTO Employee (mpNo, mpName) VALUES ('02', '李四')");
        // Card 3054211 has level 2 (shown as 金卡), a balance of 200 and 5 points. Card 4001 has
        // 29.99, which is below the 30 that triggers the low-balance warning on check-in.
        f.addCard("3054211", "张三", "13800138000", 2);
        f.addTopUp("3054211", "200");
        f.addPoints(1, "3054211", "5");
        f.addCard("4001", "李四", "13911112222");
        f.addTopUp("4001", "29.99");
    }

    // Each call clicks the sale button first, so the page returned is the current one; the page is
    // looked up under the name a19.
    TPageSale& a19() {
        main.Button("fbtnSale")->click();
        return *qobject_cast<TPageSale*>(main.Page("a19"));
    }
    int count(const QString& sql) { return store.scalar(sql).toInt(); }
    // The Applog remarks in Auid order, read over the checker connection.
    QStringList log() {
        QStringList lines;
        QSqlQuery q = ExecStatement(store.checker(), "SELECT Remark FROM Applog ORDER BY Auid");
        while (q.next()) {
            lines << q.value(0).toString();
        }
        // Releases the statement before the lines are returned.
        q.finish();
        return lines;
    }
    // Writes one key into a section of the option file; an empty value is written as it is.
    void ini(const char* section, const char* key, const char* value) {
        main.WriteOptionIni(optionFile, section, key, value);
    }
    // Makes every INSERT into the table fail with 'injected failure'. PostgreSQL needs a trigger
    // function first, while SQLite raises inside the trigger body. Because the name is fixed, only
    // one injected failure can exist at a time.
    void injectFailure(const char* table) {
        if (store.store().isPostgres()) {
            store.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
            store.exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON %1 FOR EACH ROW "
                                      "EXECUTE FUNCTION injected()")
                           .arg(QLatin1String(table)));
        } else {
            store.exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON %1 "
                                      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                           .arg(QLatin1String(table)));
        }
    }
    // Undoes injectFailure for the same table. On PostgreSQL the trigger is dropped before its
    // function, which it depends on.
    void dropFailure(const char* table) {
        if (store.store().isPostgres()) {
            store.exec(QStringLiteral("DROP TRIGGER injected ON %1").arg(QLatin1String(table)));
            store.exec("DROP FUNCTION injected()");
        } else {
            store.exec("DROP TRIGGER injected");
        }
    }
};

// Types into the card box and presses Return. The tests enter a card number, a phone number
// (13800138000 finds 3054211) or 00 for the retail customer.
void checkIn(TPageSale& page, const QString& text) {
    page.edtNo->setText(text);
    QTest::keyClick(page.edtNo, Qt::Key_Return);
}

// Types a barcode and presses Return. An empty barcode opens the goods picker; an unknown one
// stays in the box with a message.
void scan(TPageSale& page, const QString& barcode) {
    page.edtBarcode->setText(barcode);
    QTest::keyClick(page.edtBarcode, Qt::Key_Return);
}

// Types a value into a cell of the ticket grid, as the operator does.
bool typeCell(TPageSale& page, int row, const char16_t* field, const QString& value) {
    // Goes through the model's setData, so the result is false when the page refuses the value and
    // the cell keeps its old one.
    QAbstractItemModel* m = page.dghSale->model();
    return m->setData(m->index(row, page.dghSale->columnOf(field)), value);
}

// Reads the display text of a named column. Prices come back without trailing zeros, for example
// 40 and 24.5.
QString cell(TPageSale& page, int row, const char* field) {
    return page.dghSale->model()
        ->index(row, page.dghSale->columnOf(QLatin1String(field)))
        .data()
        .toString();
}

// The checkout window: pays `paid` and confirms.
ModalScript::Step payWith(const QString& paid) {
    // Captures paid by value, because the step runs later, when the checkout window opens.
    return [paid](TModalForm& form) {
        Type(form, "edtss", paid);
        Click(form, "btnOk");
    };
}

// The state of an open ticket: the entry controls are on, and the card box and its confirm button
// are off.
bool saleEntryOn(TPageSale& page) {
    return page.btnPay->isEnabled() && page.btnDel->isEnabled() && page.btnResh->isEnabled() &&
           page.edtYuan->isEnabled() && page.edtMemo->isEnabled() && page.edtBarcode->isEnabled() &&
           page.MulticolComboBox1->isEnabled() && page.dghSale->isEnabled() &&
           !page.edtNo->isEnabled() && !page.btnSaleOk->isEnabled();
}

// The idle state after a reset or a finished sale. Only card entry is on, the member labels show
// their underscores and zeros, and the card and amount boxes are empty.
bool noMember(TPageSale& page) {
    return !page.btnPay->isEnabled() && !page.btnDel->isEnabled() && !page.btnResh->isEnabled() &&
           !page.edtYuan->isEnabled() && !page.edtMemo->isEnabled() &&
           !page.edtBarcode->isEnabled() && !page.MulticolComboBox1->isEnabled() &&
           !page.dghSale->isEnabled() && page.edtNo->isEnabled() && page.btnSaleOk->isEnabled() &&
           page.lblctName->text() == "__________" &&
           page.lblctLevel->text() == "_________________" && page.lblctYu->text() == "0.00" &&
           page.lblctjifen->text() == "0.00" && page.edtNo->text().isEmpty() &&
           page.edtYuan->text().isEmpty();
}

// Searches the receipt text for Kc(needle) rather than for needle itself.
bool contains(const QString& haystack, const QString& needle) {
    return haystack.contains(Kc(needle));
}

} // namespace

// Every slot runs under the time fixed by init(). The _data slots filled by AddBackendRows repeat
// a test per backend, and each such test begins with SKIP_UNLESS_BACKEND_AVAILABLE.
class TestSalePages : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::Fix(workstationTime); }
    // Clears the fixed time, so no test leaves it to the next.
    void cleanup() { Clock::Fix({}); }

    void memberSaleFromCheckInToReceipt_data() { AddBackendRows(); }
    void memberSaleFromCheckInToReceipt();
    void retailSale_data() { AddBackendRows(); }
    void retailSale();
    void receiptBands();
    void cardReaderChecksInByCard();
    void memberCheckRefusals_data() { AddBackendRows(); }
    void memberCheckRefusals();
    void paymentRefusalsWriteNothing_data() { AddBackendRows(); }
    void paymentRefusalsWriteNothing();
    void balanceSpentOnAnotherWorkstation_data() { AddBackendRows(); }
    void balanceSpentOnAnotherWorkstation();
    void failedPaymentKeepsTheTicket_data() { AddBackendRows(); }
    void failedPaymentKeepsTheTicket();
    // Has its own data slot: each backend crossed with three kinds of failure.
    void failuresAfterTheCommit_data();
    void failuresAfterTheCommit();
    void lineEditsAndDeletion();
    void topUpFromTheSalePage();
    void goodsPicker_data() { AddBackendRows(); }
    void goodsPicker();
    void goodsDropDownListBelongsToThePage();
    void saleDetailFromTheHistory();
    void checkoutWindow_data();
    void checkoutWindow();
    void checkoutWindowKeysAndCancel();
    void memberPasswordWindow();
};

// Walks one member sale end to end. A password card is checked in by phone and three lines are
// added three ways, then edited. The sale is paid with change and then checked in the store, the
// log, the text message and the receipt.
void TestSalePages::memberSaleFromCheckInToReceipt() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.ini("SalePrint", "PrintJifen", "1");
    desk.ini("SalePrint", "PrintItem", "1");
    // Only the hash of pw12 is stored, so the later PW12 attempt fails: case matters.
    desk.store.exec(QStringLiteral("UPDATE CardInfo SET IsPwd = 1, Pwd = '%1' WHERE CardNo = "
                                   "'3054211'")
                        .arg(PasswordHash::Hash("pw12")));
    TPageSale& page = desk.a19();
    QCOMPARE(desk.main.CurrentPageName(), QString("a19"));
    // The page acts as the card taker, naming edtNo as the card box and btnSaleOk as the confirm
    // button.
    auto* taker = dynamic_cast<CardTaker*>(&page);
    QVERIFY(taker);
    QCOMPARE(taker->cardBox(), page.edtNo);
    QCOMPARE(taker->confirmButton(), page.btnSaleOk);
    QVERIFY(noMember(page));
    // The drop-down's list holds all three goods; its third row is 2001 发蜡.
    QCOMPARE(page.ListView1->topLevelItemCount(), 3);
    QCOMPARE(page.ListView1->topLevelItem(2)->text(0), QString("2001"));
    QCOMPARE(page.ListView1->topLevelItem(2)->text(1), QString("发蜡"));
    // One action for each of the two employees.
    QCOMPARE(page.ppmEmployee->actions().size(), 2);

    MessageRecorder messages;
    checkIn(page, "13800138000"); // the phone gives the card
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(page.edtNo->text(), QString("3054211"));
    QCOMPARE(page.lblctName->text(), QString("张三"));
    QCOMPARE(page.lblctLevel->text(), QString("金卡"));
    QCOMPARE(page.lblctYu->text(), QString("200.00"));
    QCOMPARE(page.lblctjifen->text(), QString("5.00"));
    QCOMPARE(page.lbleSaleTel->text(), QString("13800138000"));
    // The first bill number: KF, shop 1001, then a running count from 000001. The next member gets
    // 000002.
    QCOMPARE(page.lblDanhao->text(), QString("KF1001000001"));
    QVERIFY(saleEntryOn(page));

    // Lines by barcode, by the drop-down and through the picker.
    scan(page, "1001");
    QCOMPARE(page.edtBarcode->text(), QString());
    // Setting the edit text and emitting ListViewClick adds 1002, as a pick from the list would.
    page.MulticolComboBox1->setEditText("1002");
    emit page.MulticolComboBox1->ListViewClick(page.ListView1);
    ModalScript script;
    // The picker filters by the initials fl, leaving 发蜡, and btnPick adds it to the ticket.
    script.then([](TModalForm& form) {
        Type(form, "edtSzm", "fl");
        Click(form, "btnPick");
    });
    scan(page, "");
    QCOMPARE(script.opened(), QStringList{"frmGoodsFind"});
    // An unknown barcode is refused and left in the box for correction, while a good scan clears
    // the box.
    scan(page, "9999");
    QCOMPARE(messages.texts(), QStringList{"没有该产品."});
    QCOMPARE(page.edtBarcode->text(), QString("9999"));
    messages.clear();

    // One of each gives 40 + 15 + 24 = 79.
    QCOMPARE(page.dghSale->rowCount(), 3);
    // A level discount of 0.8, the member price, the level discount again.
    QCOMPARE(cell(page, 0, "Price"), QString("40"));
    QCOMPARE(cell(page, 1, "Price"), QString("15"));
    QCOMPARE(cell(page, 2, "Price"), QString("24"));
    QCOMPARE(page.edtYuan->text(), QString("79"));
    // Quantity 2 of 1002 and a price of 24.5 for 2001 give 40 + 2 × 15 + 24.5 = 94.5. The
    // commission of 5.5 does not enter the total.
    QVERIFY(typeCell(page, 1, u"Qty", "2"));
    QVERIFY(typeCell(page, 0, u"Ticheng", "5.5"));
    QVERIFY(typeCell(page, 2, u"Price", "24.5"));
    QCOMPARE(page.edtYuan->text(), QString("94.5"));
    // Each menu action sets the employee of the current row, so the row is chosen first.
    page.dghSale->setCurrentRow(0);
    page.ppmEmployee->actions().at(0)->trigger();
    page.dghSale->setCurrentRow(1);
    page.ppmEmployee->actions().at(1)->trigger();
    QCOMPARE(cell(page, 0, "Employee"), QString("Tom"));
    QCOMPARE(cell(page, 1, "Employee"), QString("李四"));
    // The amount charged is edited to 95, above the goods total of 94.5.
    page.edtYuan->setText("95");
    page.edtMemo->setText("生日");

    // The password window refuses a wrong password and stays; then the checkout gives change.
    script
        .then([&](TModalForm& form) {
            // The password window comes first; the checkout opens only after the password is
            // accepted.
            QCOMPARE(form.windowTitle(), QString("会员密码"));
            Type(form, "edtPw", "PW12");
            Click(form, "btnOk");
            // A wrong password shows a message and leaves the window open for another try. Enter
            // in the box then confirms as btnOk does.
            QVERIFY(form.isOpen());
            Type(form, "edtPw", "pw12");
            PressEnter(form, "edtPw");
            QVERIFY(!form.isOpen());
        })
        .then([&](TModalForm& form) {
            QCOMPARE(form.windowTitle(), QString("结账"));
            // The checkout shows the due amount taken from edtYuan and zero change until something
            // is paid.
            QCOMPARE(Control<QLineEdit>(form, "edtys")->text(), QString("95"));
            QCOMPARE(Control<QLineEdit>(form, "edtzl")->text(), QString("0.00"));
            payWith("100")(form);
        });
    // One click runs both windows in turn; stepsLeft() of 0 shows that each scripted step ran.
    page.btnPay->click();
    QCOMPARE(script.stepsLeft(), 0);
    // The only message comes from the PW12 attempt.
    QCOMPARE(messages.texts(), QStringList{"会员卡密码错误!"});
    QCOMPARE(messages.last().caption, QString("错误"));

    // The store: one deduction, its lines, the points and the new level.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2 AND Rsn = "
                        "'KF1001000001' AND Rvalue = 95 AND Remark = '105.00' AND ctmemo = '生日'"),
             1);
    // Each of the three ticket lines is tied to the deduction through its GUIDSTR.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable s JOIN RechargeRecords r ON r.GUIDSTR = "
                        "s.Mid WHERE r.Rsn = 'KF1001000001'"),
             3);
    // Row 0 keeps its edited commission of 5.5 and its discounted price of 40.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable WHERE Employee = 'Tom' AND Ticheng = 5.5 "
                        "AND Price = 40"),
             1);
    // 95 at a rate of 10 gives 9.5 points, filed under the bill number.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable WHERE JifenType = 1 AND jiFenShu = 9.5 "
                        "AND JifenNoStr = 'KF1001000001'"),
             1);
    // 5 + 9.5 = 14.5 points meets the 14.5 that 钻石 needs.
    QCOMPARE(desk.count("SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'"), 3);

    // The page is back to no member, keeping the last ticket and its bill number.
    QVERIFY(noMember(page));
    // The last bill and its change: 100 − 95 = 5.00.
    QCOMPARE(page.lblLastDan->text(), QString("上单:95  找零:5.00"));
    QCOMPARE(page.lblDanhao->text(), QString("KF1001000001"));
    // The sale dataset is closed once the sale completes.
    QVERIFY(!desk.main.dmm->aqySale->isOpen());
    QCOMPARE(desk.log(), (QStringList{"准备进行进行消费结账操作", "消费结账操作，完成."}));
    // The balance query comes before the send.
    QCOMPARE(desk.provider.operations(), (QStringList{"Of_HaveNum", "Of_SendSms"}));
    const FakeSmsService::Request& sent = desk.provider.requests().last();
    QCOMPARE(sent.parameter("as_mobile"), QString("13800138000"));
    // The message holds the amount of 95, the remaining 105.00, the server's time and the closing
    // text from the Sale option.
    QCOMPARE(sent.parameter("as_content"),
             QString("张三你好!你的会员卡号:3054211，于日期2026-12-14 10:30:00 发送一笔消费,"
                     "消费金额:95元,还有余额:105.00元欢迎再来"));

    // One sale gives one receipt; text(1) reads it.
    QCOMPARE(desk.receipts.count(), 1);
    const QString receipt = desk.receipts.text(1);
    // The receipt must show the bill number, the server time, the card and name, the amount, the
    // old and new balances and the change. It must also show the points earned and held (9.50 and
    // 14.50), the shop, the remark and a line name.
    for (const QString& expected :
         {"KF1001000001", "2026-12-14 10:30:00", "3054211(张三)", "95", "200.00", "105.00", "5.00",
          "9.50", "14.50", "总店", "谢谢惠顾", "剪发"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + " in:\n" + receipt));
    }
    // The 洗发 line shows quantity 2.00, price 15.00 and amount 30.00 in that order.
    QVERIFY2(receipt.contains(QRegularExpression("洗发\\s+2\\.00\\s+15\\.00\\s+30\\.00")),
             qPrintable(receipt));

    // The next member starts a new ticket with a new bill number.
    checkIn(page, "4001");
    // The bill number advances and the grid starts empty for the new member.
    QCOMPARE(page.lblDanhao->text(), QString("KF1001000002"));
    QCOMPARE(page.dghSale->rowCount(), 0);
}

// Card 00 checks in the retail customer, who pays list prices, earns no points and gets no text
// message; the balance goes negative by the amount paid.
void TestSalePages::retailSale() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // PrintJifen is on here to show that the points band still stays off for 00.
    desk.ini("SalePrint", "PrintJifen", "1"); // never for the retail customer
    TPageSale& page = desk.a19();
    MessageRecorder messages;
    checkIn(page, "00");
    QCOMPARE(page.lblctName->text(), QString("零售客户"));
    QCOMPARE(page.lblctLevel->text(), QString("零售客户,非会员"));
    QCOMPARE(page.lblctYu->text(), QString("0.00"));
    QCOMPARE(page.lblDanhao->text(), QString("KF1001000001"));
    QVERIFY(saleEntryOn(page));
    // The history grid is empty for the retail customer.
    QCOMPARE(page.DBGridEh8->rowCount(), 0);
    scan(page, "1001");
    scan(page, "1002");
    // No level discount: 50 and 20 as listed.
    QCOMPARE(cell(page, 0, "Price"), QString("50")); // list prices
    QCOMPARE(cell(page, 1, "Price"), QString("20"));
    ModalScript script;
    script.then(payWith("70"));
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList());
    // The retail balance starts at 0, so paying 70 leaves −70.00.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2 AND CardNo = '00' "
                        "AND Remark = '-70.00'"),
             1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 2);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable WHERE JifenType = 1 AND CardNo = '00'"),
             0);
    QCOMPARE(desk.provider.operations(), QStringList()); // no message to a retail customer
    QVERIFY(noMember(page));
    const QString receipt = desk.receipts.text(1);
    // Only the leading characters of the name are matched.
    QVERIFY2(contains(receipt, "00(零售客"), qPrintable(receipt)); // the font may draw 户 as 戶
    QVERIFY2(!receipt.contains("原积分"), qPrintable(receipt));
    // PrintItem is never set in this test, so no line names appear.
    QVERIFY2(!receipt.contains("剪发"), qPrintable(receipt)); // the line bands are off
}

// Ctrl+R hands the card's number to the card box while "确定" is enabled, and only then.
void TestSalePages::cardReaderChecksInByCard() {
    Desk desk("sqlite");
    auto reader = std::make_unique<SimulatedCardReader>();
    SimulatedCardReader& card = *reader;
    desk.main.SetCardReader(std::move(reader));
    TPageSale& page = desk.a19();
    // Two reads are queued, and the first is expected to put 3054211 into the card box.
    card.queue(CardReader::ReadOk, {30, 54, 2, 11});
    card.queue(CardReader::ReadOk, {40, 0, 0, 1});
    MessageRecorder messages;
    // The read only fills the box; clicking btnSaleOk is what checks the member in.
    desk.main.actReadIcCard->trigger();
    QCOMPARE(page.edtNo->text(), QString("3054211"));
    page.btnSaleOk->click();
    QCOMPARE(page.lblctName->text(), QString("张三"));
    // With the ticket open the box is disabled, and the second queued read leaves its text
    // unchanged.
    desk.main.actReadIcCard->trigger(); // the ticket is open: the box stays
    QCOMPARE(page.edtNo->text(), QString("3054211"));
}

// The bands follow [SalePrint] as it stands at each print.
void TestSalePages::receiptBands() {
    Desk desk("sqlite");
    TPageSale& page = desk.a19();
    // The two option values, and whether the points band and the line band are expected on the
    // receipt.
    struct Case {
        const char* printJifen;
        const char* printItem;
        bool points;
        bool lines;
    };
    // Only "1" turns a band on; "0" and an empty value both leave it off.
    const Case cases[] = {{"1", "1", true, true},
                          {"0", "1", false, true},
                          {"1", "", true, false},
                          {"", "0", false, false}};
    ModalScript script;
    int printed = 0;
    // Each round rewrites the options, checks in, sells one 1001 at 40 and pays 40. Each round
    // prints one receipt, so printed indexes the receipt just made.
    for (const Case& c : cases) {
        desk.ini("SalePrint", "PrintJifen", c.printJifen);
        desk.ini("SalePrint", "PrintItem", c.printItem);
        checkIn(page, "3054211");
        scan(page, "1001");
        script.then(payWith("40"));
        page.btnPay->click();
        const QString receipt = desk.receipts.text(++printed);
        QCOMPARE(receipt.contains("原积分"), c.points);
        QCOMPARE(receipt.contains("剪发"), c.lines);
        QVERIFY2(contains(receipt, "3054211(张三)"), qPrintable(receipt));
    }
}

void TestSalePages::memberCheckRefusals() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // A card in state 挂失.
    desk.store.store().addCard("5001", "挂失卡");
    desk.store.exec("UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = '5001'");
    // A card whose expiry, 2026-12-13, is the day before serverTime.
    desk.store.store().addCard("6001", "到期卡");
    desk.store.exec("UPDATE CardInfo SET IsInvaildDate = 1, InvaildDate = '2026-12-13' WHERE "
                    "CardNo = '6001'");
    TPageSale& page = desk.a19();
    // The text typed, the expected message, and whether that message is plain.
    struct Case {
        const char* typed;
        const char* message;
        bool plain;
    };
    // An unknown number gives a plain message. The lost and expired cards give an error-icon box
    // captioned 提示, and the expired one quotes its date.
    const Case cases[] = {
        {"999", "没有该会员.", true},
        {"5001", "该卡已经\"挂失\"!,请找主管或者经理核对该卡的是否有效？", false},
        {"6001",
         "该卡超过有效期,它的有效期是：\"2026-12-13\"!,请找主管或者经理核对该卡的是否有效？",
         false},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        checkIn(page, c.typed);
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        QCOMPARE(messages.last().plainMessage, c.plain);
        if (!c.plain) {
            QCOMPARE(messages.last().caption, QString("提示"));
            QCOMPARE(messages.last().icon, MessageIcon::Error);
        }
        // After each refusal the page stays at card entry with no bill number.
        QVERIFY(page.edtNo->isEnabled());
        QVERIFY(!page.btnPay->isEnabled());
        QCOMPARE(page.lblDanhao->text(), QString());
    }
    // Below 30 the member is warned and checked in all the same.
    MessageRecorder messages;
    // 29.99 is under 30, so a warning is shown but the ticket still opens.
    checkIn(page, "4001");
    QCOMPARE(messages.texts(), QStringList{"余额不足30元，请注意充值."});
    QVERIFY(saleEntryOn(page));
    QCOMPARE(page.lblctYu->text(), QString("29.99"));
    QCOMPARE(page.lblctjifen->text(), QString("0.00"));
}

void TestSalePages::paymentRefusalsWriteNothing() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.store.exec(QStringLiteral("UPDATE CardInfo SET IsPwd = 1, Pwd = '%1' WHERE CardNo = "
                                   "'4001'")
                        .arg(PasswordHash::Hash("pw")));
    TPageSale& page = desk.a19();
    checkIn(page, "4001");
    // One line for 1002 at the member price of 15, against the card's balance of 29.99.
    scan(page, "1002"); // 15.00, the member price
    struct Case {
        const char* amount;
        const char* message;
    };
    // An empty amount, 14.99 (below the goods total of 15), 30 (over the balance of 29.99), and
    // malformed, negative or three-decimal amounts. Each is refused with a plain message.
    const Case cases[] = {
        {"", "消费金额不能为空."},           {"14.99", "收费金额小于实物金额."},
        {"30", "余额不足，请先充值后支付."}, {"1.2.3", "输入金额错误！"},
        {"-31", "输入金额错误！"},           {"33.333", "输入金额错误！"},
    };
    ModalScript script;
    for (const Case& c : cases) {
        MessageRecorder messages;
        page.edtYuan->setText(c.amount);
        page.btnPay->click();
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        QVERIFY(messages.last().plainMessage);
    }
    // None of the six clicks reached a window.
    QCOMPARE(script.opened(), QStringList());

    // The password window given up, then the checkout window cancelled: the ticket stays.
    MessageRecorder messages;
    // Cancelling the password window ends the payment with the no-password message.
    script.then([](TModalForm& form) { Click(form, "btnCancel"); });
    page.edtYuan->setText("29.99");
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList{"没密码，无法结账，请输入会员密码."});
    // The right password, then a cancelled checkout: no message, nothing written, and the ticket
    // and amount are unchanged.
    const auto password = [](TModalForm& form) {
        Type(form, "edtPw", "pw");
        Click(form, "btnOk");
    };
    script.then(password).then([](TModalForm& form) { Click(form, "btnCancel"); });
    messages.clear();
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList());
    // opened() accumulates across clicks: two password windows and one checkout.
    QCOMPARE(script.opened(), (QStringList{"frmSaleMemberPwd", "frmSaleMemberPwd", "frmPayEnd"}));
    QVERIFY(saleEntryOn(page));
    QCOMPARE(page.dghSale->rowCount(), 1);
    QCOMPARE(page.edtYuan->text(), QString("29.99"));
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 0);
    QCOMPARE(desk.log(), QStringList());

    // With consumption without top-up allowed, the balance may go below zero.
    desk.store.exec("UPDATE OptionTable SET boolValue = 1 WHERE olnyId = 1");
    page.edtYuan->setText("100");
    script.then(password).then(payWith("100"));
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2 AND Remark = "
                        "'-70.01'"),
             1);
}

// Workstation B spends the balance after A checked the member in: A's payment is refused with
// the balance as it is now, writes nothing and keeps the ticket.
void TestSalePages::balanceSpentOnAnotherWorkstation() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageSale& page = desk.a19();
    checkIn(page, "3054211");
    QCOMPARE(page.lblctYu->text(), QString("200.00"));
    scan(page, "2001");
    // The deduction of 180 is written straight to the store, leaving 20 of the 200 that the page
    // shows.
    desk.store.store().addDeduction("3054211", "180"); // the other workstation's sale
    MessageRecorder messages;
    ModalScript script;
    script.then(payWith("24"));
    page.edtYuan->setText("24");
    // The checkout opens on the page's stale balance of 200. The payment is then refused against
    // the store's 20, and the label is updated to match.
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList{"余额不足，请先充值后支付."});
    QCOMPARE(page.lblctYu->text(), QString("20.00"));
    QVERIFY(saleEntryOn(page));
    QCOMPARE(page.dghSale->rowCount(), 1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2 AND Rsn = "
                        "'KF1001000001'"),
             0);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 0);
    // The refused attempt is logged as failed.
    QCOMPARE(desk.log(), (QStringList{"准备进行进行消费结账操作", "消费结账操作，失败."}));
    // Now the page knows: a payment over 20 is refused before any window.
    messages.clear();
    // The second click is refused on the updated balance before the checkout opens, so opened()
    // still lists one window.
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList{"余额不足，请先充值后支付."});
    QCOMPARE(script.opened(), QStringList{"frmPayEnd"});
}

void TestSalePages::failedPaymentKeepsTheTicket() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageSale& page = desk.a19();
    checkIn(page, "3054211");
    scan(page, "1001");
    scan(page, "1002");
    // Every points insert fails, so the payment fails partway through its writes.
    desk.injectFailure("Jifentable");
    MessageRecorder messages;
    ModalScript script;
    script.then(payWith("60"));
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList{"无法保存，请检查相关数据."});
    QVERIFY(messages.last().plainMessage);
    QVERIFY(saleEntryOn(page));
    QCOMPARE(page.edtNo->text(), QString("3054211"));
    QCOMPARE(page.dghSale->rowCount(), 2);
    QCOMPARE(desk.main.dmm->aqySale->text(0, "Mid"), QString("guid"));
    // The amount stays at 40 + 15 = 55.
    QCOMPARE(page.edtYuan->text(), QString("55"));
    QCOMPARE(page.lblLastDan->text(), QString());
    // Nothing of the failed sale remains in RechargeRecords or SaleTable.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 0);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 0);
    QCOMPARE(desk.receipts.count(), 0);

    // Paid again once the store is mended: one deduction, its lines once.
    desk.dropFailure("Jifentable");
    messages.clear();
    script.then(payWith("60"));
    page.btnPay->click();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable s JOIN RechargeRecords r ON r.GUIDSTR = "
                        "s.Mid WHERE r.RType = 2"),
             2);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 2);
    QVERIFY(noMember(page));
    QCOMPARE(desk.log(), (QStringList{"准备进行进行消费结账操作", "消费结账操作，失败.",
                                      "准备进行进行消费结账操作", "消费结账操作，完成."}));
}

void TestSalePages::failuresAfterTheCommit_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("failure");
    // Two backends by three failure kinds give six rows.
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const char* failure : {"printer", "message", "log"}) {
            QTest::addRow("%s: %s", backend, failure) << backend << failure;
        }
    }
}

// After the commit nothing undoes the sale or reports it as failed; the page resets, so the
// ticket cannot be paid twice.
void TestSalePages::failuresAfterTheCommit() {
    QFETCH(QString, backend);
    QFETCH(QString, failure);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageSale& page = desk.a19();
    checkIn(page, "3054211");
    scan(page, "1001");
    // Holds the opener that the printer case replaces, so it can be put back after the click.
    ReceiptDeviceOpener previous;
    if (failure == "printer") {
        // Opening the receipt device throws AppError.
        previous = SetReceiptDeviceOpener(
            [](const QString&) -> ReceiptDevice { throw AppError("printer on fire"); });
    } else if (failure == "message") {
        desk.provider.answer("Of_SendSms", FakeSmsService::fault("provider down"));
    } else {
        // Applog inserts fail, so the completion entry cannot be logged.
        desk.injectFailure("Applog");
    }
    MessageRecorder messages;
    ModalScript script;
    script.then(payWith("40"));
    page.btnPay->click();
    if (failure == "printer") {
        // Restored before any check, because a failing QCOMPARE returns early and would leave the
        // throwing opener for later tests.
        SetReceiptDeviceOpener(previous);
        QCOMPARE(messages.texts(), QStringList());      // a receipt failure stays silent
        // Both SMS operations still run after the failed print.
        QCOMPARE(desk.provider.operations().size(), 2); // the message still goes
    } else if (failure == "message") {
        // The message step answers for its own failure; the sale is not reported as failed.
        QCOMPARE(desk.provider.operations(), (QStringList{"Of_HaveNum", "Of_SendSms"}));
        QVERIFY(!messages.texts().contains("无法保存，请检查相关数据."));
        QCOMPARE(desk.log(), (QStringList{"准备进行进行消费结账操作", "消费结账操作，完成."}));
    } else {
        QVERIFY(!messages.texts().contains("无法保存，请检查相关数据."));
        // The log failure shows its own message instead of the save-failure message.
        QVERIFY(messages.texts().contains("日志已满，请清除日志!"));
    }
    // In each of the three cases the sale stands: one deduction and one line.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM RechargeRecords WHERE RType = 2"), 1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 1);
    QVERIFY(noMember(page));
    // 40 paid for 40 due leaves no change.
    QCOMPARE(page.lblLastDan->text(), QString("上单:40  找零:0.00"));
}

void TestSalePages::lineEditsAndDeletion() {
    Desk desk("sqlite");
    TPageSale& page = desk.a19();
    checkIn(page, "3054211");
    scan(page, "1001");
    scan(page, "2001");
    // 40 + 24 = 64.
    QCOMPARE(page.edtYuan->text(), QString("64"));
    MessageRecorder messages;
    struct Case {
        const char16_t* field;
        const char* typed;
        bool taken;
    };
    // Negative, three-decimal and non-numeric values are refused; a zero quantity and a
    // two-decimal price are taken.
    const Case cases[] = {
        {u"Qty", "-1", false},        {u"Qty", "1.255", false}, {u"Price", "-0.01", false},
        {u"Ticheng", "1.001", false}, {u"Qty", "abc", false},   {u"Qty", "0", true},
        {u"Price", "12.34", true},
    };
    for (const Case& c : cases) {
        const QString before = page.edtYuan->text();
        // Each case edits row 1, the 2001 line; a refused edit leaves the total as it was.
        QCOMPARE(typeCell(page, 1, c.field, c.typed), c.taken);
        if (!c.taken) {
            QCOMPARE(page.edtYuan->text(), before);
        }
    }
    // One message for each of the five refusals.
    QCOMPARE(messages.texts().size(), 5);
    QCOMPARE(messages.entries().at(0).text,
             QString("“数量”请输入不小于0、最多两位小数的数字，该行保留原值。"));
    QCOMPARE(cell(page, 1, "Qty"), QString("0"));
    // With quantity 0, row 1 adds nothing whatever its price, leaving 40.
    QCOMPARE(page.edtYuan->text(), QString("40"));

    // Deleting asks first; No keeps the line.
    messages.clear();
    page.dghSale->setCurrentRow(0);
    // The first confirmation is not answered Yes, so the line stays; answer(Yes) makes the next
    // one delete.
    page.btnDel->click();
    QCOMPARE(messages.texts(), QStringList{"你确定要删除吗？"});
    QCOMPARE(messages.last().caption, QString("删除"));
    QCOMPARE(page.dghSale->rowCount(), 2);
    messages.answer(MessageAnswer::Yes);
    page.btnDel->click();
    QCOMPARE(page.dghSale->rowCount(), 1);
    QCOMPARE(cell(page, 0, "Goodsname"), QString("发蜡"));
    // Only 2001 at quantity 0 remains, so the total is 0.
    QCOMPARE(page.edtYuan->text(), QString("0"));

    // "重输" discards the ticket; nothing reached the store.
    page.Button9->click();
    QVERIFY(noMember(page));
    // Nothing was paid, so SaleTable stays empty.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM SaleTable"), 0);
}

void TestSalePages::topUpFromTheSalePage() {
    Desk desk("sqlite");
    TPageSale& page = desk.a19();
    QVERIFY(page.Button10->isEnabled());
    desk.main.CurUserNo = 2;
    // A power string of 29 entries, the first 0 and the rest 1; for user 2 it disables Button10.
    desk.main.CurPowerStr = QString("0,") + QString("1,").repeated(27) + "1";
    desk.main.ApplyRights();
    QVERIFY(!page.Button10->isEnabled()); // follows the top-up right
    // Going back to user 1001 enables Button10 again, with CurPowerStr unchanged.
    desk.main.CurUserNo = 1001;
    desk.main.ApplyRights();
    QVERIFY(page.Button10->isEnabled());

    checkIn(page, "4001");
    scan(page, "2001");
    MessageRecorder messages;
    // Any confirmation box is answered Yes.
    messages.answer(MessageAnswer::Yes);
    ModalScript script;
    script.then([](TModalForm& form) {
        // 50 topped up through frmMemberChognzhi: 29.99 + 50 = 79.99.
        Type(form, "edtChongzhi", "50");
        Click(form, "Button1");
    });
    page.Button10->click();
    QCOMPARE(script.opened(), QStringList{"frmMemberChognzhi"});
    QCOMPARE(page.lblctYu->text(), QString("79.99"));
    // The bill number moves on to 000002 while the line stays on the ticket.
    QCOMPARE(page.lblDanhao->text(), QString("KF1001000002"));
    QCOMPARE(page.dghSale->rowCount(), 1); // the lines stay
    QVERIFY(saleEntryOn(page));
}

// The drop-down's list lies hidden in the page between drop-downs and goes with the window.
void TestSalePages::goodsDropDownListBelongsToThePage() {
    // The guard turns null once the list is deleted.
    QPointer<QTreeWidget> list;
    {
        Desk desk(QStringLiteral("sqlite"));
        TPageSale& page = desk.a19();
        list = page.ListView1;
        QCOMPARE(page.findChild<QTreeWidget*>("ListView1"), list.data());
        QVERIFY(list->isHidden());
        // Showing the popup makes the list visible; after hidePopup the list is back in the page,
        // hidden.
        page.MulticolComboBox1->showPopup();
        QVERIFY(page.MulticolComboBox1->popup());
        QVERIFY(list->isVisible());
        page.MulticolComboBox1->hidePopup();
        // Polled, since the popup may not be gone yet when hidePopup returns.
        QTRY_VERIFY(!page.MulticolComboBox1->popup());
        QCOMPARE(list->parentWidget(), &page);
        QVERIFY(list->isHidden());
    }
    // Destroying the Desk destroyed the list along with the page.
    QVERIFY(list.isNull());
}

void TestSalePages::goodsPicker() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Category 01, 美发, which holds the three goods from Desk.
    desk.store.exec("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES ('01', '', '美发')");
    // A fourth good, in category 02, whose name holds the SQL wildcard characters % and _.
    desk.store.exec("INSERT INTO Base_table (barcode, goodsname, unit, price, ProKindId, pinyin) "
                    "VALUES ('3001', '100%_Wax', '盒', 9, '02', 'W')");
    TPageSale& page = desk.a19();
    checkIn(page, "3054211");
    MessageRecorder messages;
    ModalScript script;
    script.then([&](TModalForm& form) {
        QCOMPARE(form.windowTitle(), QString("查找商品"));
        DataGrid* grid = Control<DataGrid>(form, "dgGoods");
        // With no filter all four goods are listed.
        QCOMPARE(grid->rowCount(), 4);
        // %_w matches only 100%_Wax, so % and _ are taken as plain characters, not as LIKE
        // wildcards; _ alone likewise matches that one name.
        Type(form, "edtName", "%_w");
        QCOMPARE(grid->rowCount(), 1);
        Type(form, "edtName", "_");
        QCOMPARE(grid->rowCount(), 1);
        // The initial f matches JF, XF and FL: three rows.
        Type(form, "edtSzm", "f");
        QCOMPARE(grid->rowCount(), 3);
        Type(form, "edtSzm", "zz");
        QCOMPARE(grid->rowCount(), 0);
        // Picking from an empty grid keeps the window open; the 没人选择任何产品. message is checked after
        // the scan.
        Click(form, "btnPick");
        QVERIFY(form.isOpen());
        // A category lists its goods.
        auto* tree = Control<QTreeView>(form, "ClientList");
        auto* model = qobject_cast<QStandardItemModel*>(tree->model());
        // Looks for self id 01 among both the top-level items and their children.
        QModelIndex hair;
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->item(r)->rowCount(); ++c) {
                if (model->item(r)->child(c)->data(ProKindSelfIdRole).toString() == "01") {
                    hair = model->item(r)->child(c)->index();
                }
            }
            if (model->item(r)->data(ProKindSelfIdRole).toString() == "01") {
                hair = model->item(r)->index();
            }
        }
        QVERIFY(hair.isValid());
        emit tree->clicked(hair);
        // Category 01 lists its three goods; row 1 is 洗发.
        QCOMPARE(grid->rowCount(), 3);
        grid->setCurrentRow(1);
        Click(form, "btnPick");
        QVERIFY(!form.isOpen());
    });
    scan(page, "");
    QCOMPARE(messages.texts(), QStringList{"没人选择任何产品."});
    QCOMPARE(page.dghSale->rowCount(), 1);
    QCOMPARE(cell(page, 0, "Goodsname"), QString("洗发"));

    // The picker opens on the last filter of this visit; "退出" picks nothing.
    script.then([&](TModalForm& form) {
        // The window reopens on the category filter, so three rows show.
        QCOMPARE(Control<DataGrid>(form, "dgGoods")->rowCount(), 3);
        Click(form, "btnExit");
    });
    scan(page, "");
    QCOMPARE(page.dghSale->rowCount(), 1);
    QCOMPARE(script.stepsLeft(), 0);
}

void TestSalePages::saleDetailFromTheHistory() {
    Desk desk("sqlite");
    TPageSale& page = desk.a19();
    checkIn(page, "3054211");
    scan(page, "1001");
    scan(page, "1002");
    ModalScript script;
    script.then(payWith("55"));
    page.btnPay->click();
    // Checking in again shows the paid sale in the history grid DBGridEh8.
    checkIn(page, "3054211");
    QCOMPARE(page.DBGridEh8->rowCount(), 1);
    // 40 + 15 = 55.00.
    QCOMPARE(page.DBGridEh8->value(0, u"RValue").toString(), QString("55.00"));
    script.then([](TModalForm& form) {
        QCOMPARE(form.windowTitle(), QString("消费物品明细"));
        DataGrid* grid = Control<DataGrid>(form, "DBGridEh1");
        QCOMPARE(grid->rowCount(), 2);
        // The footer sums the line amounts to the paid 55.00.
        QCOMPARE(grid->footerText(u"Amt"), QString("55.00"));
        Click(form, "btnExit");
    });
    page.DBGridEh8->setCurrentRow(0);
    // Double-clicking the row opens the detail window 消费物品明细.
    emit page.DBGridEh8->rowDoubleClicked(0);
    QCOMPARE(script.stepsLeft(), 0);
}

void TestSalePages::checkoutWindow_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("confirmed");
    // Change is paid − due: 100 − 33.33 = 66.67, and 20 − 50 = −30.00, which is still confirmed.
    // An emptied box or a third decimal is refused, and the change stays 0.00.
    QTest::newRow("paid as due") << "35.5"
                                 << "35.5"
                                 << "0.00" << true;
    QTest::newRow("change") << "33.33"
                            << "100"
                            << "66.67" << true;
    QTest::newRow("paid below due is taken") << "50"
                                             << "20"
                                             << "-30.00" << true;
    QTest::newRow("emptied box") << "50"
                                 << ""
                                 << "0.00" << false;
    QTest::newRow("third decimal") << "50"
                                   << "60.005"
                                   << "0.00" << false;
}

void TestSalePages::checkoutWindow() {
    QFETCH(QString, due);
    QFETCH(QString, paid);
    QFETCH(QString, change);
    QFETCH(bool, confirmed);
    MessageRecorder messages;
    // The window is driven on its own; only the due amount is set.
    TfrmPayEnd window;
    window.edtys->setText(due);
    ModalScript script;
    script.then([&](TModalForm& form) {
        // The paid box starts at the due amount.
        QCOMPARE(Control<QLineEdit>(form, "edtss")->text(), due);
        QCOMPARE(Control<QLineEdit>(form, "edtzl")->text(), QString("0.00"));
        Type(form, "edtss", paid);
        PressEnter(form, "edtss");
        Click(form, "btnOk");
        // A refused amount keeps the window open, and btnCancel then closes it unconfirmed.
        if (!confirmed) {
            QVERIFY(form.isOpen());
            Click(form, "btnCancel");
        }
    });
    window.RunModal();
    // ResultText is OK only when the payment is confirmed.
    QCOMPARE(window.ResultText, confirmed ? QString("OK") : QString());
    QCOMPARE(window.edtzl->text(), change);
    // Messages appear only for refused amounts, each being 输入金额错误！.
    QCOMPARE(messages.texts().isEmpty(), confirmed);
    for (const QString& t : messages.texts()) {
        QCOMPARE(t, QString("输入金额错误！"));
    }
}

void TestSalePages::checkoutWindowKeysAndCancel() {
    TfrmPayEnd window;
    window.edtys->setText("10");
    window.edtss->setFocus();
    // Letters, signs and spaces are dropped from "1a2.-5e+ ", leaving 12.5; the change 12.5 − 10 =
    // 2.50 updates as the keys are typed.
    QTest::keyClicks(window.edtss, "1a2.-5e+ ");
    QCOMPARE(window.edtss->text(), QString("12.5"));
    QCOMPARE(window.edtzl->text(), QString("2.50"));
    // close() leaves ResultText empty.
    window.close(); // the close box: not confirmed
    QCOMPARE(window.ResultText, QString());
}

void TestSalePages::memberPasswordWindow() {
    MessageRecorder messages;
    TfrmSaleMemberPwd window;
    // The typed password is checked against this hash; the password contains a space.
    window.ExpectedPassword = PasswordHash::Hash("秘密 1");
    ModalScript script;
    script.then([&](TModalForm& form) {
        QCOMPARE(form.windowTitle(), QString("会员密码"));
        QCOMPARE(Control<QLineEdit>(form, "edtPw")->echoMode(), QLineEdit::Password);
        // A close before any decision is refused.
        form.close(); // refused while nothing was decided
        QVERIFY(form.isOpen());
        // Empty, without the space, and with a trailing space: each is wrong, so the match is
        // exact and untrimmed.
        for (const char* wrong : {"", "秘密1", "秘密 1 "}) {
            Type(form, "edtPw", QString::fromUtf8(wrong));
            Click(form, "btnOk");
            QVERIFY(form.isOpen());
        }
        Type(form, "edtPw", "秘密 1");
        Click(form, "btnOk");
    });
    window.RunModal();
    QCOMPARE(window.ResultText, QString("OK"));
    // Three wrong attempts give three messages.
    QCOMPARE(messages.texts(),
             (QStringList{"会员卡密码错误!", "会员卡密码错误!", "会员卡密码错误!"}));

    // A card without a stored hash never matches; "取消" gives up.
    TfrmSaleMemberPwd none;
    script.then([](TModalForm& form) {
        Type(form, "edtPw", "");
        Click(form, "btnOk");
        Click(form, "btnCancel");
    });
    none.RunModal();
    QCOMPARE(none.ResultText, QString("Cancel"));
}

// Builds the application and runs each slot, with init and cleanup around every test function.
QTEST_MAIN(TestSalePages)
#include "test_sale_pages.moc"
