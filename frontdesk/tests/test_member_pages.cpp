// The member pages through their named controls: registration (a3), the card file (a8) with its
// dialogs, the card query (a14), the member viewer, and Ctrl+R handing card numbers to pages.
#include "CardTaker.h"
#include "Clock.h"
#include "DataGrid.h"
#include "DateBox.h"
#include "GridPrint.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "PasswordHash.h"
#include "SaveFileDialog.h"
#include "ShopBinding.h"
#include "SimulatedCardReader.h"
#include "StoreFixture.h"
#include "TFrmMemberInfoLook.h"
#include "TPageCardFile.h"
#include "TPageCardQuery.h"
#include "TPageRegister.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The store's clock, two seconds before the 10:00:00 workstation clock set in init. The
// registration date shown and stored comes from this clock, 2026-12-14 09:59:58, while log rows
// carry the workstation time, as logRows expects.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(9, 59, 58));

// The main window after a sign-in by 1001 at shop 1001 "总店", on a fresh store, with a simulated
// card reader.
struct Desk {
    StoreFixture store;
    TfrmMain main;
    // A plain pointer kept after ownership of the reader moves into the main window. It is used to
    // queue reads and to inspect calls and beeps.
    SimulatedCardReader* reader = nullptr;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        // The sign-in state is set directly: key, connection, user, then rights. ApplyRights runs
        // after CurUserNo is set and before the shop and the card-list SQL are.
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.ApplyRights();
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.CardinfoSql = Tdmm::CardinfoSql();
        main.dmm->setServerClock([] { return serverTime; });
        auto simulated = std::make_unique<SimulatedCardReader>();
        reader = simulated.get();
        main.SetCardReader(std::move(simulated));
    }

    // qobject_cast gives null for a missing page or one of another type, and either ends the test
    // run.
    template <class P> P* page(const char* name) {
        auto* p = qobject_cast<P*>(main.Page(QLatin1String(name)));
        if (!p) {
            qFatal("no page %s", name);
        }
        return p;
    }
    int count(const QString& sql) { return store.scalar(sql).toInt(); }
    QString text(const QString& sql) { return StoreText(store.scalar(sql)); }
    // Log rows of 1001 at the fixed workstation time with that remark.
    int logRows(const QString& remark) {
        // Counts rows with the exact remark for user 1001 at 10:00:00, the workstation time fixed
        // in init. A log written with the server clock's 09:59:58 would not be counted.
        return ExecScalar(store.checker(),
                          QStringLiteral("SELECT count(*) FROM Applog WHERE Remark = :r AND "
                                         "UserNo = 1001 AND logDate = '2026-12-14 10:00:00'"),
                          {{QStringLiteral("r"), remark}})
            .toInt();
    }
};

// Three members: 1001001 with two rows in each journal, 2002 with none, 3003 stopped, with one
// top-up and a birthday.
void addMembers(Desk& desk) {
    // Balances expected later: 1001001 shows 64.85 with points 10.25, 2002 has no journal rows and
    // shows neither, and 3003 shows 20.00 with no points. The card file's footer adds them to
    // 84.85.
    DataModuleFixture& f = desk.store.store();
    f.addCard(QStringLiteral("1001001"), QStringLiteral("张三"), QStringLiteral("13800000001"));
    f.addCard(QStringLiteral("2002"), QStringLiteral("李四"));
    f.addCard(QStringLiteral("3003"), QStringLiteral("王五"));
    // 3003 is stopped, has a birthday and a remark. cardFileEdit expects its ModifyState 'N' to
    // stay after an edit.
    f.exec(QStringLiteral("UPDATE CardInfo SET CardState = '停用', ModifyState = 'N', "
                          "Birthday = '1980-02-03', Remark = '老会员' WHERE CardNo = '3003'"));
    f.exec(QStringLiteral("UPDATE CardInfo SET Remark = '新会员' WHERE CardNo = '2002'"));
    f.addTopUp(QStringLiteral("1001001"), QStringLiteral("100.00"));
    f.addDeduction(QStringLiteral("1001001"), QStringLiteral("30.25"));
    f.addCancellation(1, QStringLiteral("1001001"), QStringLiteral("10.00"));
    f.addCancellation(2, QStringLiteral("1001001"), QStringLiteral("5.10"));
    f.addPoints(1, QStringLiteral("1001001"), QStringLiteral("12.50"));
    f.addPoints(3, QStringLiteral("1001001"), QStringLiteral("2.25"));
    f.addTopUp(QStringLiteral("3003"), QStringLiteral("20.00"));
}

// Takes the model's display text, so the grid's own formatting, in the current sort order.
QStringList gridColumn(DataGrid* grid, const char* field) {
    QStringList values;
    const int column = grid->columnOf(QLatin1String(field));
    for (int row = 0; row < grid->rowCount(); ++row) {
        values << grid->model()->index(row, column).data().toString();
    }
    return values;
}

// XLS_DUMP names a script whose standard output is parsed as JSON. cardFileExportAndPreview reads
// it as sheets, each with rows of cells, each cell a type then its text. A failure or the
// five-minute timeout logs stderr and yields an empty object.
QJsonObject readXls(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLS_DUMP), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A page of another feature that takes card numbers: what the shortcut needs of any such page.
class TakerPage : public TPage, public CardTaker {
public:
    // Registered under the name "taker" so ShowPage can bring it up. The box and the button are
    // children of the page.
    explicit TakerPage(TfrmMain& main) : TPage(main, QStringLiteral("taker")) {
        box = new QLineEdit(this);
        button = new QPushButton(this);
    }
    // What the read action uses: the box it fills, and the button whose enabled state decides
    // whether a read is still taken.
    QLineEdit* cardBox() const override { return box; }
    QAbstractButton* confirmButton() const override { return button; }
    QLineEdit* box;
    QPushButton* button;
};

} // namespace

class TestMemberPages : public QObject {
    Q_OBJECT

private slots:
    // Every test starts at 10:00:00 on 14 December 2026 with PARVANE_SETTINGS unset, and cleanup
    // releases the clock.
    void init() {
        Clock::Fix(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
        qunsetenv("PARVANE_SETTINGS");
    }
    void cleanup() { Clock::Fix({}); }

    void registration_data() { AddBackendRows(); }
    void registration();
    void readCardDispatch_data();
    void readCardDispatch();
    void readCardReachesAnyCardTaker();
    void ctrlRReachesTheAction();
    void cardFileListsAndSorts_data() { AddBackendRows(); }
    void cardFileListsAndSorts();
    void cardFileFind_data() { AddBackendRows(); }
    void cardFileFind();
    void cardFileEdit_data() { AddBackendRows(); }
    void cardFileEdit();
    void cardFileDelete_data() { AddBackendRows(); }
    void cardFileDelete();
    void cardFileExportAndPreview();
    void cardFilePrintsEveryCellWhole();
    void cardQuery_data() { AddBackendRows(); }
    void cardQuery();
    void memberViewer();
};

void TestMemberPages::registration() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.store.store().addCard(QStringLiteral("1001001"), QStringLiteral("张三"));
    desk.store.exec(
        QStringLiteral("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('555', 'N')"));
    TfrmMain& main = desk.main;
    main.Button(QStringLiteral("fbtnRegister"))->click();
    QCOMPARE(main.CurrentPageName(), QString("a3"));
    auto* page = desk.page<TPageRegister>("a3");
    // The page's resting state: only the number box and Button1 are usable, the save and cancel
    // buttons are disabled, no record is being entered and the name box is disabled.
    auto idle = [&] {
        return page->Button1->isEnabled() && page->edtRegCardNo->isEnabled() &&
               !page->SpeedButton7->isEnabled() && !page->sbtnRegCance->isEnabled() &&
               !page->IsEntering() && !page->dbePname->isEnabled();
    };
    QVERIFY(idle());
    QVERIFY(page->ButtonsDockedTop()); // the offscreen screen is 800 pixels wide

    MessageRecorder messages;
    // The number checks in turn: an empty box, a blacklisted number that matches although typed
    // with blanks, and a number already in CardInfo. Each leaves the page idle.
    page->Button1->click();
    QCOMPARE(messages.texts(), QStringList{"请先输入卡号."});
    QVERIFY(messages.last().plainMessage);
    messages.clear();
    page->edtRegCardNo->setText(QStringLiteral(" 555 "));
    page->Button1->click();
    QCOMPARE(messages.texts(), QStringList{"卡号:555,此卡已经作废，请找管理处进行核对!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    messages.clear();
    page->edtRegCardNo->setText(QStringLiteral("1001001"));
    page->Button1->click();
    QCOMPARE(messages.texts(), QStringList{"该卡号已经在使用."});
    QVERIFY(messages.last().plainMessage);
    QVERIFY(idle());

    // A free number, typed with blanks around it, checked by Enter.
    messages.clear();
    page->edtRegCardNo->setText(QStringLiteral("  8008  "));
    // Enter in the number box checks it like Button1. The blanks around 8008 are trimmed, since
    // the saved row is later found by '8008'.
    QTest::keyClick(page->edtRegCardNo, Qt::Key_Return);
    QVERIFY(messages.entries().isEmpty());
    QVERIFY(page->IsEntering());
    QVERIFY(!page->Button1->isEnabled());
    QVERIFY(!page->edtRegCardNo->isEnabled());
    QVERIFY(page->SpeedButton7->isEnabled());
    QVERIFY(page->sbtnRegCance->isEnabled());
    // The register date is the server clock's 09:59:58, not the workstation's 10:00:00. The level
    // list holds one level, with none chosen.
    QCOMPARE(page->dbeRegisterDate->text(), QString("2026-12-14 09:59:58"));
    QCOMPARE(page->dblcLevel->count(), 1);
    QCOMPARE(page->dblcLevel->currentIndex(), -1);
    QVERIFY(!page->chkIsPwd->isChecked());

    // The checks of 保存, in order; nothing is written.
    page->dbePname->setText(QStringLiteral("  "));
    // A blank-only name fails first, though the passwords already differ and no level is chosen.
    // Then the passwords are checked, then the level, and none of these checks writes a row.
    page->dbePwd->setText(QStringLiteral("12"));
    page->SpeedButton7->click();
    QCOMPARE(messages.texts(), QStringList{"姓名不能为空!!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    messages.clear();
    page->dbePname->setText(QStringLiteral("赵六"));
    page->dbePwd2->setText(QStringLiteral("21"));
    page->SpeedButton7->click();
    QCOMPARE(messages.texts(), QStringList{"两次输入的密码不一致."});
    QVERIFY(messages.last().plainMessage);
    messages.clear();
    page->dbePwd2->setText(QStringLiteral("12"));
    page->SpeedButton7->click();
    QCOMPARE(messages.texts(), QStringList{"会员等级必须要选择."});
    QVERIFY(messages.last().plainMessage);
    QCOMPARE(desk.count("SELECT count(*) FROM CardInfo WHERE CardNo = '8008'"), 0);
    QVERIFY(page->IsEntering());

    messages.clear();
    page->dblcLevel->setCurrentIndex(0);
    page->dbcPsex->setEditText(QStringLiteral("女"));
    page->dbeTel->setText(QStringLiteral(" 13600000006 "));
    page->dtpBirthday->setDateValue(QDate(1990, 5, 6));
    page->chkIsPwd->setChecked(true);
    // The stored row has the telephone trimmed, the shop number and name of the signed-in shop,
    // state 正常 and ModifyState E. The password is stored so that PasswordHash::Verify accepts
    // "12", Pwd2 is NULL, and one log row is written at the workstation time. Afterwards the page
    // is idle, its box empty and both queries closed.
    page->SpeedButton7->click();
    QCOMPARE(messages.texts(), QStringList{"登记保存成功!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
    const QString row = "SELECT %1 FROM CardInfo WHERE CardNo = '8008'";
    QCOMPARE(desk.text(row.arg("Pname")), QString("赵六"));
    QCOMPARE(desk.text(row.arg("Psex")), QString("女"));
    QCOMPARE(desk.text(row.arg("Tel")), QString("13600000006"));
    QCOMPARE(desk.text(row.arg("Birthday")), QString("1990-05-06"));
    QCOMPARE(desk.text(row.arg("RegisterDate")), QString("2026-12-14 09:59:58"));
    QCOMPARE(desk.text(row.arg("CardState")), QString("正常"));
    QCOMPARE(desk.text(row.arg("ModifyState")), QString("E"));
    QCOMPARE(desk.text(row.arg("RegShopName")), QString("总店"));
    QCOMPARE(desk.count(row.arg("ShopNo")), 1001);
    QCOMPARE(desk.count(row.arg("LevelId")), 1);
    QCOMPARE(desk.count(row.arg("IsPwd")), 1);
    QVERIFY(PasswordHash::Verify(desk.text(row.arg("Pwd")), QStringLiteral("12")));
    QVERIFY(desk.store.scalar(row.arg("Pwd2")).isNull());
    QCOMPARE(desk.logRows(QStringLiteral("卡登记操作，卡号：8008")), 1);
    QVERIFY(idle());
    QCOMPARE(page->edtRegCardNo->text(), QString());
    QVERIFY(!main.dmm->aqyCardReg->isOpen());
    QVERIFY(!main.dmm->aqyListLevel->isOpen());

    // Both passwords empty and a level: saved, and the password stays unasked.
    messages.clear();
    // Two empty password boxes pass the match check. IsPwd then stays 0, and the stored hash
    // verifies against the empty string.
    page->edtRegCardNo->setText(QStringLiteral("9009"));
    page->Button1->click();
    page->dbePname->setText(QStringLiteral("钱七"));
    page->dblcLevel->setCurrentIndex(0);
    page->SpeedButton7->click();
    QCOMPARE(messages.texts(), QStringList{"登记保存成功!"});
    QCOMPARE(desk.count("SELECT IsPwd FROM CardInfo WHERE CardNo = '9009'"), 0);
    QVERIFY(PasswordHash::Verify(desk.text("SELECT Pwd FROM CardInfo WHERE CardNo = '9009'"), ""));

    // 撤销 discards the record with its message; in idle it says nothing.
    messages.clear();
    page->edtRegCardNo->setText(QStringLiteral("7007"));
    page->Button1->click();
    page->dbePname->setText(QStringLiteral("孙八"));
    page->sbtnRegCance->click();
    QCOMPARE(messages.texts(), QStringList{"已撤销"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Warning);
    QVERIFY(idle());
    QCOMPARE(page->dbePname->text(), QString());
    messages.clear();
    // The handler is called directly, because a click on the disabled idle button would do
    // nothing.
    page->sbtnRegCanceClick();
    QVERIFY(messages.entries().isEmpty());

    // Leaving the page discards an unsaved record without a word.
    page->edtRegCardNo->setText(QStringLiteral("6006"));
    page->Button1->click();
    page->dbePname->setText(QStringLiteral("周九"));
    // Switching to the card file and back is what discards 6006's record.
    main.Button(QStringLiteral("fbtnCardInfo"))->click();
    main.Button(QStringLiteral("fbtnRegister"))->click();
    QVERIFY(messages.entries().isEmpty());
    QVERIFY(idle());
    // Called directly, as the save button is disabled while idle.
    page->SpeedButton7Click(); // nothing to save
    QVERIFY(messages.entries().isEmpty());
    QCOMPARE(desk.count("SELECT count(*) FROM CardInfo WHERE CardNo IN ('7007', '6006')"), 0);
    // Three rows in all: 1001001 from the start, then 8008 and 9009.
    QCOMPARE(desk.count("SELECT count(*) FROM CardInfo"), 3);
}

void TestMemberPages::readCardDispatch_data() {
    QTest::addColumn<QString>("button"); // the feature button that opens the page
    QTest::addColumn<bool>("accepted");  // a3 only: 检查卡 has accepted a number
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("serial");
    QTest::addColumn<QString>("box"); // a3 only: the number box afterwards
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("beeps");
    QTest::addColumn<bool>("called");

    const QString readError = QStringLiteral("读卡错误，请检查卡是否放好？");
    const QList<int> one = {50};
    const QList<int> two = {50, 50};
    // Each serial byte is written in decimal and the four are joined: 7, 5, 200, 17 gives 7520017,
    // and 0, 0, 0, 5 gives 0005.
    const QList<int> serial = {7, 5, 200, 17};
    QTest::newRow("a3: the number") << "fbtnRegister" << false << 0 << serial << "7520017"
                                    << "" << one << true;
    QTest::newRow("a3: leading zeros")
        << "fbtnRegister" << false << 0 << QList<int>{0, 0, 0, 5} << "0005"
        << "" << one << true;
    // Once Button1 has accepted 8008, the read still happens and beeps once, but the box keeps
    // 8008 and an error is shown.
    QTest::newRow("a3 accepted: not again") << "fbtnRegister" << true << 0 << serial << "8008"
                                            << "不能再次读卡." << one << true;
    // Statuses 11 and 12 give their own messages with no beep, and status 1 gives the read error
    // with two beeps. In every failure the box keeps what it had.
    QTest::newRow("a3: key not loaded") << "fbtnRegister" << false << 11 << serial << "123"
                                        << "载入IC卡密码错误，非法无效卡." << QList<int>{} << true;
    QTest::newRow("a3: key refused") << "fbtnRegister" << false << 12 << serial << "123"
                                     << "IC卡密码验证错误，非法无效卡." << QList<int>{} << true;
    QTest::newRow("a3: failed read")
        << "fbtnRegister" << false << 1 << serial << "123" << readError << two << true;
    QTest::newRow("a3 accepted: failed read")
        << "fbtnRegister" << true << 1 << serial << "8008" << readError << two << true;
    // On the card file, the card query and the home page, the action never calls the reader.
    QTest::newRow("a8: no read") << "fbtnCardInfo" << false << 0 << serial << ""
                                 << "" << QList<int>{} << false;
    QTest::newRow("a14: no read") << "fbtnCardQuery" << false << 0 << serial << ""
                                  << "" << QList<int>{} << false;
    QTest::newRow("home: no read") << "SpeedButton31" << false << 0 << serial << ""
                                   << "" << QList<int>{} << false;
}

void TestMemberPages::readCardDispatch() {
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    QFETCH(int, status);
    QFETCH(QList<int>, serial);
    QFETCH(QString, box);
    QFETCH(QString, message);
    QFETCH(QList<int>, beeps);
    QFETCH(bool, called);
    Desk desk(QStringLiteral("sqlite"));
    desk.main.Button(button)->click();
    // The a3 page exists whichever page the button showed, so its box can be primed. Its 123 shows
    // that a failed read leaves the box alone.
    auto* page = desk.page<TPageRegister>("a3");
    if (accepted) {
        page->edtRegCardNo->setText(QStringLiteral("8008"));
        page->Button1->click();
        QVERIFY(page->IsEntering());
    } else {
        page->edtRegCardNo->setText(QStringLiteral("123"));
    }
    // One queued answer: the status and the four serial bytes.
    desk.reader->queue(static_cast<quint8>(status), {quint8(serial[0]), quint8(serial[1]),
                                                     quint8(serial[2]), quint8(serial[3])});

    MessageRecorder messages;
    // calls() counts the reads actually made, and beeps() lists the beeps in order.
    desk.main.actReadIcCard->trigger();
    QCOMPARE(desk.reader->calls().size(), called ? 1 : 0);
    QCOMPARE(desk.reader->beeps(), beeps);
    if (message.isEmpty()) {
        QVERIFY(messages.entries().isEmpty());
    } else {
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.last().caption, QString("错误"));
        QCOMPARE(messages.last().icon, MessageIcon::Error);
    }
    if (!box.isEmpty()) {
        QCOMPARE(page->edtRegCardNo->text(), box);
        // A read never checks the number by itself.
        QCOMPARE(page->IsEntering(), accepted);
    }
}

// Any page that implements the card-taking interface gets the number; none is special.
void TestMemberPages::readCardReachesAnyCardTaker() {
    Desk desk(QStringLiteral("sqlite"));
    auto* taker = new TakerPage(desk.main);
    // Added to the main window's page stack like any other page, then shown by name.
    desk.main.Notebook1->addWidget(taker);
    desk.main.ShowPage(QStringLiteral("taker"));
    desk.reader->queue(CardReader::ReadOk, {1, 2, 3, 4});
    desk.reader->queue(CardReader::ReadOk, {5, 6, 7, 8});
    MessageRecorder messages;
    // The first read fills 1234. With the confirm button disabled, the second read is refused with
    // the same message a3 gives and the box keeps 1234. Both reads beep once.
    desk.main.ReadMifareCard();
    QCOMPARE(taker->box->text(), QString("1234"));
    taker->button->setEnabled(false);
    desk.main.ReadMifareCard();
    QCOMPARE(taker->box->text(), QString("1234"));
    QCOMPARE(messages.texts(), QStringList{"不能再次读卡."});
    QCOMPARE(desk.reader->beeps(), QList<int>({50, 50}));
}

// The real key press on the shown window, after a real start-up and sign-in.
void TestMemberPages::ctrlRReachesTheAction() {
    Desk desk(QStringLiteral("sqlite"));
    // Binds the workstation to shop 1001 so that show() runs the real start-up, whose sign-in
    // dialog the script fills.
    QVERIFY(ShopBinding::Bind(desk.store.ini(), StoreFixture::Key, {1001, QStringLiteral("总店")}));
    MessageRecorder messages;
    ModalScript script;
    script.then([](TModalForm& login) {
        Type(login, "edtLogNo", QStringLiteral("1001"));
        Type(login, "edtPassWord", QStringLiteral("574"));
        Click(login, "SpeedButton1");
    });
    desk.main.show();
    QTRY_COMPARE(desk.main.lblUserNo->text(), QString("登录用户:1001"));
    // Window shortcuts reach only an active window, so the key press waits for activation.
    QVERIFY(QTest::qWaitForWindowActive(&desk.main));
    QCOMPARE(desk.main.actReadIcCard->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    desk.main.Button(QStringLiteral("fbtnRegister"))->click();
    auto* page = desk.page<TPageRegister>("a3");
    page->edtRegCardNo->setFocus();
    desk.reader->queue(CardReader::ReadOk, {7, 5, 200, 17});
    // Ctrl+R on the focused number box triggers actReadIcCard, which fills the box with the serial
    // and shows nothing.
    QTest::keyClick(page->edtRegCardNo, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(page->edtRegCardNo->text(), QString("7520017"));
    QVERIFY(messages.entries().isEmpty());
}

void TestMemberPages::cardFileListsAndSorts() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    addMembers(desk);
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    auto* page = desk.page<TPageCardFile>("a8");
    DataGrid* grid = page->DBGridEh1;
    QStringList titles;
    for (int c = 0; c < grid->columns().size(); ++c) {
        titles << grid->columnTitle(c);
    }
    QCOMPARE(titles, QStringList({"卡号", "姓名", "余额", "积分", "状态", "性别", "电话", "地址",
                                  "备注", "生日", "取卡店", "取卡日期", "有效期限制", "有效日期"}));
    // Rows come in card-number order, with empty cells where a card has no balance or points. The
    // footer sums the balances: 64.85 plus 20.00 is 84.85.
    QCOMPARE(gridColumn(grid, "CardNo"), QStringList({"1001001", "2002", "3003"}));
    QCOMPARE(gridColumn(grid, "Yue"), QStringList({"64.85", "", "20.00"}));
    QCOMPARE(gridColumn(grid, "Jifen"), QStringList({"10.25", "", ""}));
    QCOMPARE(gridColumn(grid, "Birthday"), QStringList({"", "", "1980-02-03"}));
    QCOMPARE(gridColumn(grid, "RegisterDate").first(), QString("2024-01-01 08:00:00"));
    QCOMPARE(grid->footerText(u"Yue"), QString("84.85"));

    // 余额 twice: ascending (no balance first), then descending; 生日 is no title button.
    const int yue = grid->columnOf(u"Yue");
    grid->clickTitle(yue);
    QCOMPARE(gridColumn(grid, "CardNo"), QStringList({"2002", "3003", "1001001"}));
    grid->clickTitle(yue);
    QCOMPARE(gridColumn(grid, "CardNo"), QStringList({"1001001", "3003", "2002"}));
    grid->clickTitle(grid->columnOf(u"Birthday"));
    QCOMPARE(gridColumn(grid, "CardNo"), QStringList({"1001001", "3003", "2002"}));
    // The 生日 click neither marks its own column nor clears the 余额 mark.
    QCOMPARE(grid->sortMark(grid->columnOf(u"Birthday")), DataGrid::SortMark::None);
    QCOMPARE(grid->sortMark(yue), DataGrid::SortMark::Descending);
    // Every column except 生日 is sortable.
    for (int c = 0; c < grid->columns().size(); ++c) {
        QCOMPARE(grid->columns()[c].isSortable(), grid->columnTitle(c) != QStringLiteral("生日"));
    }
}

void TestMemberPages::cardFileFind() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    addMembers(desk);
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    auto* page = desk.page<TPageCardFile>("a8");
    // Builds a step for the find dialog: it checks the dialog's title, picks the condition by
    // index, types the value and confirms with SpeedButton1.
    auto find = [](int field, const QString& value) {
        return [=](TModalForm& f) {
            QCOMPARE(f.windowTitle(), QString("查找"));
            Control<QComboBox>(f, "cbbCondition")->setCurrentIndex(field);
            Type(f, "edtConditionValue", value);
            Click(f, "SpeedButton1");
        };
    };
    MessageRecorder messages;
    {
        ModalScript script;
        // Index 1 with 张 finds only 张三's card, and its balance is still computed in the found set.
        script.then(find(1, QStringLiteral("张")));
        page->ToolButton1->click();
    }
    QCOMPARE(gridColumn(page->DBGridEh1, "CardNo"), QStringList{"1001001"});
    QCOMPARE(gridColumn(page->DBGridEh1, "Yue"), QStringList{"64.85"});
    {
        ModalScript script;
        // Cancelling with SpeedButton2 keeps the found set.
        script.then([](TModalForm& f) { Click(f, "SpeedButton2"); });
        page->ToolButton1->click();
    }
    QCOMPARE(gridColumn(page->DBGridEh1, "CardNo"), QStringList{"1001001"});
    {
        ModalScript script;
        // Index 3 takes a date-time. "abc" is refused with a message, and the grid keeps the last
        // result.
        script.then(find(3, QStringLiteral("abc")));
        page->ToolButton1->click();
    }
    QCOMPARE(messages.texts(), QStringList{"'abc' 不是合法的日期时间."});
    QCOMPARE(gridColumn(page->DBGridEh1, "CardNo"), QStringList{"1001001"});
    {
        ModalScript script;
        // A value that nothing matches empties the grid rather than keeping the last result.
        script.then(find(8, QStringLiteral("没有")));
        page->ToolButton1->click();
    }
    QCOMPARE(page->DBGridEh1->rowCount(), 0);
    // Entering the page again lists every card.
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    QCOMPARE(page->DBGridEh1->rowCount(), 3);
}

void TestMemberPages::cardFileEdit() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    addMembers(desk);
    TfrmMain& main = desk.main;
    main.Button(QStringLiteral("fbtnCardInfo"))->click();
    auto* page = desk.page<TPageCardFile>("a8");
    DataGrid* grid = page->DBGridEh1;
    const QString card = "SELECT %1 FROM CardInfo WHERE CardNo = '%2'";
    MessageRecorder messages;

    // Under a find: the stopped card 3003 taken again; the found set stays after the edit.
    {
        // Two steps: the find for 王 narrows the grid to 3003, then the editor that ToolButton3
        // opens on that row.
        ModalScript script;
        script.then([](TModalForm& f) {
            Control<QComboBox>(f, "cbbCondition")->setCurrentIndex(1);
            Type(f, "edtConditionValue", QStringLiteral("王"));
            Click(f, "SpeedButton1");
        });
        script.then([](TModalForm& f) {
            QCOMPARE(f.windowTitle(), QString("编辑"));
            // The card number is shown but cannot be edited, and the password box starts empty.
            QCOMPARE(Control<QLineEdit>(f, "edtCardNo")->text(), QString("3003"));
            QVERIFY(!Control<QLineEdit>(f, "edtCardNo")->isEnabled());
            QCOMPARE(Control<QComboBox>(f, "cbbCardState")->currentText(), QString("停用"));
            QCOMPARE(Control<QComboBox>(f, "cbbLevel")->currentText(), QString("普通会员"));
            QVERIFY(Control<QLineEdit>(f, "edtPwd")->text().isEmpty());
            Control<QComboBox>(f, "cbbCardState")->setEditText(QStringLiteral("已取卡"));
            Click(f, "SpeedButton1");
        });
        page->ToolButton1->click();
        QCOMPARE(gridColumn(grid, "CardNo"), QStringList{"3003"});
        page->ToolButton3->click();
        QCOMPARE(script.stepsLeft(), 0);
    }
    QCOMPARE(messages.texts(), QStringList{"保存成功!"});
    QVERIFY(messages.last().plainMessage);
    // Setting the state to 已取卡 writes 恢复 into Restore1 and leaves ModifyState 'N' and the level as
    // they were. One success log row is written, and the grid still shows only the found card,
    // with its new state.
    QCOMPARE(desk.text(card.arg("CardState", "3003")), QString("已取卡"));
    QCOMPARE(desk.text(card.arg("Restore1", "3003")), QString("恢复"));
    QCOMPARE(desk.text(card.arg("ModifyState", "3003")), QString("N"));
    QCOMPARE(desk.text(card.arg("Birthday", "3003")), QString("1980-02-03")); // kept as it was
    QCOMPARE(desk.count(card.arg("LevelId", "3003")), 1);
    QCOMPARE(desk.logRows(QStringLiteral("编辑卡档案成功")), 1);
    QCOMPARE(gridColumn(grid, "CardNo"), QStringList{"3003"});
    QCOMPARE(gridColumn(grid, "CardState"), QStringList{"已取卡"});

    // Stopping empties Restore1.
    messages.clear();
    {
        ModalScript script;
        script.then([](TModalForm& f) {
            Control<QComboBox>(f, "cbbCardState")->setEditText(QStringLiteral("停用"));
            Click(f, "SpeedButton1");
        });
        page->ToolButton3->click();
    }
    QCOMPARE(desk.text(card.arg("Restore1", "3003")), QString());

    // A new password typed twice replaces the stored one; empty boxes keep it.
    main.Button(QStringLiteral("fbtnCardInfo"))->click();
    // Entering the page lists all cards again, and row 0 is 1001001.
    grid->setCurrentRow(0);
    {
        ModalScript script;
        // The first edit sets the password. The second editor opens with the password box empty
        // again and changes only the name, and the new password survives it.
        script.then([](TModalForm& f) {
            Type(f, "edtPwd", QStringLiteral("9"));
            Type(f, "edtPwd2", QStringLiteral("9"));
            Click(f, "SpeedButton1");
        });
        script.then([](TModalForm& f) {
            QVERIFY(Control<QLineEdit>(f, "edtPwd")->text().isEmpty());
            Type(f, "edtPname", QStringLiteral("张三丰"));
            Click(f, "SpeedButton1");
        });
        page->ToolButton3->click();
        // The current row stays on row 0 after a save.
        QCOMPARE(grid->currentRow(), 0);
        page->ToolButton3->click();
    }
    QVERIFY(PasswordHash::Verify(desk.text(card.arg("Pwd", "1001001")), QStringLiteral("9")));
    QVERIFY(desk.store.scalar(card.arg("Pwd2", "1001001")).isNull());
    QCOMPARE(desk.text(card.arg("Pname", "1001001")), QString("张三丰"));
    // A saved edit gives 1001001 ModifyState E, while 3003 kept N above. The grid row shows the
    // new name.
    QCOMPARE(desk.text(card.arg("ModifyState", "1001001")), QString("E"));
    QCOMPARE(gridColumn(grid, "Pname").first(), QString("张三丰"));

    // Passwords that differ are refused and the dialog stays; 取消 then logs.
    messages.clear();
    {
        ModalScript script;
        // A mismatch shows its message and keeps the dialog open. Cancel (SpeedButton2) closes it
        // and logs a cancel row, and the password set earlier is untouched.
        script.then([](TModalForm& f) {
            Type(f, "edtPwd", QStringLiteral("1"));
            Type(f, "edtPwd2", QStringLiteral("2"));
            Click(f, "SpeedButton1");
            QVERIFY(f.isOpen());
            Click(f, "SpeedButton2");
            QVERIFY(!f.isOpen());
        });
        page->ToolButton3->click();
    }
    QCOMPARE(messages.texts(), QStringList{"两次输入的密码不一致."});
    QCOMPARE(desk.logRows(QStringLiteral("卡档案编辑取消")), 1);
    QVERIFY(PasswordHash::Verify(desk.text(card.arg("Pwd", "1001001")), QStringLiteral("9")));

    // 存盘 with nothing changed, and the close box: nothing written, nothing logged.
    messages.clear();
    // A snapshot of GuidStr, name and password together, compared after the two dialogs below.
    const QString before = desk.text(card.arg("GuidStr || Pname || Pwd", "1001001"));
    const int logs = desk.count("SELECT count(*) FROM Applog");
    {
        ModalScript script;
        script.then([](TModalForm& f) { Click(f, "SpeedButton1"); });
        script.then([](TModalForm& f) {
            Type(f, "edtPname", QStringLiteral("不存"));
            f.close();
        });
        page->ToolButton3->click();
        page->ToolButton3->click();
    }
    QVERIFY(messages.entries().isEmpty());
    QCOMPARE(desk.count("SELECT count(*) FROM Applog"), logs);
    QCOMPARE(desk.text(card.arg("GuidStr || Pname || Pwd", "1001001")), before);

    // Another workstation deletes the card while the editor is open: saving is an error, the
    // dialog stays, nothing is logged as saved and no row comes back.
    const int saved = desk.logRows(QStringLiteral("编辑卡档案成功"));
    {
        ModalScript script;
        // The card is deleted through the fixture after the editor has loaded it. The save then
        // fails with an error, the dialog stays open and is closed by hand.
        script.then([&desk](TModalForm& f) {
            desk.store.exec("DELETE FROM CardInfo WHERE CardNo = '1001001'");
            Type(f, "edtPname", QStringLiteral("已删"));
            Click(f, "SpeedButton1");
            QVERIFY(f.isOpen());
            f.close();
        });
        page->ToolButton3->click();
        QCOMPARE(script.stepsLeft(), 0);
    }
    QCOMPARE(messages.texts(), QStringList{"保存失败,该卡档案已不存在!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(desk.logRows(QStringLiteral("编辑卡档案成功")), saved);
    QCOMPARE(desk.count(card.arg("count(*)", "1001001")), 0);
}

void TestMemberPages::cardFileDelete() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    addMembers(desk);
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    auto* page = desk.page<TPageCardFile>("a8");
    DataGrid* grid = page->DBGridEh1;
    MessageRecorder messages;

    // A card with a balance is refused, and nothing is logged.
    grid->setCurrentRow(0);
    // Yes answers the confirmation. The refusal comes after it, so a card with money costs a
    // question and then an error.
    messages.answer(MessageAnswer::Yes);
    page->ToolButton29->click();
    QCOMPARE(messages.texts(),
             QStringList({"你确定要删除该卡档案?", "该卡还有余额或积分，不能删除该卡档案!"}));
    QCOMPARE(messages.entries().first().caption, QString("删除"));
    QCOMPARE(messages.entries().first().buttons, MessageButtons::YesNo);
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    QCOMPARE(desk.count("SELECT count(*) FROM CardInfo"), 3);
    QCOMPARE(desk.count("SELECT count(*) FROM Applog"), 0);

    // No: nothing.
    messages.clear();
    // Row 1 is 2002, the card without journal rows that the next step deletes.
    grid->setCurrentRow(1);
    page->ToolButton29->click();
    QCOMPARE(desk.count("SELECT count(*) FROM CardInfo"), 3);

    // Yes on a card without journal rows: deleted, then logged; the grid moves up one row.
    messages.clear();
    messages.answer(MessageAnswer::Yes);
    page->ToolButton29->click();
    QCOMPARE(messages.texts(), QStringList{"你确定要删除该卡档案?"});
    QCOMPARE(desk.count("SELECT count(*) FROM CardInfo WHERE CardNo = '2002'"), 0);
    QCOMPARE(desk.logRows(QStringLiteral("删除了卡档案，卡号：2002")), 1);
    // 2002 was row 1. 3003 moves into its place, and the current row becomes 0.
    QCOMPARE(gridColumn(grid, "CardNo"), QStringList({"1001001", "3003"}));
    QCOMPARE(grid->currentRow(), 0);

    // The last card with money is refused too; emptying the file leaves nothing to ask about.
    desk.store.exec(QStringLiteral("DELETE FROM CardInfo"));
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    messages.clear();
    // With CardInfo emptied and the page entered again, neither delete nor edit asks or shows
    // anything.
    page->ToolButton29->click();
    page->ToolButton3->click();
    QVERIFY(messages.entries().isEmpty());
}

void TestMemberPages::cardFileExportAndPreview() {
    Desk desk(QStringLiteral("sqlite"));
    addMembers(desk);
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    auto* page = desk.page<TPageCardFile>("a8");
    QTemporaryDir dir;
    QString chosen;
    // The save dialog is replaced by a hook returning chosen, and an empty string acts as cancel.
    // The previous hook is put back once the exports are done.
    const SaveFileHook previous = SetSaveFileHook([&] { return chosen; });

    chosen = dir.filePath(QStringLiteral("会员"));
    page->ToolButton5->click();
    // The export of the chosen name 会员 wrote 会员.xls, so the extension is added.
    const QJsonObject book = readXls(dir.filePath(QStringLiteral("会员.xls")));
    const QJsonArray rows =
        book[QStringLiteral("sheets")].toArray().at(0).toObject()[QStringLiteral("rows")].toArray();
    // A header row and three member rows. Cells are type-and-text pairs, and the balance cell has
    // the type number rather than text.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).toArray().at(0).toArray().at(1).toString(), QString("卡号"));
    QCOMPARE(rows.at(0).toArray().at(2).toArray().at(1).toString(), QString("余额"));
    QCOMPARE(rows.at(1).toArray().at(0).toArray().at(1).toString(), QString("1001001"));
    QCOMPARE(rows.at(1).toArray().at(2).toArray().at(0).toString(), QString("number"));
    QCOMPARE(rows.at(1).toArray().at(2).toArray().at(1).toString(), QString("64.85"));
    QCOMPARE(rows.at(2).toArray().at(1).toArray().at(1).toString(), QString("李四"));

    // ".xls" is always appended; cancelling writes nothing.
    chosen = dir.filePath(QStringLiteral("cards.xls"));
    page->ToolButton5->click();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("cards.xls.xls"))));
    chosen.clear();
    // QDir::count also counts . and .., which stay in both counts.
    const int files = QDir(dir.path()).count();
    page->ToolButton5->click();
    QCOMPARE(QDir(dir.path()).count(), files);
    SetSaveFileHook(previous);

    int pages = 0;
    QMarginsF margins;
    // The preview dialog is handed to the hook instead of being run. Showing it lets the preview
    // widget render, and QTRY_VERIFY waits for pages before their count and the printer's margins
    // are read.
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        dialog.show();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        QTRY_VERIFY(preview->pageCount() > 0);
        pages = preview->pageCount();
        margins = dialog.printer()->pageLayout().margins(QPageLayout::Millimeter);
        dialog.close();
    });
    page->ToolButton7->click();
    SetGridPreviewHook(old);
    QCOMPARE(pages, 1);
    QCOMPARE(margins, QMarginsF(2, 2, 2, 2));
}

// The card file's fourteen columns, with a long address and remark, on paper: every cell's
// text is in the PDF whole (the page turns to landscape to hold them).
void TestMemberPages::cardFilePrintsEveryCellWhole() {
    Desk desk(QStringLiteral("sqlite"));
    addMembers(desk);
    desk.store.exec(QStringLiteral(
        "UPDATE CardInfo SET Paddr = '上海市浦东新区世纪大道一百号东方明珠广场二十八楼', "
        "Remark = '每周三下午来店做护理，喜欢靠窗的安静位置', Psex = '女', "
        "Birthday = '1990-12-31', RegShopName = '总店', IsInvaildDate = 1, "
        "InvaildDate = '2030-06-30' WHERE CardNo = '1001001'"));
    desk.main.Button(QStringLiteral("fbtnCardInfo"))->click();
    auto* page = desk.page<TPageCardFile>("a8");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.pdf"));
    // Prints the grid straight to a PDF with 会员档案 as its title.
    QVERIFY(page->DBGridEh1->printToPdf(path, {QStringLiteral("会员档案")}));

    QProcess info;
    // pdfinfo reports the page size as width x height; a width greater than the height means
    // landscape.
    info.start(QStringLiteral("pdfinfo"), {path});
    QVERIFY(info.waitForFinished(60000));
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"))
                          .match(QString::fromUtf8(info.readAllStandardOutput()));
    QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
    QProcess text;
    // -layout keeps the page's physical layout in the extracted text.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    // NFKC: the PDF may name a CJK radical where the text has its ideograph.
    const QString printed =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The grid's sheet gives the titles and cell texts as printed. Each is normalized like the PDF
    // text before it is looked up.
    const std::unique_ptr<GridSheet> sheet = page->DBGridEh1->sheet();
    QCOMPARE(sheet->columns().size(), 14);
    for (int c = 0; c < sheet->columns().size(); ++c) {
        QVERIFY2(printed.contains(sheet->columns()[c].title), qPrintable(printed));
        for (int r = 0; r < sheet->rowCount(); ++r) {
            const QString cell = sheet->cell(r, c).text.normalized(QString::NormalizationForm_KC);
            QVERIFY2(printed.contains(cell), qPrintable(cell + QStringLiteral(" in\n") + printed));
        }
    }
}

void TestMemberPages::cardQuery() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    addMembers(desk);
    desk.store.exec(
        QStringLiteral("INSERT INTO BlackList (CardNo, ModifyState) VALUES ('3003', 'N')"));
    desk.main.Button(QStringLiteral("fbtnCardQuery"))->click();
    auto* page = desk.page<TPageCardQuery>("a14");
    // The field list starts on 卡号 and has five entries. Indexes 1 and 4 are used below for name
    // and remark.
    QCOMPARE(page->cbbFilterField->currentText(), QString("卡号"));
    QCOMPARE(page->cbbFilterField->count(), 5);
    // The fourteen info boxes in page order.
    auto shown = [&] {
        QStringList texts;
        for (QLineEdit* box : page->InfoBoxes()) {
            texts << box->text();
        }
        return texts;
    };
    MessageRecorder messages;

    page->edtFilterValue->setText(QStringLiteral("1001001"));
    // Enter in the value box runs the query like sbtnQuery.
    QTest::keyClick(page->edtFilterValue, Qt::Key_Return);
    QCOMPARE(shown(),
             QStringList({"1001001", "正常", "张三", "", "13800000001", "2024-01-01 08:00:00", "",
                          "", "", "", "", "普通会员", "64.85", "10.25"}));
    // A found card also gives a plain success message.
    QCOMPARE(messages.texts(), QStringList{"成功查询."});
    QVERIFY(messages.last().plainMessage);

    // No journal rows: no balance, points 0.00.
    messages.clear();
    page->edtFilterValue->setText(QStringLiteral("2002"));
    page->sbtnQuery->click();
    // Unlike the card file's empty points cell, the query page shows 0.00 for a card without
    // points.
    QCOMPARE(page->edtQryYue->text(), QString());
    QCOMPARE(page->edtQryJifen->text(), QString("0.00"));

    // A retired number: shown, then the warning.
    messages.clear();
    page->cbbFilterField->setCurrentIndex(1);
    page->edtFilterValue->setText(QStringLiteral("王五"));
    page->sbtnQuery->click();
    // 3003 is on the blacklist. It is still shown, and the error follows the success message.
    QCOMPARE(page->edtQryCardNo->text(), QString("3003"));
    QCOMPARE(page->edtQryBirthday->text(), QString("1980-02-03"));
    QCOMPARE(page->edtQryYue->text(), QString("20.00"));
    QCOMPARE(messages.texts(),
             QStringList({"成功查询.", "次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!"}));
    QCOMPARE(messages.last().caption, QString("错误"));

    // Names match whole; remarks match in part, the first card by number.
    messages.clear();
    page->edtFilterValue->setText(QStringLiteral("王"));
    // 王 is only part of 王五, so nothing is found: every box is emptied and an error is shown.
    page->sbtnQuery->click();
    QCOMPARE(shown(), QStringList(14, QString()));
    QCOMPARE(messages.texts(), QStringList{"查不到相关信息!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    messages.clear();
    page->cbbFilterField->setCurrentIndex(4);
    page->edtFilterValue->setText(QStringLiteral("会员"));
    // Both 新会员 and 老会员 contain 会员, and 2002 comes before 3003 by number.
    page->sbtnQuery->click();
    QCOMPARE(page->edtQryCardNo->text(), QString("2002"));
    QCOMPARE(page->edtQryRemark->text(), QString("新会员"));

    // 重输 empties every box.
    page->Button21->click();
    // Button21 empties the info boxes and the value box.
    QCOMPARE(shown(), QStringList(14, QString()));
    QCOMPARE(page->edtFilterValue->text(), QString());
}

void TestMemberPages::memberViewer() {
    Desk desk(QStringLiteral("sqlite"));
    addMembers(desk);
    // The data module's card list is opened by hand, and the viewer reads one row of it.
    StoreQuery* cards = desk.main.dmm->aqyCardList;
    cards->open();
    TFrmMemberInfoLook look;
    // With 2, the viewer shows 3003, the third card in number order.
    look.SetDataSet(cards, 2);
    ModalScript script;
    script.then([](TModalForm& f) {
        QCOMPARE(f.windowTitle(), QString("查看"));
        QCOMPARE(Control<QLineEdit>(f, "edtCardNO")->text(), QString("3003"));
        QCOMPARE(Control<QLineEdit>(f, "edtPname")->text(), QString("王五"));
        // The name box is disabled, so the viewer cannot change it.
        QVERIFY(!Control<QLineEdit>(f, "edtPname")->isEnabled());
        QCOMPARE(Control<DateBox>(f, "dtpBirthday")->dateValue(), QDate(1980, 2, 3));
        Click(f, "SpeedButton2");
        QVERIFY(!f.isOpen());
    });
    // RunModal runs the scripted step, and closing with SpeedButton2 leaves ResultText as OK.
    look.RunModal();
    QCOMPARE(look.ResultText, QString("OK"));
    QCOMPARE(script.stepsLeft(), 0);
}

QTEST_MAIN(TestMemberPages)
#include "test_member_pages.moc"
