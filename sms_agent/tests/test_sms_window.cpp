// The agent's window and its two dialogs on a real store, the modem's port number mapped to a
// GSM modem played on a pseudo-terminal.
#include "DataModuleFixture.h"
#include "DispatchTesting.h"
#include "GammuModem.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "ModemSettings.h"
#include "ModemSim.h"
#include "OptionIni.h"
#include "SmsQueue.h"
#include "StoreSql.h"
#include "TMain.h"
#include "TfrmSetting.h"
#include "TfrmTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives the agent's window TMain and its settings and test dialogs against a real store and a
// simulated GSM modem, checking the log, the queue grid, the buttons, the timer and the message
// boxes. Desk builds each case: the fixture's store, a settings file that maps COM7 to the
// simulator's device and COM1 to a missing path, the PARVANE_SETTINGS variable pointing at that
// file, and Option.ini holding the store's settings and the modem's port and rate. open() then
// builds the window, so rows queued before it are listed at start-up. MessageRecorder captures
// message boxes and gives scripted answers, and ModalScript runs queued callbacks inside the modal
// dialogs the window opens. Timer passes are run by calling Timer1Timer directly instead of
// waiting on the timer.
constexpr int kPort = 7;

// Counts SmsTable rows matching a raw SQL condition pasted after WHERE. The default 1 = 1 counts
// every row.
int count(const QSqlDatabase& db, const QString& where = QStringLiteral("1 = 1")) {
    return ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE ") + where).toInt();
}

// Returns the window's log as a list of lines with blank lines dropped, so a fresh start-up log
// compares as a one-element list.
QStringList logLines(TMain& w) {
    return w.Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The store, a modem on port 7 (mapped in the computer's settings file), Option.ini with the
// store's section and the modem's keys, and the window, shown.
struct Desk {
    DataModuleFixture f;
    ModemSim sim;
    // Holds parvane.ini and is removed along with the Desk.
    QTemporaryDir settingsDir;
    MessageRecorder messages;
    // w is declared last, and the destructor resets it first anyway. The window is therefore gone
    // before the recorder, the simulator and the store it uses.
    std::unique_ptr<TMain> w;

    explicit Desk(const QString& backend) : f(backend) {}

    // The defaults are the mapped port 7 and 9600. Callers pass empty or non-numeric strings to
    // test unset or bad modem keys.
    bool setUp(const QString& com = QString::number(kPort),
               const QString& rate = QStringLiteral("9600")) {
        QString error;
        // A setup failure is printed and returned as false, so QVERIFY(d.setUp()) fails the case
        // with the reason in the log.
        if (!f.setUp(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const QString file = settingsDir.filePath(QStringLiteral("parvane.ini"));
        const OptionIni computer(settingsDir.path());
        computer.WriteOptionIni(QStringLiteral("parvane.ini"), QStringLiteral("Parvane"),
                                QStringLiteral("COM%1").arg(kPort), sim.path());
        // Port 1, the settings dialog's default, has no device.
        computer.WriteOptionIni(QStringLiteral("parvane.ini"), QStringLiteral("Parvane"),
                                QStringLiteral("COM1"), settingsDir.filePath("no-such-port"));
        // Points PARVANE_SETTINGS at the file just written. The destructor unsets it so no later
        // case sees it.
        qputenv("PARVANE_SETTINGS", file.toLocal8Bit());
        const OptionIni ini(f.programFolder());
        // The store's settings and the modem keys go into Option.ini in the program folder, the
        // same folder open() hands to the window.
        f.settings().write(ini);
        ModemSettings::Write(ini, com, rate);
        return true;
    }

    void open() {
        // A second open() builds a fresh window that reads the queue again. The old window is
        // destroyed when the pointer is reassigned.
        w = std::make_unique<TMain>(f.programFolder(), std::make_unique<GammuModem>());
        w->show();
    }

    ~Desk() {
        // The window goes first, then the variable, so nothing can read PARVANE_SETTINGS after it
        // is unset.
        w.reset();
        qunsetenv("PARVANE_SETTINGS");
    }
};

// Fetches the backend column, skips the case when that backend is unavailable, and fails it when
// setUp fails. Extra arguments go to setUp, so MAKE_DESK(d, QString(), QString()) leaves port and
// rate empty.
#define MAKE_DESK(d, ...)                                                                          \
    QFETCH(QString, backend);                                                                      \
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);                                                        \
    Desk d(backend);                                                                               \
    QVERIFY(d.setUp(__VA_ARGS__));

} // namespace

class TestSmsWindow : public QObject {
    Q_OBJECT

private slots:
    void startUpListsTheQueue_data() { AddBackendRows(); }
    void startUpListsTheQueue();
    void startUpWithoutStore();
    void startRefusesMissingSettings_data();
    void startRefusesMissingSettings();
    void startSendsAndPauses_data() { AddBackendRows(); }
    void startSendsAndPauses();
    void pauseOrExitDuringAPass_data();
    void pauseOrExitDuringAPass();
    void silentModemDoesNotStart();
    void deletes_data();
    void deletes();
    void deleteSelectedRow_data() { AddBackendRows(); }
    void deleteSelectedRow();
    void settingsDialog_data();
    void settingsDialog();
    void settingsSaveButtonFollowsTheLatestTest();
    void testDialog();
    void windowFrameTrayAndExit();
};

void TestSmsWindow::startUpListsTheQueue() {
    MAKE_DESK(d);
    QSqlDatabase db = d.f.db();
    queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    queue(db, QStringLiteral("13800000002"), QStringLiteral("二"), SmsQueue::Sent);
    queue(db, QStringLiteral("13800000003"), QStringLiteral("三"), SmsQueue::Failed);
    d.open();
    TMain& w = *d.w;
    QCOMPARE(logLines(w), QStringList{QStringLiteral("数据库已经成功连接.")});
    // The Sent row is not listed. Only the queued and failed rows appear, in the order they were
    // queued.
    QCOMPARE(w.aqyQy->rowCount(), 2);
    QCOMPARE(w.aqyQy->item(0, 0)->text(), QStringLiteral("一"));
    QCOMPARE(w.aqyQy->item(1, 2)->text(), SmsQueue::Failed);
    QCOMPARE(w.aqyQy->item(1, 3)->text(), QStringLiteral("2026-12-14 10:00:00"));
    // Port and rate come from Option.ini at start-up, before the service is started.
    QCOMPARE(w.ModemPort, QString::number(kPort));
    QCOMPARE(w.ModemBaud, QStringLiteral("9600"));
    QCOMPARE(w.Label1->text(), QStringLiteral("停止"));
    QVERIFY(w.Button1->isEnabled() && w.Button2->isEnabled());
    // Dispatch does not start on its own; it waits for Button1.
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(d.messages.entries().isEmpty());
}

void TestSmsWindow::startUpWithoutStore() {
    QTemporaryDir folder;
    const OptionIni ini(folder.path());
    DatabaseSettings settings;
    settings.SqlServerIp = QStringLiteral("(local)");
    settings.Database = QStringLiteral("Sorvel");
    settings.WindowsNT = QStringLiteral("1");
    settings.write(ini); // no DATA/Sorvel.db there
    MessageRecorder messages;
    TMain w(folder.path(), std::make_unique<GammuModem>());
    w.show();
    // The failure is both logged and shown as one error box, and the grid stays empty.
    QCOMPARE(logLines(w), QStringList{QStringLiteral("数据库连接失败!!!")});
    QCOMPARE(messages.entries().size(), 1);
    QCOMPARE(messages.last().text, QStringLiteral("数据库无法连接!!"));
    QCOMPARE(messages.last().caption, QStringLiteral("错误"));
    QCOMPARE(messages.last().icon, MessageIcon::Error);
    QCOMPARE(w.aqyQy->rowCount(), 0);
}

void TestSmsWindow::startRefusesMissingSettings_data() {
    QTest::addColumn<QString>("com");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("logged");
    // An empty port or rate is refused with a message that is also logged. A non-numeric value
    // fails conversion with a box that is shown but not logged.
    QTest::newRow("no port") << ""
                             << "9600"
                             << "短信猫端口号参数没有设置." << true;
    QTest::newRow("no rate") << "7"
                             << ""
                             << "短信猫波特率参数没有设置." << true;
    QTest::newRow("port not a number") << "COM7"
                                       << "9600"
                                       << "'COM7' is not a valid integer value" << false;
    QTest::newRow("rate not a number") << "7"
                                       << "9600bps"
                                       << "'9600bps' is not a valid integer value" << false;
}

void TestSmsWindow::startRefusesMissingSettings() {
    QFETCH(QString, com);
    QFETCH(QString, rate);
    QFETCH(QString, message);
    QFETCH(bool, logged);
    Desk d(QStringLiteral("sqlite"));
    QVERIFY(d.setUp(com, rate));
    d.open();
    TMain& w = *d.w;
    w.Button1->click();
    QCOMPARE(d.messages.texts(), QStringList{message});
    // The log holds the start-up line plus the refusal when it is logged, otherwise the start-up
    // line alone.
    QCOMPARE(logLines(w).size(), logged ? 2 : 1);
    if (logged) {
        QCOMPARE(logLines(w).last(), message);
    }
    QVERIFY(w.Button1->isEnabled() && w.Button2->isEnabled());
    QCOMPARE(w.Label1->text(), QStringLiteral("停止"));
    QVERIFY(!w.Timer1->isActive());
    // No command reached the modem, so the settings were refused before any port was used.
    QVERIFY(d.sim.commands().isEmpty());
}

void TestSmsWindow::startSendsAndPauses() {
    MAKE_DESK(d);
    QSqlDatabase db = d.f.db();
    const qint64 row = queue(db, QStringLiteral("13800000001"), QStringLiteral("您好"));
    d.open();
    TMain& w = *d.w;

    w.Button1->click();
    // mid(1) skips the database line that was logged at start-up.
    QCOMPARE(logLines(w).mid(1),
             (QStringList{QStringLiteral("短信猫硬件已经连接成功.端口是:7，波特率是:9600"),
                          QStringLiteral("短信猫程序开始服务.")}));
    QVERIFY(!w.Button1->isEnabled() && w.Button2->isEnabled());
    QCOMPARE(w.Label1->text(), QStringLiteral("正常运行中"));
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 5000);

    // The pass is called directly instead of waiting 5000 ms for the timer.
    w.Timer1Timer();
    QCOMPARE(d.sim.delivered(), (QList<QPair<QString, QString>>{
                                    {QStringLiteral("13800000001"), QStringLiteral("您好")}}));
    QCOMPARE(ExecScalar(db, QStringLiteral("SELECT State FROM SmsTable WHERE Auid = :id"),
                        {{QStringLiteral("id"), row}})
                 .toString(),
             SmsQueue::Sent);
    // The sent row leaves the grid, which never shows Sent rows.
    QCOMPARE(w.aqyQy->rowCount(), 0);
    QVERIFY(w.Timer1->isActive()); // the next pass 5000 ms after this one

    // A store error in a pass goes to the log; dispatching goes on.
    ExecChange(db, QStringLiteral("ALTER TABLE SmsTable RENAME TO SmsTableAway"));
    w.Timer1Timer();
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Label1->text(), QStringLiteral("正常运行中"));
    QVERIFY(d.messages.entries().isEmpty());
    ExecChange(db, QStringLiteral("ALTER TABLE SmsTableAway RENAME TO SmsTable"));
    queue(db, QStringLiteral("13800000002"), QStringLiteral("再见"));
    w.Timer1Timer();
    // The pass after the rename back sends the new row. The count of 2 includes the one sent
    // earlier.
    QCOMPARE(d.sim.delivered().size(), 2);

    w.Button2->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("已经断开短信猫连接."));
    QVERIFY(w.Button1->isEnabled() && w.Button2->isEnabled());
    QCOMPARE(w.Label1->text(), QStringLiteral("停止"));
    // After the pause both buttons are enabled again and the timer is stopped.
    QVERIFY(!w.Timer1->isActive());
}

void TestSmsWindow::pauseOrExitDuringAPass_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("exit");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, pause", backend) << backend << false;
        QTest::addRow("%s, exit from the tray", backend) << backend << true;
    }
}

// The click waits in the event queue and is handled while the pass processes events before its
// first send: nothing goes out on the closed modem and the window outlives the pass.
void TestSmsWindow::pauseOrExitDuringAPass() {
    QFETCH(bool, exit);
    MAKE_DESK(d);
    QSqlDatabase db = d.f.db();
    queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    queue(db, QStringLiteral("13800000002"), QStringLiteral("二"));
    d.open();
    TMain& w = *d.w;
    w.Button1->click();
    QVERIFY(w.Timer1->isActive());
    // The spy is set up before the pass, because the exit path emits closed during it.
    QSignalSpy closed(&w, &TMain::closed);
    QMetaObject::invokeMethod(
        &w, [&w, exit] { exit ? w.N2->trigger() : w.Button2->click(); }, Qt::QueuedConnection);
    w.Timer1Timer();

    // No PDU reached the modem, so neither queued row was attempted.
    QVERIFY(d.sim.pdus().isEmpty());
    QCOMPARE(count(db, QStringLiteral("State = '未发送'")), 2);
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(closed.size(), exit ? 1 : 0);
    // PassRunning is false, so the pass returned even after an exit was requested.
    QVERIFY(!w.PassRunning());
}

void TestSmsWindow::silentModemDoesNotStart() {
    Desk d(QStringLiteral("sqlite"));
    QVERIFY(d.setUp());
    // A silent simulator answers nothing, so the connection attempt fails.
    d.sim.setSilent(true);
    d.open();
    TMain& w = *d.w;
    w.Button1->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("短信猫硬件连接失败.端口是:7，波特率是:9600"));
    QVERIFY(w.Button1->isEnabled());
    // Unlike a refused setting, a failed connection leaves Button2 disabled.
    QVERIFY(!w.Button2->isEnabled());
    QCOMPARE(w.Label1->text(), QStringLiteral("停止"));
    QVERIFY(!w.Timer1->isActive());
}

// Each row names the button clicked, the rows seeded, whether the service runs, the answer to the
// confirm box, the boxes expected, and the states left in Auid order.
void TestSmsWindow::deletes_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("onlySentRows"); // else one row of each state
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("statesLeft");
    const QString sent = SmsQueue::Sent, queued = SmsQueue::Queued, failed = SmsQueue::Failed;
    const QString done = QStringLiteral("操作完成.");
    const QString pauseFirst = QStringLiteral("先\"暂停服务\".");
    // With only a sent row the grid is empty. Button4 still asks and deletes that row, while
    // Button6 and Button5 neither ask nor delete, so the sent row stays. While running, deletes
    // are refused with pauseFirst.
    for (const char* backend : {"sqlite", "postgresql"}) {
        // Adds a named row for the backend and returns a pointer to its data stream, so the other
        // columns can be appended through *row(...) <<.
        auto row = [&](const char* name) {
            return &(QTest::addRow("%s, %s", backend, name) << QString::fromLatin1(backend));
        };
        *row("sent rows") << "Button4" << false << false << true
                          << QStringList{QStringLiteral("你确定要删除\"已成功发送\"的记录吗？"),
                                         done}
                          << QStringList{queued, failed};
        *row("sent rows with an empty grid")
            << "Button4" << true << false << true
            << QStringList{QStringLiteral("你确定要删除\"已成功发送\"的记录吗？"), done}
            << QStringList{};
        *row("queued rows") << "Button5" << false << false << true
                            << QStringList{QStringLiteral("你确定要删除\"未发送\"的记录吗？"), done}
                            << QStringList{sent, failed};
        *row("queued rows, answered no")
            << "Button5" << false << false << false
            << QStringList{QStringLiteral("你确定要删除\"未发送\"的记录吗？")}
            << QStringList{sent, queued, failed};
        *row("failed rows") << "Button10" << false << false << true
                            << QStringList{QStringLiteral("你确定要删除\"发送失败\"的记录吗？"),
                                           done}
                            << QStringList{sent, queued};
        *row("every row") << "Button6" << false << false << true
                          << QStringList{QStringLiteral("你确定要全部删除吗？"), done}
                          << QStringList{};
        *row("every row with an empty grid")
            << "Button6" << true << false << true << QStringList{} << QStringList{sent};
        *row("queued rows with an empty grid")
            << "Button5" << true << false << true << QStringList{} << QStringList{sent};
        *row("failed rows while running")
            << "Button10" << false << true << true << QStringList{pauseFirst}
            << QStringList{sent, queued, failed};
        *row("sent rows while running")
            << "Button4" << false << true << true << QStringList{pauseFirst}
            << QStringList{sent, queued, failed};
    }
}

void TestSmsWindow::deletes() {
    QFETCH(QString, button);
    QFETCH(bool, onlySentRows);
    QFETCH(bool, running);
    QFETCH(bool, yes);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, statesLeft);
    MAKE_DESK(d);
    QSqlDatabase db = d.f.db();
    queue(db, QStringLiteral("13800000001"), QStringLiteral("一"), SmsQueue::Sent);
    if (!onlySentRows) {
        queue(db, QStringLiteral("13800000002"), QStringLiteral("二"), SmsQueue::Queued);
        queue(db, QStringLiteral("13800000003"), QStringLiteral("三"), SmsQueue::Failed);
    }
    d.open();
    TMain& w = *d.w;
    // Starting the service first makes the delete buttons answer with the pause message.
    if (running) {
        w.Button1->click();
        QVERIFY(w.ServiceRunning());
    }
    // The answer is set before the click, because the confirm box is modal.
    d.messages.answer(yes ? MessageAnswer::Yes : MessageAnswer::No);
    // Control finds the button by its object name, for example Button5.
    Control<QPushButton>(w, button.toLatin1().constData())->click();

    QCOMPARE(d.messages.texts(), messages);
    // Only confirm boxes are checked for their caption and Yes/No buttons.
    if (!messages.isEmpty() && messages.first().startsWith(QStringLiteral("你确定"))) {
        QCOMPARE(d.messages.entries().first().caption, QStringLiteral("删除"));
        QCOMPARE(d.messages.entries().first().buttons, MessageButtons::YesNo);
    }
    QStringList left;
    QSqlQuery q = ExecStatement(db, QStringLiteral("SELECT State FROM SmsTable ORDER BY Auid"));
    while (q.next()) {
        left << q.value(0).toString();
    }
    QCOMPARE(left, statesLeft);
    // The grid shows every remaining row except Sent ones. For example, statesLeft of queued and
    // failed gives 2 rows.
    QCOMPARE(w.aqyQy->rowCount(),
             static_cast<int>(statesLeft.size() - statesLeft.count(SmsQueue::Sent)));
}

void TestSmsWindow::deleteSelectedRow() {
    MAKE_DESK(d);
    QSqlDatabase db = d.f.db();
    queue(db, QStringLiteral("13800000001"), QStringLiteral("一"), SmsQueue::Sent);
    d.open();
    d.w->Button3->click(); // the grid is empty: the sent row stays
    QCOMPARE(count(db), 1);

    const qint64 first = queue(db, QStringLiteral("13800000002"), QStringLiteral("二"));
    const qint64 second = queue(db, QStringLiteral("13800000003"), QStringLiteral("三"));
    // A second open rebuilds the window so that the two new rows are listed.
    d.open();
    TMain& w = *d.w;
    QCOMPARE(w.GridKeys(), (QList<qint64>{first, second}));
    // Selects the second grid row, so Button3 deletes that row and keeps first.
    w.DBGridEh1->setCurrentIndex(w.aqyQy->index(1, 1));
    w.Button3->click();
    QCOMPARE(w.GridKeys(), QList<qint64>{first});
    // Two rows are left: the sent row and first.
    QCOMPARE(count(db), 2);
    QVERIFY(d.messages.entries().isEmpty());
    // Deleting a row sends nothing and shows no box.
    QVERIFY(d.sim.pdus().isEmpty());
}

void TestSmsWindow::settingsDialog_data() {
    QTest::addColumn<QString>("backend");
    // existingFlag seeds OptionTable's row 2 before the window opens, and flagAfter is what row 2
    // holds after the dialog. A good save writes 1 when row 2 is absent and keeps an existing 0 or
    // 1. A non-numeric port saves nothing, so row 2 stays absent and the saved port stays empty.
    QTest::addColumn<int>("existingFlag"); // -1: no row 2
    QTest::addColumn<QString>("com");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("flagAfter"); // -1: no row 2
    QTest::addColumn<QString>("savedCom");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, first save", backend)
            << backend << -1 << "7" << QStringList{"测试成功.", "保存成功."} << 1 << "7";
        QTest::addRow("%s, flag true", backend)
            << backend << 1 << "7" << QStringList{"测试成功.", "保存成功."} << 1 << "7";
        QTest::addRow("%s, flag false stays", backend)
            << backend << 0 << "7" << QStringList{"测试成功.", "保存成功."} << 0 << "7";
        QTest::addRow("%s, port not a number", backend)
            << backend << -1 << "seven" << QStringList{"'seven' is not a valid integer value"} << -1
            << "";
    }
}

void TestSmsWindow::settingsDialog() {
    QFETCH(int, existingFlag);
    QFETCH(QString, com);
    QFETCH(QStringList, messages);
    QFETCH(int, flagAfter);
    QFETCH(QString, savedCom);
    // Port and rate are left empty, so the dialog shows its defaults: port 1 and 9600, as checked
    // below.
    MAKE_DESK(d, QString(), QString());
    QSqlDatabase db = d.f.db();
    // Row 2 is removed so each case starts from its own existingFlag.
    ExecChange(db, QStringLiteral("DELETE FROM OptionTable WHERE olnyId = 2"));
    if (existingFlag >= 0) {
        ExecChange(db, QStringLiteral("INSERT INTO OptionTable (olnyId, boolValue) VALUES (2, :v)"),
                   {{QStringLiteral("v"), existingFlag}});
    }
    d.open();
    TMain& w = *d.w;
    ModalScript script;
    QString shownCom, shownRate;
    // Runs inside the modal dialog that Button7 opens. A failing QVERIFY here returns only from
    // the lambda.
    script.then([&](TModalForm& form) {
        auto& dialog = static_cast<TfrmSetting&>(form);
        shownCom = dialog.edtCom->text();
        shownRate = dialog.edtRate->text();
        QVERIFY(!dialog.Button1->isEnabled());
        // The first test runs on port 1, which has no device. It fails, and Button1 stays off.
        Click(form, "Button3");
        Type(form, "edtCom", com);
        // An edit after the test: the values must be tested again.
        QVERIFY(!dialog.Button1->isEnabled());
        // Retests with the typed port. Only a passing test enables Button1, so with seven the
        // click on Button1 does nothing.
        Click(form, "Button3");
        Click(form, "Button1");
        // A successful save closes the dialog. Otherwise Button2 closes it, so that the modal call
        // returns.
        if (form.isOpen()) {
            Click(form, "Button2");
        }
    });
    w.Button7->click();
    QCOMPARE(shownCom, QStringLiteral("1"));
    QCOMPARE(shownRate, QStringLiteral("9600"));
    // The first test, on port 1, found no modem.
    QCOMPARE(d.messages.texts().first(),
             QStringLiteral("检测不到短信猫硬件，请检查填写参数是否正确."));
    QCOMPARE(d.messages.texts().mid(1), messages);
    const QVariant flag =
        ExecScalar(db, QStringLiteral("SELECT boolValue FROM OptionTable WHERE olnyId = 2"));
    QCOMPARE(flag.isNull() ? -1 : flag.toInt(), flagAfter);
    // The saved port is in both Option.ini and the window's ModemPort. With seven, nothing is
    // saved and both are empty.
    QCOMPARE(ModemSettings::ReadCom(w.ini()), savedCom);
    QCOMPARE(w.ModemPort, savedCom);
}

// "确定" follows the latest test: a failed test after a good one turns it off again.
void TestSmsWindow::settingsSaveButtonFollowsTheLatestTest() {
    Desk d(QStringLiteral("sqlite"));
    QVERIFY(d.setUp());
    d.open();
    // The dialog is built directly with the window's ini and modem, and RunModal below then runs
    // the script.
    TfrmSetting dialog(d.w->ini(), QString(), d.w->modem(), d.w.get());
    ModalScript script;
    script.then([&](TModalForm&) {
        QCOMPARE(dialog.edtCom->text(), QStringLiteral("7"));
        dialog.Button3->click();
        QVERIFY(dialog.Button1->isEnabled());
        // Silencing the modem makes the next test fail while Button1 is still on.
        d.sim.setSilent(true);
        dialog.Button3->click();
        QVERIFY(!dialog.Button1->isEnabled());
        dialog.Button2->click();
    });
    dialog.RunModal();
    QCOMPARE(d.messages.texts(),
             (QStringList{QStringLiteral("测试成功."),
                          QStringLiteral("检测不到短信猫硬件，请检查填写参数是否正确.")}));
}

void TestSmsWindow::testDialog() {
    Desk d(QStringLiteral("sqlite"));
    QVERIFY(d.setUp());
    d.open();
    TMain& w = *d.w;

    // Service stopped: the dialog connects, sends and disconnects what it connected.
    ModalScript script;
    script.then([&](TModalForm& form) {
        auto& dialog = static_cast<TfrmTest&>(form);
        // With the service stopped, the dialog opens with Button1 off and Button2 on. Clicking
        // Button2 connects and swaps the two.
        QVERIFY(!dialog.Button1->isEnabled() && dialog.Button2->isEnabled());
        QCOMPARE(dialog.Label3->text(), QStringLiteral("提示:"));
        Click(form, "Button2");
        QVERIFY(dialog.Button1->isEnabled() && !dialog.Button2->isEnabled());
        QCOMPARE(dialog.ConnectResult, QStringLiteral("OK"));
        Type(form, "edtTel", QStringLiteral("13800000001"));
        Click(form, "Button1"); // no text: nothing happens
        // Leading and trailing spaces are sent exactly as typed, as the delivered check shows.
        dialog.Memo1->setPlainText(QStringLiteral(" 测试 "));
        Click(form, "Button1");
        Click(form, "Button3");
    });
    w.Button11->click();
    QCOMPARE(d.messages.texts(),
             (QStringList{QStringLiteral("连接成功."), QStringLiteral("发送成功.")}));
    QCOMPARE(d.sim.delivered(), (QList<QPair<QString, QString>>{
                                    {QStringLiteral("13800000001"), QStringLiteral(" 测试 ")}}));
    // After the dialog closes the modem is disconnected again, so a direct send does not return 1.
    QVERIFY(w.modem().Sms_Send(QStringLiteral("13800000001"), QStringLiteral("x")) != 1);

    // Service running: sending at once, and the service's connection stays open after.
    d.messages.clear();
    w.Button1->click();
    script.then([&](TModalForm& form) {
        auto& dialog = static_cast<TfrmTest&>(form);
        // With the service already connected, Button1 is enabled as soon as the dialog opens.
        QVERIFY(dialog.Button1->isEnabled() && !dialog.Button2->isEnabled());
        Type(form, "edtTel", QStringLiteral("13800000002"));
        dialog.Memo1->setPlainText(QStringLiteral("再测"));
        Click(form, "Button1");
        Click(form, "Button3");
    });
    w.Button11->click();
    QCOMPARE(d.messages.texts(), QStringList{QStringLiteral("发送成功.")});
    // The service's connection survives the dialog, so a direct send returns 1.
    QCOMPARE(w.modem().Sms_Send(QStringLiteral("13800000003"), QStringLiteral("y")), 1);
}

void TestSmsWindow::windowFrameTrayAndExit() {
    Desk d(QStringLiteral("sqlite"));
    QVERIFY(d.setUp());
    d.open();
    TMain& w = *d.w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Mirtane-短信猫服务程序"));
    // The frame has neither a close button nor a system menu.
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(w.CoolTrayIcon1->toolTip(), QStringLiteral("会员短信发送软件"));
    QCOMPARE(w.N1->text(), QStringLiteral("停止服务"));
    QCOMPARE(w.N2->text(), QStringLiteral("退出程序"));

    // The offscreen platform has no system tray: hiding only minimises.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    w.Button8->click();
    QVERIFY(w.isVisible());
    QVERIFY(w.isMinimized());
    w.showNormal();

    QSignalSpy closed(&w, &TMain::closed);
    // A close by the window manager asks as "退出(&Q)" does.
    d.messages.answer(MessageAnswer::No);
    // close() returns false because the answer No rejects the close event.
    QVERIFY(!w.close());
    QCOMPARE(d.messages.texts(), QStringList{QStringLiteral("你确定要退出吗？")});
    d.messages.answer(MessageAnswer::No);
    w.Button9->click();
    QCOMPARE(closed.size(), 0);
    QVERIFY(w.isVisible());
    d.messages.answer(MessageAnswer::Yes);
    w.Button9->click();
    QCOMPARE(closed.size(), 1);
    // Three boxes were shown, one per exit request, and only the last was answered Yes.
    QCOMPARE(d.messages.texts().size(), 3);
}

// Needs a full application for the window and its dialogs, unlike the store test's GUI-less main.
QTEST_MAIN(TestSmsWindow)
#include "test_sms_window.moc"
