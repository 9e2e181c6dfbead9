// The operation-log viewer as the options dialog opens it (OpenSystemLog): its list, the filter
// dialog, the search and the export, on both stores.
#include "Clock.h"
#include "DataGrid.h"
#include "DataMaintenance.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "SaveFileDialog.h"
#include "StoreFixture.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmLogFilter.h"
#include "TfrmMain.h"
#include "TfrmSystemLog.h"

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The day the fixed clock is set to in init; the filter's date pickers open on it.
const QDate today(2026, 12, 14);

// The main window signed in as 1001 on a fresh store, and an options dialog over it: the owner
// that opens the viewer.
struct Desk {
    // Members are built in declaration order, so the store exists before main opens its folder and
    // main exists before options takes it as parent.
    StoreFixture store;
    TfrmMain main;
    QDialog options;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()), options(&main) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        // Opens the data module's connection directly, without the sign-in that StartUp would run,
        // and qFatal aborts the whole test run if it fails.
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // Sets the signed-in user directly, as a sign-in would.
        main.CurUserNo = 1001;
    }

    void log(const QString& at, int userNo, const QString& remark) {
        // Bound parameters store each remark exactly as given, backslash and percent included.
        store.store().exec("INSERT INTO Applog (logDate, UserNo, Remark) VALUES (:d, :u, :r)",
                           {{"d", at}, {"u", userNo}, {"r", remark}});
    }
};

// Rows around today's edges, two operators, remarks with pattern characters, case and Chinese.
void fillLog(Desk& d) {
    // Inserted in time order so Auids 1 to 7 follow the trailing numbers; rows 1 and 7 lie one
    // second outside today on either side to test the filter's day bounds.
    d.log("2026-12-13 23:59:59", 1001, "a_b");             // 1: yesterday's last second
    d.log("2026-12-14 00:00:00", 1001, "axb");             // 2: today's first second
    d.log("2026-12-14 08:00:00", 1002, "a\\b");            // 3
    d.log("2026-12-14 12:00:00", 1002, "充值100%完成");    // 4
    d.log("2026-12-14 13:00:00", 1001, "充值100元已完成"); // 5
    d.log("2026-12-14 23:59:59", 1001, "UPPER Case");      // 6: today's last second
    d.log("2026-12-15 00:00:00", 1001, "登陆系统");        // 7: tomorrow
}

// Reads one column by field name as the grid's model shows it, one text per row.
QStringList column(DataGrid* grid, const char* field) {
    QStringList values;
    const int c = grid->columnOf(QLatin1String(field));
    for (int row = 0; row < grid->rowCount(); ++row) {
        values << grid->model()->index(row, c).data().toString();
    }
    return values;
}

QStringList auids(TfrmSystemLog& viewer) {
    return column(viewer.DBGridEh1, "Auid");
}

// Opens the viewer over the options dialog and hands it to `body`; further steps serve the
// windows that `body` opens.
void withViewer(Desk& d, std::function<void(TfrmSystemLog&)> body,
                QList<ModalScript::Step> then = {}) {
    // The first window must be the viewer, or the cast fails. QVERIFY inside a step returns from
    // that step only, which is why ran is checked after OpenSystemLog returns.
    ModalScript script;
    bool ran = false;
    script.then([&](TModalForm& form) {
        auto* viewer = qobject_cast<TfrmSystemLog*>(&form);
        QVERIFY(viewer);
        ran = true;
        body(*viewer);
    });
    // Later steps are queued after the viewer's and serve, in order, the windows opened from
    // within body.
    for (ModalScript::Step& s : then) {
        script.then(std::move(s));
    }
    OpenSystemLog(&d.options);
    QVERIFY(ran);
    // Every queued step must have been used, so a window that body should have opened but did not
    // fails the test.
    QCOMPARE(script.stepsLeft(), 0);
}

// Dumps a written spreadsheet to JSON with the Python script at XLS_DUMP, waiting up to 300000 ms;
// a timeout or non-zero exit prints the script's error output and returns an empty object, which
// the caller rejects.
QJsonObject readXls(const QString& path) {
    QProcess p;
    p.start("/usr/bin/python3", {XLS_DUMP, path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

class TestSystemLog : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::Fix(QDateTime(today, QTime(10, 0, 0))); }
    void cleanup() { Clock::Fix({}); }

    void opensOnEveryRowAndCloses_data() { AddBackendRows(); }
    void opensOnEveryRowAndCloses();
    void filter_data();
    void filter();
    void filterCancelKeepsTheRows_data() { AddBackendRows(); }
    void filterCancelKeepsTheRows();
    void search_data();
    void search();
    void exportWritesEveryRow_data() { AddBackendRows(); }
    void exportWritesEveryRow();
    void emptiedLogListsItsOwnRow_data() { AddBackendRows(); }
    void emptiedLogListsItsOwnRow();
};

// Unfiltered, the viewer lists all seven rows, earliest first, under the four column titles; its
// close button shuts it.
void TestSystemLog::opensOnEveryRowAndCloses() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fillLog(d);
    withViewer(d, [&](TfrmSystemLog& v) {
        QCOMPARE(v.windowTitle(), QString("日志管理"));
        QCOMPARE(v.DBGridEh1->columnTitle(0), QString("序号"));
        QCOMPARE(v.DBGridEh1->columnTitle(1), QString("时间"));
        QCOMPARE(v.DBGridEh1->columnTitle(2), QString("操作人编号"));
        QCOMPARE(v.DBGridEh1->columnTitle(3), QString("操作内容"));
        QCOMPARE(auids(v), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
        QCOMPARE(column(v.DBGridEh1, "logDate").first(), QString("2026-12-13 23:59:59"));
        QCOMPARE(column(v.DBGridEh1, "UserNo").at(2), QString("1002"));
        QCOMPARE(column(v.DBGridEh1, "Remark").at(2), QString("a\\b"));
        QCOMPARE(v.ToolButton5->text(), QString("筛选"));
        QCOMPARE(v.ToolButton1->text(), QString("导出日志"));
        QCOMPARE(v.N1->text(), QString("模糊查询"));
        v.ToolButton3->click();
        QVERIFY(!v.isOpen());
    });
    // The query belongs to the data module and stays open after the viewer closed.
    QVERIFY(d.main.dmm->aqyLog->isOpen());
    QCOMPARE(d.main.dmm->aqyLog->recordCount(), 7);
}

// Each end date counts whole, from its first to its last second, so today alone yields rows 2 to 6
// and leaves out 1 and 7. A start after the end gives no rows rather than an error; the operator
// number is trimmed, and text that is not an integer or does not fit one is refused with a
// message.
void TestSystemLog::filter_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QStringList>("expected"); // Auids; empty with an error
    QTest::addColumn<QString>("error");
    const QDate yesterday = today.addDays(-1);
    const QDate tomorrow = today.addDays(1);
    struct Case {
        const char* name;
        QDate start, end;
        const char* userNo;
        QStringList expected;
        const char* error;
    };
    const QList<Case> cases = {
        {"today, from 00:00:00 to 23:59:59", today, today, "", {"2", "3", "4", "5", "6"}, ""},
        {"yesterday to tomorrow", yesterday, tomorrow, "", {"1", "2", "3", "4", "5", "6", "7"}, ""},
        {"start after end", tomorrow, today, "", {}, ""},
        {"one operator", today, today, "1001", {"2", "5", "6"}, ""},
        {"operator with spaces", today, today, " 1001 ", {"2", "5", "6"}, ""},
        {"operator without rows", today, today, "1003", {}, ""},
        {"operator not a number", today, today, "abc", {}, "操作员编号“abc”不是整数。"},
        {"operator too large",
         today,
         today,
         "99999999999",
         {},
         "操作员编号“99999999999”不是整数。"},
    };
    // Each case is added once per backend so both stores' queries are checked.
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const Case& c : cases) {
            QTest::addRow("%s, %s", backend, c.name)
                << QString(backend) << c.start << c.end << QString(c.userNo) << c.expected
                << QString(c.error);
        }
    }
}

void TestSystemLog::filter() {
    QFETCH(QString, backend);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, userNo);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fillLog(d);
    MessageRecorder messages;
    withViewer(d,
               [&](TfrmSystemLog& v) {
                   v.ToolButton5->click();
                   QCOMPARE(auids(v), expected);
               },
               {[&](TModalForm& form) {
                   auto* filter = qobject_cast<TfrmLogFilter*>(&form);
                   QVERIFY(filter);
                   QCOMPARE(filter->windowTitle(), QString("过滤"));
                   // Both pickers start on today.
                   QCOMPARE(filter->dtp1->date(), today);
                   QCOMPARE(filter->dtp2->date(), today);
                   filter->dtp1->setDate(start);
                   filter->dtp2->setDate(end);
                   filter->edtUserNo->setText(userNo);
                   filter->Button1->click();
                   // An accepted filter closes the dialog silently; body checks the viewer's rows
                   // after the click returns.
                   if (error.isEmpty()) {
                       QVERIFY(!filter->isOpen());
                       QVERIFY(messages.entries().isEmpty());
                       return;
                   }
                   // Refused: the reason shown, the dialog stays open and the list is empty.
                   QVERIFY(filter->isOpen());
                   QCOMPARE(messages.entries().size(), 1);
                   QVERIFY(messages.last().plainMessage);
                   QCOMPARE(messages.lastText(), error);
                   // A refused filter also leaves the module's query empty rather than keeping the
                   // earlier rows.
                   QCOMPARE(d.main.dmm->aqyLog->recordCount(), 0);
                   filter->Button2->click();
                   QVERIFY(!filter->isOpen());
               }});
}

// Cancelling keeps all seven rows even though an operator number was typed.
void TestSystemLog::filterCancelKeepsTheRows() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fillLog(d);
    withViewer(d,
               [&](TfrmSystemLog& v) {
                   v.ToolButton5->click();
                   QCOMPARE(auids(v).size(), 7);
               },
               {[&](TModalForm& form) {
                   auto* filter = qobject_cast<TfrmLogFilter*>(&form);
                   filter->edtUserNo->setText("1002");
                   filter->Button2->click();
               }});
}

// nullopt means the input box is cancelled, which differs from an empty answer. Empty or blank
// answers keep every row; _ and % act as wildcards, so "a_b" matches a_b, axb and a\b; a backslash
// is an ordinary character and letter case is ignored.
void TestSystemLog::search_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QStringList>("expected"); // Auids, by time
    const QStringList all = {"1", "2", "3", "4", "5", "6", "7"};
    const QList<std::tuple<const char*, std::optional<QString>, QStringList>> cases = {
        {"cancelled", std::nullopt, all},
        {"empty answer", QString(), all},
        {"blank answer", QString("  "), all},
        {"underscore matches any one character", QString("a_b"), {"1", "2", "3"}},
        {"percent matches any run", QString("100%完成"), {"4", "5"}},
        {"lone percent matches every row", QString("%"), all},
        {"backslash is an ordinary character", QString("a\\b"), {"3"}},
        {"whatever the case", QString("upper case"), {"6"}},
        {"Chinese text", QString("登陆"), {"7"}},
        {"no match", QString("删除"), {}},
    };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, answer, expected] : cases) {
            QTest::addRow("%s, %s", backend, name) << QString(backend) << answer << expected;
        }
    }
}

void TestSystemLog::search() {
    QFETCH(QString, backend);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QStringList, expected);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fillLog(d);
    MessageRecorder messages;
    // The queued answer is what the viewer's next input box returns.
    messages.answerInput(answer);
    withViewer(d, [&](TfrmSystemLog& v) {
        v.N1->trigger();
        QCOMPARE(messages.entries().size(), 1);
        QVERIFY(messages.last().inputBox);
        QCOMPARE(messages.last().caption, QString("查找"));
        QCOMPARE(messages.last().text, QString("输入要查找的内容"));
        QCOMPARE(auids(v), expected);
    });
}

void TestSystemLog::exportWritesEveryRow() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fillLog(d);
    QTemporaryDir dir;
    QString chosen;
    // The hook replaces the save dialog, returning whatever chosen holds at each click; the
    // earlier hook is restored afterwards.
    const SaveFileHook previous = SetSaveFileHook([&] { return chosen; });
    withViewer(d, [&](TfrmSystemLog& v) {
        // ".xls" is appended to each chosen name, even one already ending in it, which gives x.xls
        // and x.xls.xls.
        for (const QString& name : {QString("x"), QString("x.xls")}) {
            chosen = dir.filePath(name);
            v.ToolButton1->click();
        }
        chosen.clear(); // a cancelled dialog writes nothing
        v.ToolButton1->click();
    });
    SetSaveFileHook(previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"x.xls", "x.xls.xls"}));

    // Each file holds one sheet with a title row and seven data rows; each cell is read as a pair
    // whose second element is its text.
    for (const char* file : {"x.xls", "x.xls.xls"}) {
        const QJsonObject book = readXls(dir.filePath(file));
        QVERIFY2(!book.isEmpty(), file);
        QCOMPARE(book["log"].toString(), QString());
        const QJsonArray rows = book["sheets"].toArray().at(0).toObject()["rows"].toArray();
        QCOMPARE(rows.size(), 8);
        QStringList titles;
        for (const QJsonValue& cell : rows.at(0).toArray()) {
            titles << cell.toArray().at(1).toString();
        }
        QCOMPARE(titles, QStringList({"序号", "时间", "操作人编号", "操作内容"}));
        const QJsonArray third = rows.at(3).toArray();
        // Numeric cells are compared as numbers so integer and decimal text both pass.
        QCOMPARE(third.at(0).toArray().at(1).toString().toDouble(), 3.0);
        QCOMPARE(third.at(1).toArray().at(1).toString(), QString("2026-12-14 08:00:00"));
        QCOMPARE(third.at(2).toArray().at(1).toString().toDouble(), 1002.0);
        QCOMPARE(third.at(3).toArray().at(1).toString(), QString("a\\b"));
        QCOMPARE(rows.at(4).toArray().at(3).toArray().at(1).toString(), QString("充值100%完成"));
    }
}

// Emptying the log removes all seven rows and writes one recording the action by user 1001 at the
// fixed time; that row gets Auid 1.
void TestSystemLog::emptiedLogListsItsOwnRow() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fillLog(d);
    DataMaintenance::Run(*d.main.dmm, DataMaintenance::Action::EmptyLog, 1001);
    withViewer(d, [&](TfrmSystemLog& v) {
        QCOMPARE(auids(v), QStringList({"1"}));
        QCOMPARE(column(v.DBGridEh1, "logDate"), QStringList({"2026-12-14 10:00:00"}));
        QCOMPARE(column(v.DBGridEh1, "UserNo"), QStringList({"1001"}));
        QCOMPARE(column(v.DBGridEh1, "Remark"), QStringList({"删除所有日志数据"}));
    });
}

QTEST_MAIN(TestSystemLog)
#include "test_system_log.moc"
