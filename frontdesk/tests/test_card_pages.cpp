// Pages a6 (card change), a24 (loss, return, restore) and a25 (member password reset), driven
// through their named controls on a signed-in main window; messages go to the agent's queue.
#include "CardLock.h"
#include "Clock.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "PasswordHash.h"
#include "SimulatedCardReader.h"
#include "StoreFixture.h"
#include "TPageCardChange.h"
#include "TPageCardLoss.h"
#include "TPageMemberPassword.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmSaleMemberPwd.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {

// The two clocks differ by 55 seconds so the tests can tell which one each output used: notices
// and the log's remark text carry the server's 10:30:05, and the log's date column carries the
// workstation's 10:31:00.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 5));
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));

// Signed in as 1001 at shop 1001 "总店"; sending on, through the queue; both switches on.
struct Desk {
    // Members are built in declaration order; store must come before main because main's
    // initializer reads store.folder().
    MessageRecorder messages;
    StoreFixture store;
    TfrmMain main;
    // A borrowed pointer. main owns the reader after SetCardReader, and tests queue reads through
    // this pointer.
    SimulatedCardReader* reader = nullptr;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            // If the store cannot be opened, qFatal ends the whole test run instead of a single
            // test.
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.SmsEnabled = true;
        // Rights are applied only after the user, shop and sending flag are set.
        main.ApplyRights();
        // The data module answers every request for the server time with the fixed serverTime.
        main.dmm->setServerClock([] { return serverTime; });
        auto simulated = std::make_unique<SimulatedCardReader>();
        // The raw pointer is taken before the move hands ownership to main.
        reader = simulated.get();
        main.SetCardReader(std::move(simulated));
        // Both notice switches are on. "ZZ" is empty, so the password notice ends with no suffix.
        sms("Sendsms", "2");
        sms("IsGua", "1");
        sms("Gua", "【总店】");
        sms("IsZZ", "1");
        sms("ZZ", "");
        DataModuleFixture& f = store.store();
        // Card 3054211 has 100 topped up and 30 deducted, a balance of 70.00, and 8 points. 4001
        // and 4002 share the name 李四 for searches that find several cards.
        f.addCard("3054211", "张三", "13800138000");
        f.exec("UPDATE CardInfo SET ShenfenZheng = 'ID1' WHERE CardNo = '3054211'");
        f.addTopUp("3054211", "100");
        f.addDeduction("3054211", "30");
        f.addPoints(1, "3054211", "8");
        f.addCard("4001", "李四", "13911112222");
        f.addCard("4002", "李四", "13911113333");
    }

    void sms(const QString& key, const QString& value) {
        store.ini().WriteOptionIni("Option.ini", "SMS", key, value);
    }
    // Clicking the main window's button opens the page, which is then looked up by its object name
    // and cast to the page type.
    template <class P> P& page(const char* button, const char* name) {
        main.Button(QLatin1String(button))->click();
        return *qobject_cast<P*>(main.Page(QLatin1String(name)));
    }
    TPageCardChange& a6() { return page<TPageCardChange>("fbtnChangCard", "a6"); }
    TPageCardLoss& a24() { return page<TPageCardLoss>("fbtnGuashi", "a24"); }
    TPageMemberPassword& a25() { return page<TPageMemberPassword>("fbtnMemberPass", "a25"); }

    // Operation-log lines, each checked for the workstation's clock and the operator.
    QStringList log() {
        QStringList lines;
        // Reads through the checker connection, so only rows the pages have actually written are
        // seen.
        QSqlQuery q = ExecStatement(store.checker(),
                                    "SELECT logDate, UserNo, Remark FROM Applog ORDER BY Auid");
        while (q.next()) {
            // A row with a wrong stamp adds an extra "stamped wrongly" line. The list then no
            // longer equals the expected remarks, and the bad stamp shows up in the failure.
            if (StoreText(q.value(0)) != Clock::Text(workstationTime) ||
                q.value(1).toInt() != 1001) {
                lines << "stamped wrongly: " + StoreText(q.value(0));
            }
            lines << q.value(2).toString();
        }
        q.finish();
        return lines;
    }
    // Queued messages as "phone: text".
    QStringList sent() {
        QStringList rows;
        // Ordered by Auid, so rows come back in the order they were queued.
        QSqlQuery q =
            ExecStatement(store.checker(), "SELECT SmsTel, SmsText FROM SmsTable ORDER BY Auid");
        while (q.next()) {
            rows << q.value(0).toString() + ": " + q.value(1).toString();
        }
        q.finish();
        return rows;
    }
    QString state(const QString& cardNo) {
        return ExecScalar(store.checker(), "SELECT CardState FROM CardInfo WHERE CardNo = :c",
                          {{"c", cardNo}})
            .toString();
    }
    // Makes every insert into SmsTable fail with "queue refused". On PostgreSQL this takes a
    // trigger function first.
    void refuseQueueRows() {
        if (store.store().isPostgres()) {
            store.exec("CREATE FUNCTION refused() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN RAISE EXCEPTION 'queue refused'; END $$");
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable FOR EACH ROW "
                       "EXECUTE FUNCTION refused()");
        } else {
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable "
                       "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
        }
    }
};

// findText returns -1 for an item the combo lacks, and setCurrentIndex(-1) leaves no filter
// selected; passing an empty item is used this way for the no-filter case.
void search(QComboBox* filter, QLineEdit* box, QPushButton* button, const QString& item,
            const QString& text) {
    filter->setCurrentIndex(filter->findText(item));
    box->setText(text);
    button->click();
}

// The expected notice always carries the server time, the same fixed instant the Desk's data
// module reports.
QString notice(const QString& name, const QString& cardNo, const QString& word,
               const QString& suffix) {
    return name + "你好!你的会员卡号:" + cardNo + "，于日期2026-12-14 10:30:05 进行了\"" + word +
           "\"操作" + suffix;
}

} // namespace

class TestCardPages : public QObject {
    Q_OBJECT

private slots:
    // Every test starts with the workstation clock fixed and ends with it released, so no fixed
    // time carries over to the next test.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    void cardChange_data() { AddBackendRows(); }
    void cardChange();
    void cardChangeSearch_data() { AddBackendRows(); }
    void cardChangeSearch();
    void cardChangeRefusals_data() { AddBackendRows(); }
    void cardChangeRefusals();
    void lossReturnRestore_data() { AddBackendRows(); }
    void lossReturnRestore();
    void lossPageSearch_data() { AddBackendRows(); }
    void lossPageSearch();
    void cardGoneMeanwhile_data() { AddBackendRows(); }
    void cardGoneMeanwhile();
    void failedMessageKeepsTheSuccess_data() { AddBackendRows(); }
    void failedMessageKeepsTheSuccess();
    void passwordReset_data() { AddBackendRows(); }
    void passwordReset();
};

// A member's card replaced as an operator does it: search, the reader's number, check, change.
void TestCardPages::cardChange() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageCardChange& a6 = desk.a6();
    // No filter is preselected, and the check button stays off until a member is found.
    QCOMPARE(a6.cboChangFilter->currentIndex(), -1);
    QVERIFY(!a6.SpeedButton22->isEnabled());
    search(a6.cboChangFilter, a6.edtChangCardName, a6.SpeedButton23, "电话", "13800138000");
    QCOMPARE(a6.edtchangOldNo->text(), QString("3054211"));
    QCOMPARE(a6.lblChangName->text(), QString("姓名: 张三"));
    QCOMPARE(a6.lblChangTel->text(), QString("电话: 13800138000"));
    // 100 − 30 gives 70.00. It is shown once with a label and once bare in lblChang111Yue, the
    // value the change button checks later.
    QCOMPARE(a6.lblChangYuE->text(), QString("余额：70.00"));
    QCOMPARE(a6.lblChang111Yue->text(), QString("70.00"));
    // Once a member is found, check is on and search is off, so a different member cannot be
    // swapped in halfway through.
    QVERIFY(a6.SpeedButton22->isEnabled());
    QVERIFY(!a6.SpeedButton23->isEnabled());

    // The reader answers one read with the bytes 9, 8, 7, 6, which the page shows as "9876".
    desk.reader->queue(CardReader::ReadOk, {9, 8, 7, 6});
    desk.main.actReadIcCard->trigger();
    QCOMPARE(a6.edtChangeNewNo->text(), QString("9876"));
    // A passing check turns on the change button and locks the new number field.
    a6.SpeedButton22->click();
    QVERIFY(a6.SpeedButton10->isEnabled());
    QVERIFY(!a6.edtChangeNewNo->isEnabled());
    // The number is checked: a second read never replaces it.
    desk.reader->queue(CardReader::ReadOk, {1, 1, 1, 1});
    desk.main.actReadIcCard->trigger();
    QCOMPARE(desk.messages.texts(), QStringList{"不能再次读卡."});
    QCOMPARE(a6.edtChangeNewNo->text(), QString("9876"));
    desk.messages.clear();

    // One success box, one log line with the server time in its text, and one notice to the
    // member's phone that names the old number.
    a6.SpeedButton10->click();
    QCOMPARE(desk.messages.texts(), QStringList{"已经成功换卡!"});
    QCOMPARE(desk.messages.last().caption, QString("提示"));
    QCOMPARE(desk.messages.last().icon, MessageIcon::Information);
    QCOMPARE(desk.log(), QStringList{"补换卡操作，日期：2026-12-14 10:30:05补换卡,原卡：3054211 "
                                     "换卡：9876 ,商店：总店"});
    QCOMPARE(desk.sent(),
             QStringList{"13800138000: " + notice("张三", "3054211", "补换新卡", "【总店】")});
    // The balance moved with the card, and the old number has none left.
    QCOMPARE(desk.main.dmm->Balance("9876")->toString(), QString("70.00"));
    QVERIFY(!desk.main.dmm->Balance("3054211"));
    // All three buttons are off after success, so the same change cannot run twice.
    for (QPushButton* b : {a6.SpeedButton10, a6.SpeedButton22, a6.SpeedButton23}) {
        QVERIFY(!b->isEnabled());
    }

    // The old number is refused as a new one; "重输" starts again and keeps the search.
    a6.SpeedButton6Click();
    // Starting over keeps the search text but resets the bare balance to "0".
    QCOMPARE(a6.edtChangCardName->text(), QString("13800138000"));
    QCOMPARE(a6.lblChang111Yue->text(), QString("0"));
    // A search by name now finds the member under 9876.
    search(a6.cboChangFilter, a6.edtChangCardName, a6.SpeedButton23, "姓名", "张三");
    QCOMPARE(a6.edtchangOldNo->text(), QString("9876"));
    desk.messages.clear();
    // Typing the old number as a new one is refused because that card is now retired.
    a6.edtChangeNewNo->setText("3054211");
    a6.SpeedButton22->click();
    QCOMPARE(desk.messages.texts(),
             QStringList{"卡号:3054211,此卡已经作废，可能是以前更换的旧卡，现在拒绝补换卡，"
                         "请找管理处进行核对!"});
}

void TestCardPages::cardChangeSearch() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // 4001 is retired, and "00" is a retail card with the phone "000".
    desk.store.store().exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('4001', 'N')");
    desk.store.store().addCard("00", "零售", "000");
    TPageCardChange& a6 = desk.a6();
    auto run = [&](const QString& item, const QString& text) {
        desk.messages.clear();
        search(a6.cboChangFilter, a6.edtChangCardName, a6.SpeedButton23, item, text);
        return desk.messages.texts();
    };
    // Blank search text shows nothing.
    QCOMPARE(run("电话", "  "), QStringList());
    QCOMPARE(run("", "13800138000"), QStringList{"请先选择查询条件(电话、姓名或身份证)!"});
    QCOMPARE(run("姓名", "李四"),
             QStringList{"有2个以上相匹配卡的信息,我们无法确定选那个,请重新输入不同的查询条件,"
                         "以确定查询出唯一记录."});
    // The several-match notice is shown as a plain message.
    QVERIFY(desk.messages.last().plainMessage);
    // The retail card is found without any message, but its check button stays off.
    QCOMPARE(run("电话", "000"), QStringList());
    QCOMPARE(a6.edtchangOldNo->text(), QString("00"));
    QVERIFY(!a6.SpeedButton22->isEnabled());
    // 4001's phone finds the retired card, so the page refuses it and clears the old number field.
    QCOMPARE(
        run("电话", "13911112222"),
        QStringList{"次卡已经作废，可能是以前更换的旧卡，现在拒绝补换卡，请找管理处进行核对!"});
    QCOMPARE(a6.edtchangOldNo->text(), QString());
    QVERIFY(!a6.SpeedButton22->isEnabled());
    QCOMPARE(run("身份证", "ID1"), QStringList());
    QCOMPARE(a6.edtchangOldNo->text(), QString("3054211"));
    // After starting over, an unknown identity number shows an error and clears the labels down to
    // their prefixes.
    a6.SpeedButton6Click();
    QCOMPARE(run("身份证", "ID2"), QStringList{"不存在该用户!"});
    QCOMPARE(desk.messages.last().caption, QString("错误"));
    QCOMPARE(a6.lblChangName->text(), QString("姓名: "));
    QCOMPARE(a6.lblChangYuE->text(), QString("余额："));
}

void TestCardPages::cardChangeRefusals() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // T9 has a money row and no card, the journal-only case.
    desk.store.store().addTopUp("T9", "5");
    TPageCardChange& a6 = desk.a6();
    search(a6.cboChangFilter, a6.edtChangCardName, a6.SpeedButton23, "电话", "13800138000");
    auto check = [&](const QString& typed) {
        desk.messages.clear();
        a6.edtChangeNewNo->setText(typed);
        a6.SpeedButton22->click();
        return desk.messages.texts();
    };
    // Each kind of refusal has its own text: T9's differs from that of cards in CardInfo. The
    // change button stays off after every refusal.
    QCOMPARE(check(" "), QStringList{"新卡号不能为空!"});
    QCOMPARE(check("4001"), QStringList{"次卡已经在使用，请检查是否拿错卡!"});
    QCOMPARE(check("00"), QStringList{"次卡已经在使用，请检查是否拿错卡!"});
    QCOMPARE(check("T9"), QStringList{"此卡已经在使用，请检查有没有拿错别人的卡？"});
    QCOMPARE(desk.messages.last().caption, QString("警告"));
    QCOMPARE(desk.messages.last().icon, MessageIcon::Warning);
    QCOMPARE(check(QString(101, '1')), QStringList{"新卡号太长,不能超过100个字符!"});
    QVERIFY(!a6.SpeedButton10->isEnabled());
    // " 123 " passes with no message, and the field shows the trimmed number.
    QCOMPARE(check(" 123 "), QStringList());
    QCOMPARE(a6.edtChangeNewNo->text(), QString("123"));

    // The balance shown decides before anything is written; the store decides again.
    a6.lblChang111Yue->setText("-0.01");
    // A label value of -0.01 is refused before the store is touched.
    desk.messages.clear();
    a6.SpeedButton10->click();
    QCOMPARE(desk.messages.texts(), QStringList{"检查发现余额不正确!"});
    QVERIFY(desk.messages.last().plainMessage);
    a6.lblChang111Yue->setText("70.00");
    // The label is back at 70.00, but the store is now at 70 − 80 = −10, so the store's own check
    // refuses with the same text.
    desk.store.store().addDeduction("3054211", "80");
    desk.messages.clear();
    a6.SpeedButton10->click();
    QCOMPARE(desk.messages.texts(), QStringList{"检查发现余额不正确!"});
    QVERIFY(!a6.SpeedButton10->isEnabled());
    // Neither refusal wrote a log line, a notice, a BlackList row or a card row for 123.
    QCOMPARE(desk.log(), QStringList());
    QCOMPARE(desk.sent(), QStringList());
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM BlackList").toInt(), 0);
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM CardInfo WHERE CardNo = '123'").toInt(), 0);
}

void TestCardPages::lossReturnRestore() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageCardLoss& a24 = desk.a24();
    // Nothing before a member is found.
    a24.SpeedButton13Click();
    // Pressing the loss button before any member is found shows nothing.
    QCOMPARE(desk.messages.texts(), QStringList());
    a24.cboGuaShiFilter->setCurrentIndex(a24.cboGuaShiFilter->findText("电话"));
    // The Return key starts the search, and blanks around the phone are trimmed.
    a24.edtGuaShiInput->setText(" 13800138000 ");
    QTest::keyClick(a24.edtGuaShiInput, Qt::Key_Return);
    QCOMPARE(a24.edtgsNo->text(), QString("3054211"));
    QCOMPARE(a24.edtgsName->text(), QString("张三"));
    QCOMPARE(a24.edtgsState->text(), QString("正常"));
    QCOMPARE(a24.edtgsJifen->text(), QString("8.00"));
    QCOMPARE(a24.edtgsYu->text(), QString("70.00"));
    // After a find, the search button and the input are locked.
    QVERIFY(!a24.SpeedButton32->isEnabled());
    QVERIFY(!a24.edtGuaShiInput->isEnabled());

    // "No" changes nothing.
    desk.messages.answer(MessageAnswer::No);
    // On No, only the confirmation is shown and the state stays as it was.
    a24.SpeedButton13->click();
    QCOMPARE(desk.messages.texts(), QStringList{"你确定要对改会员“挂失操作”吗？"});
    QCOMPARE(desk.state("3054211"), QString("正常"));

    // Loss and restore each appear twice in a row, to show that repeating an action succeeds again
    // and logs again.
    const struct {
        QPushButton* button;
        const char* state;
        const char* success;
        const char* log;
    } steps[] = {
        {a24.SpeedButton13, "挂失", "挂失操作成功.", "成功操作挂失."},
        {a24.SpeedButton13, "挂失", "挂失操作成功.", "成功操作挂失."},
        {a24.SpeedButton26, "停用", "停用操作成功.", "成功操作停用会员卡."},
        {a24.SpeedButton27, "正常", "恢复正常操作成功.", "成功操作恢复正常会员卡."},
        {a24.SpeedButton27, "正常", "恢复正常操作成功.", "成功操作恢复正常会员卡."},
    };
    QStringList log;
    QStringList sent;
    for (const auto& s : steps) {
        desk.messages.clear();
        desk.messages.answer(MessageAnswer::Yes);
        s.button->click();
        // Two boxes each time: the confirmation captioned "确定", then the success.
        QCOMPARE(desk.messages.entries().size(), 2);
        QCOMPARE(desk.messages.entries().first().caption, QString("确定"));
        QCOMPARE(desk.messages.last().text, QString(s.success));
        QCOMPARE(desk.messages.last().caption, QString("提示"));
        QCOMPARE(desk.messages.last().icon, MessageIcon::Warning);
        QCOMPARE(desk.state("3054211"), QString(s.state));
        QCOMPARE(a24.edtgsState->text(), QString(s.state));
        log << s.log;
        // The action word in each notice is the clicked button's own text.
        sent << "13800138000: " + notice("张三", "3054211", s.button->text(), "【总店】");
        QCOMPARE(desk.log(), log);
        QCOMPARE(desk.sent(), sent);
    }
    // The switch "0": no message.
    desk.sms("IsGua", "0");
    // With IsGua at "0" the return still changes the state but queues nothing, so here this one
    // switch governs the return button as well as the loss button.
    desk.messages.answer(MessageAnswer::Yes);
    a24.SpeedButton26->click();
    QCOMPARE(desk.state("3054211"), QString("停用"));
    QCOMPARE(desk.sent(), sent);
    // Sending off since start-up: no message.
    desk.sms("IsGua", "1");
    // With sending off at the window, no notice goes out even though the switch is back at "1".
    desk.main.SmsEnabled = false;
    desk.messages.answer(MessageAnswer::Yes);
    a24.SpeedButton13->click();
    QCOMPARE(desk.sent(), sent);

    // SpeedButton28 clears the found member, turns search back on and turns loss off.
    a24.SpeedButton28->click();
    QCOMPARE(a24.edtgsNo->text(), QString());
    QVERIFY(a24.SpeedButton32->isEnabled());
    QVERIFY(!a24.SpeedButton13->isEnabled());
}

void TestCardPages::lossPageSearch() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Card 5001 gets level 99.
    desk.store.store().addCard("5001", "王五", "13700000000", 99); // no such level
    TPageCardLoss& a24 = desk.a24();
    search(a24.cboGuaShiFilter, a24.edtGuaShiInput, a24.SpeedButton32, "电话", "13700000000");
    // It is found by number with an empty name field and no message, and the search button stays
    // on.
    QCOMPARE(a24.edtgsNo->text(), QString("5001"));
    QCOMPARE(a24.edtgsName->text(), QString());
    QVERIFY(a24.SpeedButton32->isEnabled());
    QCOMPARE(desk.messages.texts(), QStringList());
    search(a24.cboGuaShiFilter, a24.edtGuaShiInput, a24.SpeedButton32, "姓名", "张三");
    // A normal find locks the search button, which is why the page is reset before the next
    // search.
    QVERIFY(!a24.SpeedButton32->isEnabled());
    a24.SpeedButton28->click();
    search(a24.cboGuaShiFilter, a24.edtGuaShiInput, a24.SpeedButton32, "姓名", "李四");
    // The two 李四 cards give one plain message, and no action is enabled.
    QCOMPARE(desk.messages.texts().size(), 1);
    QVERIFY(desk.messages.last().plainMessage);
    QVERIFY(!a24.SpeedButton13->isEnabled());
    search(a24.cboGuaShiFilter, a24.edtGuaShiInput, a24.SpeedButton32, "姓名", "赵六");
    // An unknown name clears the number field.
    QCOMPARE(desk.messages.lastText(), QString("不存在该用户!"));
    QCOMPARE(a24.edtgsNo->text(), QString());
}

// The card was changed on another workstation after this one found it: no success.
void TestCardPages::cardGoneMeanwhile() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Renumbers the card directly in the store, as a change on another workstation would, after
    // the page has already found it.
    auto renumber = [&](const QString& from, const QString& to) {
        desk.store.store().exec("UPDATE CardInfo SET CardNo = :t WHERE CardNo = :f",
                                {{"t", to}, {"f", from}});
    };
    TPageCardLoss& a24 = desk.a24();
    search(a24.cboGuaShiFilter, a24.edtGuaShiInput, a24.SpeedButton32, "电话", "13800138000");
    renumber("3054211", "X1");
    desk.messages.answer(MessageAnswer::Yes);
    // The loss finds no card under the number shown: failure text, the page keeps "正常", and the
    // renumbered card is left alone.
    a24.SpeedButton13->click();
    QCOMPARE(desk.messages.lastText(),
             QString("操作失败:没有找到该卡号,可能已在别的电脑上换卡或删除,请重新查询."));
    QCOMPARE(a24.edtgsState->text(), QString("正常"));
    QCOMPARE(desk.state("X1"), QString("正常"));
    // The number is restored so the password page can find the card.
    renumber("X1", "3054211");

    TPageMemberPassword& a25 = desk.a25();
    a25.edtczNo->setText("3054211");
    a25.edtczTel->setText("13800138000");
    a25.Button7->click();
    a25.edtczNewpwd1->setText("1");
    a25.edtczNewpwd2->setText("1");
    // The card is renumbered again, between the find and the reset.
    renumber("3054211", "X1");
    desk.messages.clear();
    a25.SpeedButton29->click();
    QCOMPARE(desk.messages.texts(),
             QStringList{"密码重置失败:没有找到该卡号,可能已在别的电脑上换卡或删除,请重新核对."});
    // X1's IsPwd stays 0, and neither failed action left a log line or a notice.
    QCOMPARE(desk.store.scalar("SELECT IsPwd FROM CardInfo WHERE CardNo = 'X1'").toInt(), 0);
    QCOMPARE(desk.log(), QStringList());
    QCOMPARE(desk.sent(), QStringList());
}

// A message that cannot be sent leaves the action and its success box.
void TestCardPages::failedMessageKeepsTheSuccess() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // From here on, every insert of a notice fails.
    desk.refuseQueueRows();
    TPageCardLoss& a24 = desk.a24();
    search(a24.cboGuaShiFilter, a24.edtGuaShiInput, a24.SpeedButton32, "电话", "13800138000");
    desk.messages.answer(MessageAnswer::Yes);
    a24.SpeedButton13->click();
    // The loss still reports success, and its state is written.
    QCOMPARE(desk.messages.lastText(), QString("挂失操作成功."));
    QCOMPARE(desk.state("3054211"), QString("挂失"));

    TPageCardChange& a6 = desk.a6();
    search(a6.cboChangFilter, a6.edtChangCardName, a6.SpeedButton23, "电话", "13800138000");
    a6.edtChangeNewNo->setText("N1");
    a6.SpeedButton22->click();
    a6.SpeedButton10->click();
    // The change also succeeds.
    QCOMPARE(desk.messages.lastText(), QString("已经成功换卡!"));
    // A lost card stays lost under its new number.
    QCOMPARE(desk.state("N1"), QString("挂失"));
    // Both actions wrote their log line even though their notices were refused.
    QCOMPARE(desk.log().size(), 2);
}

void TestCardPages::passwordReset() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageMemberPassword& a25 = desk.a25();
    // Reset stays off until a member is found, and the new password is typed masked.
    QVERIFY(!a25.SpeedButton29->isEnabled());
    QCOMPARE(a25.edtczNewpwd1->echoMode(), QLineEdit::Password);
    a25.edtczNo->setText("3054211");
    a25.edtczTel->setText("13911112222");
    a25.Button7->click();
    // The card and the phone must belong to the same member.
    QCOMPARE(desk.messages.texts(),
             QStringList{"错误,会员卡和该会员的电话不匹配!请核对是否是他本人的卡."});
    // Blanks around the phone are trimmed.
    a25.edtczTel->setText(" 13800138000 ");
    a25.Button7->click();
    QCOMPARE(a25.edtczName->text(), QString("张三"));
    QCOMPARE(a25.edtczShenfenzheng->text(), QString("ID1"));
    QVERIFY(a25.SpeedButton29->isEnabled());
    // After a find, the card field is locked and reset is on.
    QVERIFY(!a25.edtczNo->isEnabled());

    auto set = [&](const QString& first, const QString& second) {
        desk.messages.clear();
        a25.edtczNewpwd1->setText(first);
        a25.edtczNewpwd2->setText(second);
        a25.SpeedButton29->click();
        return desk.messages.texts();
    };
    QCOMPARE(set("", ""), QStringList{"密码不可以为空."});
    QCOMPARE(set("8866", "8867"), QStringList{"两次输入的密码不一致,请检查."});
    // Refused entries leave IsPwd at 0.
    QCOMPARE(desk.store.scalar("SELECT IsPwd FROM CardInfo WHERE CardNo = '3054211'").toInt(), 0);
    // Success is captioned "成功" and turns the reset button off.
    QCOMPARE(set("8866", "8866"), QStringList{"密码重新设置成功，并启用了用户消费时需要输入密码."});
    QCOMPARE(desk.messages.last().caption, QString("成功"));
    QVERIFY(!a25.SpeedButton29->isEnabled());
    const QString stored =
        desk.store.scalar("SELECT Pwd FROM CardInfo WHERE CardNo = '3054211'").toString();
    // The hash verifies, IsPwd is 1 and Pwd2 is null. The notice has an empty suffix because "ZZ"
    // is empty.
    QVERIFY(PasswordHash::Verify(stored, "8866"));
    QCOMPARE(desk.store.scalar("SELECT IsPwd FROM CardInfo WHERE CardNo = '3054211'").toInt(), 1);
    QVERIFY(desk.store.scalar("SELECT Pwd2 FROM CardInfo WHERE CardNo = '3054211'").isNull());
    QCOMPARE(desk.log(), QStringList{"成功重置了会员密码."});
    QCOMPARE(desk.sent(), QStringList{"13800138000: " + notice("张三", "3054211", "密码重置", "")});
    // Neither the log nor the notice may contain the password.
    for (const QString& line : desk.log() + desk.sent()) {
        QVERIFY(!line.contains("8866"));
    }
    // The sale asks for it: its password window takes the new one, not another.
    for (const char* typed : {"8867", "8866"}) {
        // The card is read the way a sale locks it, and the transaction is committed before the
        // modal window opens.
        StoreTransaction unit(desk.main.dmm->cnn);
        const std::optional<LockedCard> card = desk.main.dmm->LockCard("3054211");
        unit.commit();
        QVERIFY(card->IsPwd);
        TfrmSaleMemberPwd window;
        // The window checks what is typed against the stored hash.
        window.ExpectedPassword = card->Pwd;
        ModalScript script;
        // The script types and clicks OK. If the window is still open, the password was refused,
        // and Cancel closes it.
        script.then([&](TModalForm& form) {
            Type(form, "edtPw", typed);
            Click(form, "btnOk");
            if (form.isOpen()) {
                Click(form, "btnCancel");
            }
        });
        window.RunModal();
        // "8867" ends in Cancel and "8866" in OK.
        QCOMPARE(window.ResultText, QString(QByteArray(typed) == "8866" ? "OK" : "Cancel"));
    }
    // "重新输入" keeps the card and phone.
    a25.SpeedButton30->click();
    // Starting over keeps the card and phone, clears the name and turns the find button back on.
    QCOMPARE(a25.edtczNo->text(), QString("3054211"));
    QCOMPARE(a25.edtczName->text(), QString());
    QVERIFY(a25.Button7->isEnabled());
}

QTEST_MAIN(TestCardPages)
#include "test_card_pages.moc"
