// The top-up page a1, the reprint page a2, the top-up dialog and the manager-password dialog,
// driven through their named controls on a signed-in main window; receipts go to PDF files.
#include "CardTaker.h"
#include "Clock.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "Money.h"
#include "ReceiptTesting.h"
#include "Receipts.h"
#include "StoreFixture.h"
#include "TPageReprint.h"
#include "TPageTopUp.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmMemberChognzhi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Receipts print the server time (10:30:00), while log() expects each Applog stamp to carry the
// workstation time one minute later (10:31:00), so a stamp taken from the wrong clock is caught.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));

// A main window signed in as 1001 at shop 1001 "总店", receipts to PDF.
struct Desk {
    // Members are built in declaration order, so this recorder exists before main and outlives it,
    // store is ready before main is built from store.folder(), and pdfFolder is ready before
    // receipts is built from its path.
    MessageRecorder unexpected; // a message no test expects never waits on screen
    StoreFixture store;
    TfrmMain main;
    QTemporaryDir pdfFolder;
    PdfReceipts receipts;

    // The signed-in state is set up in this order: open the connection, set user, shop and receipt
    // fields, call ApplyRights, then fix the server clock and seed cards. Card 3054211 ends with
    // 100 topped up and 30 deducted, a balance of 70.00; card 4001 has no movements.
    explicit Desk(const QString& backend, const QString& printer = QStringLiteral("小票打印机"))
        : store(backend), main(store.folder()), receipts(pdfFolder.path()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            // qFatal ends the whole process, so a backend that cannot be opened stops every
            // remaining test, not only this one.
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
        // Fixing the server clock keeps receipt times predictable; the workstation clock is fixed
        // separately in init().
        main.dmm->setServerClock([] { return serverTime; });
        // Receipts are rendered from templates in the fixture folder;
        // reprintOfABadRowShowsTheError removes one of them to force a print error.
        CopyShippedTemplates(store.folder());
        store.store().addCard("3054211", "张三", "13800138000");
        store.store().addTopUp("3054211", "100");
        store.store().addDeduction("3054211", "30");
        store.store().addCard("4001", "李四", "13911112222");
    }

    // The cast result is not checked, so the button must lead to a page of that type. Clicking
    // again after another page was shown reloads nothing by itself here; tests that need a fresh
    // page switch to fbtnCardQuery first.
    TPageTopUp& a1() {
        main.Button("fbtnChongzhi")->click();
        return *qobject_cast<TPageTopUp*>(main.Page("a1"));
    }
    // reprintPage and noReceiptPrinter rely on this click to show the latest bills; to reload them
    // they first leave the page through fbtnCardQuery.
    TPageReprint& a2() {
        main.Button("fbtnReptPrint")->click();
        return *qobject_cast<TPageReprint*>(main.Page("a2"));
    }
    // By default this counts top-up rows; the fixture holds exactly one, so one successful top-up
    // makes 2. The where text is pasted into the SQL as is.
    int rows(const QString& where = QStringLiteral("RType = 1")) {
        return store.scalar("SELECT COUNT(*) FROM RechargeRecords WHERE " + where).toInt();
    }
    // Each Applog row must carry the workstation time and user 1001; any other stamp adds a
    // "stamped wrongly" line, so the comparison with the expected remarks fails and shows the bad
    // stamp.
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
        // Releases the active result set before the lines are returned.
        q.finish();
        return lines;
    }
    // Only inserts into RechargeRecords fail after this, with the text 'injected failure' that the
    // failure tests look for; reads such as a card look-up still work. PostgreSQL needs a trigger
    // function, while SQLite raises the error inside the trigger body.
    void injectFailure() {
        if (store.store().isPostgres()) {
            store.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
            store.exec("CREATE TRIGGER injected BEFORE INSERT ON RechargeRecords FOR EACH ROW "
                       "EXECUTE FUNCTION injected()");
        } else {
            store.exec("CREATE TRIGGER injected BEFORE INSERT ON RechargeRecords "
                       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        }
    }
};

// Looks the card up on page a1 by typing it and pressing Enter.
void lookUp(TPageTopUp& page, const QString& text) {
    // Return in the card box starts the look-up; the box also accepts a phone number, which
    // topUpOnThePage uses.
    page.edtCarNo->setText(text);
    QTest::keyClick(page.edtCarNo, Qt::Key_Return);
}

// The needle is decoded as UTF-8 because the expected strings are narrow literals holding Chinese
// text.
bool contains(const QString& haystack, const char* needle) {
    return haystack.contains(Kc(QString::fromUtf8(needle)));
}

} // namespace

// Each test that has a _data twin runs once per backend row and skips a backend that is not
// available; the rest run on SQLite only.
class TestTopUpPages : public QObject {
    Q_OBJECT

private slots:
    // Every test runs with the workstation clock fixed, which log() checks each Applog stamp
    // against.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    void topUpOnThePage_data() { AddBackendRows(); }
    void topUpOnThePage();
    void lookUpRefusals_data() { AddBackendRows(); }
    void lookUpRefusals();
    void checksRefuseAndWriteNothing_data() { AddBackendRows(); }
    void checksRefuseAndWriteNothing();
    void amountBoxTakesDigitsAndThePoint();
    void managerPassword_data();
    void managerPassword();
    // QtTest pairs a _data slot with its test by name, so this one still feeds
    // failedTopUpIsNoSuccess although it is declared apart from it.
    void failedTopUpIsNoSuccess_data() { AddBackendRows(); }
    void pageChecksTheCardAsItStands_data();
    void pageChecksTheCardAsItStands();
    void failedTopUpIsNoSuccess();
    void noReceiptPrinter();
    void reprintPage_data() { AddBackendRows(); }
    void reprintPage();
    void reprintOfABadRowShowsTheError();
    void dialogFromTheSalePage_data() { AddBackendRows(); }
    void dialogFromTheSalePage();
    void dialogRefusalsAndCancel();
    void dialogFailureKeepsItOpen();
    void dialogTakesTheBalanceAsItStands_data() { AddBackendRows(); }
    void dialogTakesTheBalanceAsItStands();
    void saleReceiptTakesTheTicketLines_data() { AddBackendRows(); }
    void saleReceiptTakesTheTicketLines();
};

void TestTopUpPages::topUpOnThePage() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageTopUp& page = desk.a1();
    QCOMPARE(desk.main.CurrentPageName(), QString("a1"));
    // Before a card is accepted only the confirm button works: top-up and reprint stay disabled.
    QVERIFY(!page.SpeedButton1->isEnabled());
    QVERIFY(!page.SpeedButton2->isEnabled());
    QVERIFY(page.SpeedButton20->isEnabled());
    // The card reader fills this page's card box while its confirm button is enabled.
    auto* taker = dynamic_cast<CardTaker*>(&page);
    QVERIFY(taker);
    QCOMPARE(taker->cardBox(), page.edtCarNo);
    QCOMPARE(taker->confirmButton(), page.SpeedButton20);

    MessageRecorder messages;
    // The phone number resolves to card 3054211, whose box then shows the card number, and the
    // balance 70.00 is shown as both old and new balance.
    lookUp(page, "13800138000"); // the phone gives the card
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(page.edtCarNo->text(), QString("3054211"));
    QCOMPARE(page.edtName->text(), QString("张三"));
    QCOMPARE(page.edtzzTel->text(), QString("13800138000"));
    QCOMPARE(page.edtOldYuE->text(), QString("70.00"));
    QCOMPARE(page.edtNewYuE->text(), QString("70.00"));
    QVERIFY(page.edtCarNo->isReadOnly());
    QVERIFY(!page.SpeedButton20->isEnabled());
    QVERIFY(page.SpeedButton1->isEnabled());
    QVERIFY(page.SpeedButton2->isEnabled());

    // Surrounding spaces are ignored and the amount is rounded to one decimal: " 12.34 " becomes
    // 12.3, so the new balance is 70.00 + 12.30 = 82.30.
    page.edtChongJinE->setText(" 12.34 ");
    page.SpeedButton1->click();
    QCOMPARE(messages.texts(), QStringList{"充值成功!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
    QCOMPARE(page.edtChongJinE->text(), QString("12.3"));
    QCOMPARE(page.edtNewYuE->text(), QString("82.30"));
    QCOMPARE(page.edtName->text(), QString("张三"));
    // After success the card box is cleared and editable again while the name stays, and only
    // reprint remains enabled with confirm.
    QCOMPARE(page.edtCarNo->text(), QString());
    QVERIFY(!page.edtCarNo->isReadOnly());
    QVERIFY(page.SpeedButton20->isEnabled());
    QVERIFY(!page.SpeedButton1->isEnabled());
    QVERIFY(page.SpeedButton2->isEnabled());

    // The row stores the balance after the top-up in Remark, so 82.30 here; the fixture's top-up
    // plus this one make 2 top-up rows.
    QCOMPARE(desk.rows("RType = 1 AND Rsn = 'CZ1001000001' AND Remark = '82.30'"), 1);
    QCOMPARE(desk.rows(), 2);
    // A successful top-up writes three log lines: a start line, a success line and a line for the
    // check that passed.
    QCOMPARE(desk.log(), (QStringList{"开始充值操作, 金额：12.3卡号：3054211",
                                      "成功充值操作, 金额：12.3卡号：3054211",
                                      "核对正确,成功充值操作, 金额：12.3卡号：3054211"}));

    QCOMPARE(desk.receipts.count(), 1);
    const QString receipt = desk.receipts.text(1);
    // The receipt holds the server time, the card with its member's name, the amount with two
    // decimals, the old and new balances, the shop name and both receipt remarks.
    for (const char* expected :
         {"充值小票", "CZ1001000001", "2026-12-14 10:30:00", "3054211(张三)", "充值金额：12.30",
          "70.00", "82.30", "总店", "谢谢惠顾", "欢迎再来"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + QString(" in:\n") + receipt));
    }

    // The page's reprint prints the same receipt again, without a message.
    messages.clear();
    page.SpeedButton2->click();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(desk.receipts.count(), 2);
    QCOMPARE(desk.receipts.text(2), receipt);

    // Kept across page changes; "清屏(&C)" returns to waiting for a card.
    desk.main.Button("fbtnCardQuery")->click();
    TPageTopUp& again = desk.a1();
    QVERIFY(again.LastTopUpReceipt().has_value());
    QCOMPARE(again.LastTopUpReceipt()->bill, QString("CZ1001000001"));
    lookUp(again, "4001");
    // The clear button undoes a look-up: name emptied, top-up disabled, the card box editable and
    // confirm enabled again.
    again.SpeedButton3->click();
    QCOMPARE(again.edtName->text(), QString());
    QVERIFY(!again.SpeedButton1->isEnabled());
    QVERIFY(again.SpeedButton20->isEnabled());
    QVERIFY(!again.edtCarNo->isReadOnly());
}

void TestTopUpPages::lookUpRefusals() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Three refusals are staged: 999 is unknown, 6001 is stopped in CardInfo, and 7001 is
    // blacklisted with a balance of 5.
    desk.store.store().addCard("6001", "孙七");
    desk.store.exec("UPDATE CardInfo SET CardState = '停用' WHERE CardNo = '6001'");
    desk.store.store().addCard("7001", "周八");
    desk.store.store().addTopUp("7001", "5");
    desk.store.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('7001', 'N')");
    TPageTopUp& page = desk.a1();
    MessageRecorder messages;

    lookUp(page, "999");
    QCOMPARE(messages.texts(), QStringList{"不是本公司发的卡,无法充值!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    QVERIFY(!page.SpeedButton1->isEnabled());

    messages.clear();
    // A card whose state is not usable is refused with its state quoted in the message, and both
    // the card and name boxes are cleared.
    lookUp(page, "6001");
    QCOMPARE(messages.texts(),
             QStringList{"该卡已经\"停用\"!,请找主管或者经理核对该卡的是否有效？"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(page.edtCarNo->text(), QString());
    QCOMPARE(page.edtName->text(), QString());

    messages.clear();
    // A blacklisted card still shows its name and balance of 5.00, but the card box is cleared and
    // top-up stays disabled.
    lookUp(page, "7001");
    QCOMPARE(messages.texts(),
             QStringList{"次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    QCOMPARE(page.edtCarNo->text(), QString());
    QCOMPARE(page.edtName->text(), QString("周八"));
    QCOMPARE(page.edtOldYuE->text(), QString("5.00"));
    QVERIFY(!page.SpeedButton1->isEnabled());
    QVERIFY(page.SpeedButton20->isEnabled());
    // Refused look-ups write nothing to Applog.
    QCOMPARE(desk.log(), QStringList());
}

// Each refused check shows its message, writes nothing and leaves the card accepted, so the
// operator can correct the amount.
void TestTopUpPages::checksRefuseAndWriteNothing() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Card 4001 now has a balance of 49000.00, so 1000.1 would make 50000.1 and passes the limit,
    // while 1000 makes exactly 50000.
    desk.store.store().addTopUp("4001", "49000");
    TPageTopUp& page = desk.a1();
    lookUp(page, "4001");
    QCOMPARE(page.edtOldYuE->text(), QString("49000.00"));
    const QString notANumber = QStringLiteral("\"充值金额\"请输入数字!");
    // Blank input gets the empty message; letters, several points, an exponent, a negative number
    // and zero all get the not-a-number message, so only a positive plain decimal passes.
    const QList<QPair<QString, QString>> cases = {
        {"", "充值金额不能为空"},
        {"   ", "充值金额不能为空"},
        {"abc", notANumber},
        {"1.2.3", notANumber},
        {"1e3", notANumber},
        {"-5", notANumber},
        {"0", notANumber},
        {"1000.1", "风险提醒,余额+充值金额合计不能超50000元!本系统拒绝为你充值."},
    };
    for (const auto& [typed, message] : cases) {
        MessageRecorder messages;
        page.edtChongJinE->setText(typed);
        page.SpeedButton1->click();
        QCOMPARE(messages.texts(), QStringList{message});
        QVERIFY(messages.last().plainMessage);
        // Each refusal leaves the top-up button enabled, so the operator can type another amount
        // without a new look-up.
        QVERIFY(page.SpeedButton1->isEnabled());
    }
    // The large amount is asked about; No stops.
    {
        MessageRecorder messages;
        messages.answer(MessageAnswer::No);
        // 1999.99 rounds to 2000.0, which is what the question quotes and what the box is
        // rewritten to even though the answer is No.
        page.edtChongJinE->setText("1999.99");
        page.SpeedButton1->click();
        QCOMPARE(
            messages.texts(),
            QStringList{"风险提醒,本次充值金额是2000.0元,充值金额是有点大,充值金额是正确的吗？"});
        QCOMPARE(messages.last().caption, QString("提醒"));
        QCOMPARE(messages.last().buttons, MessageButtons::YesNo);
        QCOMPARE(page.edtChongJinE->text(), QString("2000.0"));
    }
    // A card removed after its look-up.
    {
        // The card is deleted after it was accepted, so the top-up itself must read the card again
        // and refuses it.
        desk.store.exec("DELETE FROM CardInfo WHERE CardNo = '4001'");
        MessageRecorder messages;
        page.edtChongJinE->setText("10");
        page.SpeedButton1->click();
        QCOMPARE(messages.texts(), QStringList{"没有此卡号!不是本公司的授权卡!"});
        QCOMPARE(messages.last().caption, QString("提示"));
    }
    // Only the fixture's 49000 row exists for card 4001: no refused case wrote a row, a log line
    // or a receipt.
    QCOMPARE(desk.rows("CardNo = '4001' AND RType = 1"), 1);
    QCOMPARE(desk.log(), QStringList());
    QCOMPARE(desk.receipts.count(), 0);

    // Exactly 50000 passes.
    desk.store.store().addCard("4001", "李四");
    MessageRecorder messages;
    page.edtChongJinE->setText("1000");
    page.SpeedButton1->click();
    QCOMPARE(messages.texts(), QStringList{"充值成功!"});
    QCOMPARE(page.edtNewYuE->text(), QString("50000.00"));
}

void TestTopUpPages::amountBoxTakesDigitsAndThePoint() {
    Desk desk("sqlite");
    TPageTopUp& page = desk.a1();
    page.edtChongJinE->setFocus();
    // Letters, the minus and plus signs and the space are dropped as typed, so "1a2.-3e+ 4" leaves
    // "12.34".
    QTest::keyClicks(page.edtChongJinE, "1a2.-3e+ 4");
    QCOMPARE(page.edtChongJinE->text(), QString("12.34"));
    QTest::keyClick(page.edtChongJinE, Qt::Key_Backspace);
    QCOMPARE(page.edtChongJinE->text(), QString("12.3"));
}

void TestTopUpPages::managerPassword_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("amount");
    // The typed column holds the text entered in the password dialog; an empty value means the
    // dialog is cancelled.
    QTest::addColumn<QString>("typed"); // empty: the dialog is cancelled
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("messages");
    // 10000.1 is both asked about and needs the manager password; the row typing 574 is accepted
    // and the one typing 575 is refused.
    const QStringList question{
        "风险提醒,本次充值金额是10000.1元,充值金额是有点大,充值金额是正确的吗？"};
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: right", backend)
            << backend << "10000.1"
            << "574" << true << true << (question + QStringList{"充值成功!"});
        QTest::addRow("%s: wrong", backend)
            << backend << "10000.1"
            << "575" << true << false
            << (question + QStringList{"密码错误!", "你没有权限操作大额充值!"});
        QTest::addRow("%s: cancelled", backend)
            << backend << "10000.1"
            << "" << true << false << (question + QStringList{"你没有权限操作大额充值!"});
    }
    // 10000 is still asked about, but no password dialog opens and the top-up is written.
    QTest::newRow("sqlite: 10000 is not asked")
        << "sqlite"
        << "10000"
        << "" << false << true
        << QStringList{"风险提醒,本次充值金额是10000.0元,充值金额是有点大,充值金额是正确的吗？",
                       "充值成功!"};
}

void TestTopUpPages::managerPassword() {
    QFETCH(QString, backend);
    QFETCH(QString, amount);
    QFETCH(QString, typed);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    QFETCH(QStringList, messages);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageTopUp& page = desk.a1();
    lookUp(page, "4001");
    MessageRecorder recorder;
    // Answering Yes to the large-amount question is what lets the flow reach the password dialog.
    recorder.answer(MessageAnswer::Yes);
    ModalScript script;
    // The script runs when the modal dialog opens; pressing Enter in the password box submits,
    // while the dialog's SpeedButton2 cancels.
    script.then([&](TModalForm& form) {
        QCOMPARE(form.windowTitle(), QString("输入经理密码"));
        if (typed.isEmpty()) {
            Click(form, "SpeedButton2");
            return;
        }
        Type(form, "edtManagePw", typed);
        PressEnter(form, "edtManagePw");
    });
    page.edtChongJinE->setText(amount);
    page.SpeedButton1->click();
    QCOMPARE(recorder.texts(), messages);
    // script.opened() lists each modal dialog that was shown, so an empty list proves no password
    // was asked for.
    QCOMPARE(script.opened(), asked ? QStringList{"frmInputManagePw"} : QStringList());
    QCOMPARE(desk.rows("CardNo = '4001'"), written ? 1 : 0);
    // A refused password ends with a warning captioned as an error and keeps the top-up button
    // enabled for another try.
    if (!written) {
        QCOMPARE(recorder.last().caption, QString("错误"));
        QCOMPARE(recorder.last().icon, MessageIcon::Warning);
        QVERIFY(page.SpeedButton1->isEnabled());
    }
}

// A top-up whose row is not written is a failure: its message, its log line, no receipt, and
// nothing to reprint.
void TestTopUpPages::failedTopUpIsNoSuccess() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageTopUp& page = desk.a1();
    lookUp(page, "3054211");
    // The failure is injected after the look-up, so the card is accepted and only the insert
    // fails.
    desk.injectFailure();
    MessageRecorder messages;
    page.edtChongJinE->setText("50");
    page.SpeedButton1->click();
    // Only one message appears: the failure text followed by the database's error.
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY2(messages.last().text.startsWith("充值失败!"), qPrintable(messages.last().text));
    QVERIFY2(messages.last().text.contains("injected failure"), qPrintable(messages.last().text));
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    // rows() stays at the fixture's single top-up row, and the log gets a start line and a failure
    // line but no success line.
    QCOMPARE(desk.rows(), 1);
    QCOMPARE(desk.log(), (QStringList{"开始充值操作, 金额：50.0卡号：3054211",
                                      "充值操作失败, 金额：50.0卡号：3054211"}));
    QCOMPARE(desk.receipts.count(), 0);
    // After a failure the page does not offer the same top-up again, and LastTopUpReceipt stays
    // empty, so reprint reports that nothing can be reprinted.
    QVERIFY(!page.SpeedButton1->isEnabled()); // the operator starts again with "清屏(&C)"
    QVERIFY(!page.LastTopUpReceipt());
    messages.clear();
    page.SpeedButton2->click();
    QCOMPARE(messages.texts(), QStringList{"没有小重打!"});
}

void TestTopUpPages::pageChecksTheCardAsItStands_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    for (const char* backend : {"sqlite", "postgresql"}) {
        // The other workstation's 49900 brings the balance to 70 + 49900 = 49970, so 100 more
        // would make 50070 and crosses the 50000 limit. An empty caption means the caption is not
        // checked.
        QTest::addRow("%s: topped up meanwhile", backend)
            << backend
            << "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
               "UserNo, GUIDSTR, ModifyState) VALUES ('3054211', 49900, 1, "
               "'2024-03-01 10:00:00', 'CZ2000000001', 2000, 2000, 'G1', 'N')"
            << "风险提醒,余额+充值金额合计不能超50000元!本系统拒绝为你充值."
            << "";
        // A changed card state and a blacklisting are checked again at top-up time, with the same
        // messages as a look-up gives.
        QTest::addRow("%s: reported lost meanwhile", backend)
            << backend << "UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = '3054211'"
            << "该卡已经\"挂失\"!,请找主管或者经理核对该卡的是否有效？"
            << "提示";
        QTest::addRow("%s: retired meanwhile", backend)
            << backend << "INSERT INTO BlackList (CardNo, ModifyState) VALUES ('3054211', 'N')"
            << "次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!"
            << "错误";
    }
}

// Another workstation changes the card after this page looked it up: the top-up is refused by
// the check that the card as it stands fails, nothing is written, and the page asks for the
// card to be looked up again.
void TestTopUpPages::pageChecksTheCardAsItStands() {
    QFETCH(QString, backend);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageTopUp& page = desk.a1();
    lookUp(page, "3054211");
    QCOMPARE(page.edtOldYuE->text(), QString("70.00"));
    desk.store.exec(change);
    MessageRecorder messages;
    page.edtChongJinE->setText("100");
    page.SpeedButton1->click();
    QCOMPARE(messages.texts(), QStringList{message});
    if (!caption.isEmpty()) {
        QCOMPARE(messages.last().caption, caption);
    }
    // The pattern matches the bill that this desk's first top-up got, CZ1001000001; the other
    // workstation's row uses a different bill and is not counted.
    QCOMPARE(desk.rows("Rsn LIKE 'CZ1001000%'"), 0);
    QCOMPARE(desk.receipts.count(), 0);
    // Any refusal at top-up time puts the page back to waiting for a card.
    QVERIFY(!page.SpeedButton1->isEnabled());
    QVERIFY(page.SpeedButton20->isEnabled());
    QVERIFY(!page.edtCarNo->isReadOnly());
    // The start line is logged before the checks run, so a refusal here leaves a start line and a
    // failure line.
    QCOMPARE(desk.log(), (QStringList{"开始充值操作, 金额：100.0卡号：3054211",
                                      "充值操作失败, 金额：100.0卡号：3054211"}));
}

// "不打印": the top-up completes, and no receipt is printed by it or by any reprint.
void TestTopUpPages::noReceiptPrinter() {
    Desk desk("sqlite", QStringLiteral("不打印"));
    TPageTopUp& page = desk.a1();
    MessageRecorder messages;
    // Reprint is enabled by hand to show that with no earlier top-up it refuses with its message.
    page.SpeedButton2->setEnabled(true);
    page.SpeedButton2->click();
    QCOMPARE(messages.texts(), QStringList{"没有小重打!"});
    messages.clear();
    lookUp(page, "3054211");
    page.edtChongJinE->setText("5");
    page.SpeedButton1->click();
    QCOMPARE(messages.texts(), QStringList{"充值成功!"});
    // With this printer name the page's reprint and both reprints on page a2 finish silently: no
    // message, no PDF and no printer used.
    page.SpeedButton2->click();
    TPageReprint& reprint = desk.a2();
    // Page a2 already lists the bill just written, CZ1001000001, as the latest top-up.
    QCOMPARE(reprint.edtRep1SN->text(), QString("CZ1001000001"));
    reprint.SpeedButton4->click();
    reprint.SpeedButton5->click();
    QCOMPARE(messages.texts(), QStringList{"充值成功!"});
    QCOMPARE(desk.receipts.count(), 0);
    QCOMPARE(desk.receipts.printerNames(), QStringList());
}

void TestTopUpPages::reprintPage() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // With the table empty every box stays blank and both reprint buttons do nothing, not even
    // show a message.
    desk.store.exec("DELETE FROM RechargeRecords");
    TPageReprint& page = desk.a2();
    for (QLineEdit* e : {page.edtRep1SN, page.edtRep1CardNo, page.edtRep1Amt, page.edtRep2SN,
                         page.edtRep2CardNo, page.edtRep2Amt}) {
        QCOMPARE(e->text(), QString());
    }
    MessageRecorder messages;
    page.SpeedButton4->click();
    page.SpeedButton5->click();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(desk.receipts.count(), 0);

    // The last rows by Auid, over all shops; the member's name, or "无" for a card since gone.
    auto add = [&](int type, const char* card, const char* value, const char* bill,
                   const char* remark) {
        desk.store.exec(
            QString("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                    "UserNo, GUIDSTR, ModifyState, Remark) VALUES ('%1', %2, %3, "
                    "'2026-12-13 09:15:00', '%4', 2001, 1001, '{X}', 'N', '%5')")
                .arg(card, value)
                .arg(type)
                .arg(bill, remark));
    };
    add(1, "4001", "20", "CZ2001000008", "20.00");
    add(2, "3054211", "30", "KF2001000003", "70.00");
    add(1, "gone", "12.5", "CZ2001000009", "112.50");
    add(2, "4001", "1", "KF2001000002", "19.00");
    // Switching away and back reloads page a2. The latest top-up is the one on card "gone", which
    // has no CardInfo row and so shows the name "无"; the latest deduction is the one on 4001.
    desk.main.Button("fbtnCardQuery")->click();
    TPageReprint& loaded = desk.a2();
    QCOMPARE(loaded.edtRep1SN->text(), QString("CZ2001000009"));
    QCOMPARE(loaded.edtRep1CardNo->text(), QString("gone"));
    QCOMPARE(loaded.edtRep1Amt->text(), QString("12.50"));
    QCOMPARE(loaded.edtRep2SN->text(), QString("KF2001000002"));
    QCOMPARE(loaded.ReprintTopUp()->name, QString("无"));
    QCOMPARE(loaded.ReprintDeduction()->name, QString("李四"));

    loaded.SpeedButton4->click();
    QCOMPARE(messages.texts(), QStringList{"重新打印成功!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
    QString receipt = desk.receipts.text(1);
    // The old balance is worked back from the stored one: 112.50 − 12.50 = 100.00.
    for (const char* expected : {"充值小票(重打)", "CZ2001000009", "2026-12-13 09:15:00",
                                 "gone(无)", "充值金额：12.50", "112.50", "100.00", "总店"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + QString(" in:\n") + receipt));
    }

    // A deduction of 30.00 leaving 70.00 was made from 100.00.
    desk.store.exec("DELETE FROM RechargeRecords WHERE Rsn = 'KF2001000002'");
    desk.main.Button("fbtnCardQuery")->click();
    TPageReprint& deduction = desk.a2();
    QCOMPARE(deduction.edtRep2Amt->text(), QString("30.00"));
    deduction.SpeedButton5->click();
    receipt = desk.receipts.text(2);
    for (const char* expected : {"扣费小票(重打)", "KF2001000003", "3054211(张三)",
                                 "扣费金额：30.00", "70.00", "100.00"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + QString(" in:\n") + receipt));
    }
}

// A stored balance that is no number reaches the operator as an error; nothing is printed and
// no success is claimed.
void TestTopUpPages::reprintOfABadRowShowsTheError() {
    Desk desk("sqlite");
    // Only the top-up rows get a non-numeric balance; the deduction row is given 70.00, so its
    // reprint can fail only on the template.
    desk.store.exec("UPDATE RechargeRecords SET Remark = 'abc' WHERE RType = 1");
    desk.store.exec("UPDATE RechargeRecords SET Remark = '70.00' WHERE RType = 2");
    TPageReprint& page = desk.a2();
    MessageRecorder messages;
    page.SpeedButton4->click();
    QCOMPARE(messages.texts(), QStringList{"余额“abc”不是数字。"});
    QCOMPARE(desk.receipts.count(), 0);
    // So does a receipt that cannot be printed (the template is gone).
    QFile::remove(QDir(desk.store.folder()).filePath("RechargePager.rmf"));
    messages.clear();
    page.SpeedButton5->click();
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY2(messages.last().text.startsWith("无法读取小票模板"), qPrintable(messages.lastText()));
}

void TestTopUpPages::dialogFromTheSalePage() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    // Yes answers the large-amount question, the only question the dialog asks before writing.
    messages.answer(MessageAnswer::Yes);
    int memberChecks = 0;
    ModalScript script;
    script.then([&](TModalForm& form) {
        QCOMPARE(form.windowTitle(), QString("会员充值"));
        QCOMPARE(Control<QLineEdit>(form, "edtNo")->text(), QString("3054211"));
        QCOMPARE(Control<QLineEdit>(form, "edtName")->text(), QString("张三"));
        QCOMPARE(Control<QLineEdit>(form, "edtYu")->text(), QString("70.00"));
        QCOMPARE(Control<QLineEdit>(form, "edtXianYu")->text(), QString("70.00"));
        // No manager password in the dialog, whatever the amount.
        Type(form, "edtChongzhi", " 10000.12 ");
        Click(form, "Button1");
        QCOMPARE(Control<QLineEdit>(form, "edtChongzhi")->text(), QString("10000.1"));
        QCOMPARE(Control<QLineEdit>(form, "edtXianYu")->text(), QString("10070.10"));
        // After success the confirm button is disabled, the dialog closes itself and ResultText is
        // set to OK.
        QVERIFY(!Control<QPushButton>(form, "Button1")->isEnabled());
        QVERIFY(!form.isOpen());
        QCOMPARE(form.ResultText, QString("OK"));
    });
    // The arguments are the main window, the card, a flag, the member name and the shown balance,
    // plus a callback that the dialog runs once after a successful top-up.
    TfrmMemberChognzhi::OpenForSale(desk.main, "3054211", false, "张三", "70.00",
                                    [&] { ++memberChecks; });
    QCOMPARE(script.opened(), QStringList{"frmMemberChognzhi"});
    // No script steps may be left, which proves the dialog opened and ran through them.
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(memberChecks, 1);
    QCOMPARE(messages.texts(),
             (QStringList{"风险提醒,本次充值金额是10000.1元,充值金额是有点大,充值金额是正确的吗？",
                          "充值成功!"}));
    // The dialog writes the same row, log lines and receipt as the top-up page does.
    QCOMPARE(desk.rows("RType = 1 AND Rvalue = 10000.1 AND Remark = '10070.10'"), 1);
    QCOMPARE(desk.log(), (QStringList{"开始充值操作, 金额：10000.1卡号：3054211",
                                      "成功充值操作, 金额：10000.1卡号：3054211",
                                      "核对正确,成功充值操作, 金额：10000.1卡号：3054211"}));
    const QString receipt = desk.receipts.text(1);
    for (const char* expected :
         {"充值小票", "CZ1001000001", "3054211(张三)", "充值金额：10000.10", "70.00", "10070.10"}) {
        QVERIFY2(contains(receipt, expected), qPrintable(expected + QString(" in:\n") + receipt));
    }
}

void TestTopUpPages::dialogRefusalsAndCancel() {
    Desk desk("sqlite");
    MessageRecorder messages;
    ModalScript script;
    int memberChecks = 0;
    const auto check = [&] { ++memberChecks; };
    // Card "00" and a set flag are both refused before any dialog opens, each with a plain
    // message.
    TfrmMemberChognzhi::OpenForSale(desk.main, "00", false, "", "0.00", check);
    TfrmMemberChognzhi::OpenForSale(desk.main, "3054211", true, "", "0.00", check);
    QCOMPARE(messages.texts(), (QStringList{"零售客户无需充值.", "先输入“会员卡号”"}));
    QVERIFY(messages.last().plainMessage);
    QCOMPARE(script.opened(), QStringList());

    messages.clear();
    script.then([&](TModalForm& form) {
        Type(form, "edtChongzhi", "abc");
        Click(form, "Button1");
        Type(form, "edtChongzhi", "50000");
        // The recorder has not been told to answer Yes yet, so the question for 50000 is answered
        // No, as the comment says.
        Click(form, "Button1"); // the question, answered No
        Type(form, "edtChongzhi", "49930.1");
        messages.answer(MessageAnswer::Yes);
        // 70.00 + 49930.1 = 50000.1, so the limit refuses it after the question was answered Yes.
        Click(form, "Button1"); // over 50000 with the balance
        QVERIFY(form.isOpen());
        // Button2 closes the dialog without a top-up; the callback never ran, no row was added and
        // nothing was logged.
        Click(form, "Button2");
        QVERIFY(!form.isOpen());
    });
    TfrmMemberChognzhi::OpenForSale(desk.main, "3054211", false, "张三", "70.00", check);
    QCOMPARE(messages.texts(),
             (QStringList{"\"充值金额\"请输入数字!",
                          "风险提醒,本次充值金额是50000.0元,充值金额是有点大,充值金额是正确的吗？",
                          "风险提醒,本次充值金额是49930.1元,充值金额是有点大,充值金额是正确的吗？",
                          "风险提醒,余额+充值金额合计不能超50000元!本系统拒绝为你充值."}));
    QCOMPARE(memberChecks, 0);
    QCOMPARE(desk.rows(), 1);
    QCOMPARE(desk.log(), QStringList());
}

void TestTopUpPages::dialogFailureKeepsItOpen() {
    Desk desk("sqlite");
    desk.injectFailure();
    MessageRecorder messages;
    ModalScript script;
    int memberChecks = 0;
    script.then([&](TModalForm& form) {
        Type(form, "edtChongzhi", "8");
        Click(form, "Button1");
        QVERIFY(form.isOpen());
        // A failed top-up keeps the dialog open with no ResultText.
        QVERIFY(form.ResultText.isEmpty());
        // A second press cannot try the same money again.
        QVERIFY(!Control<QPushButton>(form, "Button1")->isEnabled());
        Click(form, "Button1");
    });
    TfrmMemberChognzhi::OpenForSale(desk.main, "3054211", false, "张三", "70.00",
                                    [&] { ++memberChecks; });
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY(messages.lastText().startsWith("充值失败!"));
    QCOMPARE(memberChecks, 0);
    QCOMPARE(desk.rows(), 1);
    QCOMPARE(desk.receipts.count(), 0);
    QCOMPARE(desk.log(), (QStringList{"开始充值操作, 金额：8.0卡号：3054211",
                                      "充值操作失败, 金额：8.0卡号：3054211"}));
}

// Another workstation tops the card up after the sale page showed its balance: the dialog's
// limit, row and receipt take the balance as it stands, not the one shown.
void TestTopUpPages::dialogTakesTheBalanceAsItStands() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    // The sale page still passes 70.00, but the dialog reads 100.00, so 10 more gives 110.00 and
    // the receipt shows 100.00 as the old balance.
    desk.store.store().addTopUp("3054211", "30"); // 100.00 now; the sale page shows 70.00
    {
        ModalScript script;
        script.then([&](TModalForm& form) {
            Type(form, "edtChongzhi", "10");
            Click(form, "Button1");
            QCOMPARE(Control<QLineEdit>(form, "edtXianYu")->text(), QString("110.00"));
            QVERIFY(!form.isOpen());
        });
        TfrmMemberChognzhi::OpenForSale(desk.main, "3054211", false, "张三", "70.00", [] {});
        QCOMPARE(script.stepsLeft(), 0);
    }
    QCOMPARE(messages.texts(), QStringList{"充值成功!"});
    QCOMPARE(desk.rows("RType = 1 AND Rvalue = 10 AND Remark = '110.00'"), 1);
    const QString receipt = desk.receipts.text(1);
    QVERIFY2(contains(receipt, "100.00") && !contains(receipt, "70.00"), qPrintable(receipt));

    messages.clear();
    // The balance is now 110.00 + 49880 = 49990.00, so 20 more would be 50010 and is refused
    // although the shown 110.00 would allow it.
    desk.store.store().addTopUp("3054211", "49880"); // 49990.00 now; still shown as 110.00
    {
        ModalScript script;
        script.then([&](TModalForm& form) {
            Type(form, "edtChongzhi", "20");
            Click(form, "Button1");
            QVERIFY(form.isOpen());
            QVERIFY(!Control<QPushButton>(form, "Button1")->isEnabled());
            // The refused dialog stays open with confirm disabled, so the script closes it itself.
            form.close();
        });
        TfrmMemberChognzhi::OpenForSale(desk.main, "3054211", false, "张三", "110.00", [] {});
    }
    QCOMPARE(messages.texts(),
             QStringList{"风险提醒,余额+充值金额合计不能超50000元!本系统拒绝为你充值."});
    QCOMPARE(desk.rows("RType = 1 AND Rvalue = 20"), 0);
}

// The sale receipt's line band runs over the open ticket (the data module's aqySale) as the
// sale page will hand it over, with the computed amount of each line.
void TestTopUpPages::saleReceiptTakesTheTicketLines() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // The ticket is the data module's aqySale, opened and filled by hand as the sale page would
    // leave it.
    StoreQuery& ticket = *desk.main.dmm->aqySale;
    ticket.open();
    const QList<QStringList> lines = {{"洗发", "2", "10"}, {"剪发", "1", "15.5"}};
    for (const QStringList& l : lines) {
        const int row = ticket.appendRow();
        ticket.setValue(row, "Mid", "guid");
        ticket.setValue(row, "Goodsname", l[0]);
        // The result of Money::parse is dereferenced without a check, so each quantity and price
        // literal must parse.
        ticket.setValue(row, "Qty", QVariant::fromValue(*Money::parse(l[1])));
        ticket.setValue(row, "Price", QVariant::fromValue(*Money::parse(l[2])));
    }
    ReceiptJob job;
    job.templateFile = QStringLiteral("SalePager.rmf");
    job.texts = {{"meoSn", "KF1001000001"}, {"meoJinE", "35.50"}};
    job.bands = {{"phMember", false}, {"mht", true}, {"mdd", true}};
    // The lines are built from the ticket model, so each printed line takes its amount from
    // quantity times price: 2 × 10 = 20.00 and 1 × 15.5 = 15.50.
    job.lines = ReceiptLines::fromModel(ticket);
    QVERIFY(PrintMainReceipt(desk.main, job));
    const QString text = desk.receipts.text(1);
    // The patterns require name, quantity, price and amount in that order, with two decimals and
    // any whitespace between them.
    QVERIFY2(text.contains(QRegularExpression("洗发\\s+2\\.00\\s+10\\.00\\s+20\\.00")),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("剪发\\s+1\\.00\\s+15\\.50\\s+15\\.50")),
             qPrintable(text));
    QVERIFY(!text.contains("原积分"));
}

// QTEST_MAIN creates the application and runs the slots in the order they are declared.
QTEST_MAIN(TestTopUpPages)
#include "test_top_up_pages.moc"
