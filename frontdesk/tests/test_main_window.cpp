/*
 * Tests the main window: which buttons each operator's rights text enables, that every feature and
 * guide button opens its page and shows its caption, what switching pages empties and closes, the
 * home button, and the operator rights page saving on SQLite and PostgreSQL. Tests that only click
 * through pages share one signed-in SQLite window made once for the run. The others build their
 * own window, so the state they change stays local. init pins Clock to one instant before each
 * test, the instant rightsPanel then expects on its log row.
 */
#include "Clock.h"
#include "DataGrid.h"
#include "FeatureTable.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "StoreFixture.h"
#include "TPageOperators.h"
#include "Tdmm.h"
#include "TdmmOt.h"
#include "TestPostgres.h"
#include "TfrmConnectToDabase.h"
#include "TfrmMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <brovo/Brovo_OCX.h>

namespace {

// The main window after a sign-in, on a fresh store.
struct SignedIn {
    // The store is declared before main, whose constructor takes store.folder().
    StoreFixture store;
    TfrmMain main;

    // Rights are applied last, after the user number and rights text they read; user 1001 is the
    // default, and an empty text is one the rights test shows 1001 to get everything with.
    explicit SignedIn(const QString& backend, int userNo = 1001, const QString& rights = QString())
        : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = userNo;
        main.CurPowerStr = rights;
        main.ApplyRights();
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Only everyButtonOpensItsPage uses this window. Each of its rows clicks on it after the last,
    // so no row may depend on the page it starts from.
    void initTestCase() { m_shared = std::make_unique<SignedIn>("sqlite"); }
    void cleanupTestCase() { m_shared.reset(); }
    // Pinned before each test and passed a null QDateTime after it; rightsPanel expects its log
    // row at exactly this time.
    void init() { Clock::Fix(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0))); }
    void cleanup() { Clock::Fix({}); }

    void rightsEnableTheFeatures_data();
    void rightsEnableTheFeatures();
    void everyButtonOpensItsPage_data();
    void everyButtonOpensItsPage();
    void pageSwitchEmptiesPlainEditsAndClosesQueries();
    void holdsAHiddenTerminalControl();
    void homeButtonTurnsBackToTheFirstSheet();
    void rightsPanel_data() { AddBackendRows(); }
    void rightsPanel();

private:
    std::unique_ptr<SignedIn> m_shared; // one signed-in window for the tests that only navigate
};

// granted lists the 0-based right items expected enabled, or says all. User 1001 gets all whatever
// the text. For others, only an item that is exactly 1 grants: in "1 ,2,1,,true,1" only items 2
// and 5 do. Items after index 28 are ignored.
void TestMainWindow::rightsEnableTheFeatures_data() {
    QTest::addColumn<int>("userNo");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("granted"); // items that must come out granted, comma-separated
    QTest::newRow("1001 with an empty text") << 1001 << ""
                                             << "all";
    QTest::newRow("1001 with no rights stored") << 1001 << QString("0").repeated(29) << "all";
    QTest::newRow("three items") << 2002 << "1,1,1"
                                 << "0,1,2";
    QTest::newRow("only exactly 1 grants") << 2002 << "1 ,2,1,,true,1"
                                           << "2,5";
    QTest::newRow("sale without top-up") << 2002 << "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1"
                                         << "16";
    // 28 zeros cover items 0 to 27, so the first 1 is item 28 and the two after it fall outside
    // the 29 items.
    QTest::newRow("items past the 29th are ignored") << 2002 << QString("0,").repeated(28) + "1,1,1"
                                                     << "28";
    QTest::newRow("empty text") << 2002 << ""
                                << "";
}

void TestMainWindow::rightsEnableTheFeatures() {
    QFETCH(int, userNo);
    QFETCH(QString, rights);
    QFETCH(QString, granted);
    QSet<int> items;
    // Turns granted into the set of item indexes from 0 to 28 that the window is expected to
    // enable.
    for (int i = 0; i < 29; ++i) {
        if (granted == "all" || granted.split(',').contains(QString::number(i))) {
            items << i;
        }
    }
    QTemporaryDir folder;
    // A window on an empty folder with no store opened; applying rights works here from the user
    // number and the text alone.
    TfrmMain main(folder.path());
    main.CurUserNo = userNo;
    main.CurPowerStr = rights;
    main.ApplyRights();
    for (const Feature& f : Features) {
        // A feature with a negative right is always enabled; otherwise its button follows its
        // item.
        const bool expected = f.right < 0 || items.contains(f.right);
        QVERIFY2(main.Button(f.button)->isEnabled() == expected, f.button);
    }
    // The option button follows item 15, each guide button follows the item of the feature it
    // points to, and fbtnModifyPw stays enabled for everyone.
    QCOMPARE(main.sbtnOption->isEnabled(), items.contains(15));
    for (const GuideButton& g : GuideButtons) {
        QCOMPARE(main.Button(g.button)->isEnabled(), items.contains(FindFeature(g.feature)->right));
    }
    QCOMPARE(main.Button("fbtnModifyPw")->isEnabled(), true);
    QCOMPARE(main.lblUserNo->text(), QString("登录用户:%1").arg(userNo));
}

// One row per feature and per guide button. A guide button expects the page of its feature, so
// both must land on the same page.
void TestMainWindow::everyButtonOpensItsPage_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("page");
    for (const Feature& f : Features) {
        QTest::newRow(f.button) << f.button << QString::fromUtf8(f.caption) << f.page;
    }
    for (const GuideButton& g : GuideButtons) {
        QTest::newRow(g.button) << g.button << QString::fromUtf8(g.caption)
                                << FindFeature(g.feature)->page;
    }
}

void TestMainWindow::everyButtonOpensItsPage() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, page);
    TfrmMain& main = m_shared->main;
    // The click must show the button's page and put its caption, after >>, in the prompt label.
    main.Button(button)->click();
    QCOMPARE(main.CurrentPageName(), page);
    QCOMPARE(main.lblTishi->text(), ">>" + caption);
}

// Widgets are added to pages after the window is built, to check what a page switch does with
// whatever the pages hold. Plain line edits empty on every page, home included, while editable
// combos and date edits keep their values.
void TestMainWindow::pageSwitchEmptiesPlainEditsAndClosesQueries() {
    SignedIn window("sqlite");
    TfrmMain& main = window.main;
    auto* plainOnOtherPage = new QLineEdit("typed", main.Page("a3"));
    auto* plainOnHome = new QLineEdit("typed", main.Page("Default"));
    auto* combo = new QComboBox(main.Page("a1"));
    combo->setEditable(true);
    combo->setEditText("kept");
    auto* date = new QDateEdit(QDate(2026, 1, 2), main.Page("a9"));
    // Opens one query from each data module, so the switch below shows which module's queries it
    // closes.
    main.dmm->aqyShop->open();
    main.dmmOt->aqyOption1->open();

    main.Button("fbtnChongzhi")->click();
    QCOMPARE(plainOnOtherPage->text(), QString());
    QCOMPARE(plainOnHome->text(), QString());
    QCOMPARE(combo->currentText(), QString("kept"));
    QCOMPARE(date->date(), QDate(2026, 1, 2));
    QVERIFY(!main.dmm->aqyShop->isOpen());
    QVERIFY(main.dmmOt->aqyOption1->isOpen()); // the other data module is left alone

    // The lock shows the home page and keeps what the page had.
    plainOnOtherPage->setText("typed");
    MessageRecorder messages;
    ModalScript script; // the lock window is left open: it refuses to close
    // The prompt is expected to keep the caption from the fbtnChongzhi click above.
    main.SpeedButton24Click();
    QCOMPARE(main.CurrentPageName(), QString("Default"));
    QCOMPARE(plainOnOtherPage->text(), QString("typed"));
    QCOMPARE(main.lblTishi->text(), QString(">>会员卡充值"));
}

// The window holds a card-terminal control made by its class identifier; nothing calls it.
void TestMainWindow::holdsAHiddenTerminalControl() {
    QTemporaryDir folder;
    TfrmMain main(folder.path());
    QVERIFY(main.Brovo_OCX1);
    // The first-run connection window, built on the main window, holds its own control too.
    TfrmConnectToDabase firstRun(main);
    QVERIFY(firstRun.Brovo_OCX1);
}

void TestMainWindow::homeButtonTurnsBackToTheFirstSheet() {
    SignedIn window("sqlite");
    TfrmMain& main = window.main;
    // Starts on the second sheet, so the home button's return to sheet 0 can be seen.
    main.RzPageControl1->setCurrentIndex(1);
    main.Button("fbtnZs")->click();
    QCOMPARE(main.CurrentPageName(), QString("a28"));
    main.SpeedButton31->click();
    QCOMPARE(main.CurrentPageName(), QString("Default"));
    QCOMPARE(main.RzPageControl1->currentIndex(), 0);
    QCOMPARE(main.lblTishi->text(), QString(">>返回首页"));
}

void TestMainWindow::rightsPanel() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    SignedIn window(backend);
    // Two more operators: 2002 with the first three items, and 2003 with an empty rights text.
    window.store.exec("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr, "
                      "ModifyState) VALUES (2002, '收银', '', '', '1,1,1', 'N')");
    window.store.exec("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr, "
                      "ModifyState) VALUES (2003, '主管', '', '', '', 'N')");
    TfrmMain& main = window.main;
    main.Button("fbtnUserManage")->click();
    auto* page = qobject_cast<TPageOperators*>(main.Page("a15"));
    QVERIFY(page);
    // Reads the boxes in CheckBoxes order as a string of 1 and 0 characters.
    auto checked = [&] {
        QString flags;
        for (QCheckBox* box : page->CheckBoxes) {
            flags += box->isChecked() ? '1' : '0';
        }
        return flags;
    };

    // The first row, 1001: everything checked, nothing to change.
    QCOMPARE(page->DBGridEh5->rowCount(), 3);
    // Column 2 of the first row is expected masked with five asterisks.
    QCOMPARE(page->DBGridEh5->model()->data(page->DBGridEh5->model()->index(0, 2)).toString(),
             QString("*****"));
    QCOMPARE(checked(), QString("1").repeated(29));
    QVERIFY(!page->gbPowerPanel->isEnabled());
    QVERIFY(!page->ToolButton28->isEnabled());

    // Moving to another operator, by whatever means, shows his rights and enables the panel.
    page->DBGridEh5->setCurrentRow(1);
    // 2002's text 1,1,1 checks the first three boxes and no others.
    QCOMPARE(checked(), "111" + QString("0").repeated(26));
    QVERIFY(page->gbPowerPanel->isEnabled());
    QVERIFY(page->ToolButton28->isEnabled());

    page->SpeedButton17->click(); // 店权限
    MessageRecorder messages;
    // Saving writes the text of all 29 boxes and sets ModifyState to E. It also logs one Applog
    // row by the signed-in user at the pinned clock time.
    page->ToolButton28->click();
    QCOMPARE(messages.texts(), QStringList({"权限保存成功!"}));
    QCOMPARE(messages.last().caption, QString("提示"));
    const QString shopRights = "1,1,1,0,1,1,1,0,0,1,1,1,0,1,0,1,1,1,1,0,1,1,0,0,1,1,1,0,0";
    // 29 single digits and 28 commas make 57 characters.
    QCOMPARE(shopRights.size(), 57);
    QCOMPARE(window.store.scalar("SELECT PowerStr FROM UserInfo WHERE UserNo = 2002").toString(),
             shopRights);
    QCOMPARE(window.store.scalar("SELECT ModifyState FROM UserInfo WHERE UserNo = 2002").toString(),
             QString("E"));
    QCOMPARE(window.store
                 .scalar("SELECT count(*) FROM Applog WHERE Remark = '编辑操作员权限,编号：2002' "
                         "AND logDate = '2026-12-14 10:00:00' AND UserNo = 1001")
                 .toInt(),
             1);

    // An operator without a rights text: the boxes clear, the panel keeps its state; "全选"
    // then saves to the operator shown, not to another row.
    page->DBGridEh5->view()->setFocus();
    // A key press moves the grid just as setCurrentRow did, and the page must follow to 2003.
    QTest::keyClick(page->DBGridEh5->view(), Qt::Key_Down);
    QCOMPARE(page->DBGridEh5->currentRow(), 2);
    QCOMPARE(page->ShownUserNo(), 2003);
    QCOMPARE(checked(), QString("0").repeated(29));
    page->sbtnSelectAll->click();
    page->ToolButton28->click();
    QCOMPARE(window.store.scalar("SELECT PowerStr FROM UserInfo WHERE UserNo = 2003").toString(),
             QString("1,").repeated(28) + "1");
    QCOMPARE(window.store.scalar("SELECT PowerStr FROM UserInfo WHERE UserNo = 2002").toString(),
             shopRights);

    // Another workstation deletes the operator shown: saving is an error, logged as nothing,
    // and the list shows the operators as they are now.
    window.store.exec("DELETE FROM UserInfo WHERE UserNo = 2003");
    // Counted before the failed save, to show that the save adds no log row.
    const int logs = window.store.scalar("SELECT count(*) FROM Applog").toInt();
    messages.clear();
    page->ToolButton28->click();
    QCOMPARE(messages.texts(), QStringList({"权限保存失败,该操作员已不存在!"}));
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(window.store.scalar("SELECT count(*) FROM Applog").toInt(), logs);
    QCOMPARE(window.store.scalar("SELECT count(*) FROM UserInfo WHERE UserNo = 2003").toInt(), 0);
    // After the failure the grid is reloaded and lists only 1001 and 2002.
    QCOMPARE(page->DBGridEh5->rowCount(), 2);

    // Back on 1001: all checked and locked again.
    page->DBGridEh5->setCurrentRow(0);
    QVERIFY(!page->gbPowerPanel->isEnabled());
    QCOMPARE(checked(), QString("1").repeated(29));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
