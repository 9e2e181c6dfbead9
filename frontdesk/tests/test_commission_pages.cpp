// The commission page a20 with its query dialog and the per-staff summary window, driven through
// their named controls on a signed-in main window over a store with sale lines around today's
// edges, on SQLite and PostgreSQL; printouts read back from PDF, exports with xlrd.
#include "Cancellation.h"
#include "Clock.h"
#include "DataGrid.h"
#include "GridPrint.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "ReceiptTesting.h"
#include "SaveFileDialog.h"
#include "StoreFixture.h"
#include "TPageCommission.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmTcfind.h"
#include "TfrmTchangSum.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <optional>

namespace {

// The fixed workstation clock that init installs before each case, so that "today" for the page,
// the query dialog and the summary is the day the Desk's sale lines are laid around; the seeded
// lines at the previous day's 23:59:59 and the next day's 00:00:00 then test both edges of that
// day.
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));

// A main window signed in as 1001. Staff by mpNo: 小李, 小王, "-1", one without a name, 小李子.
// Sale lines of deductions (card 88 has no CardInfo row):
//   12-13 23:59:59  修眉 1 × 9      小李    9     (yesterday's last second)
//   today 00:00:00  洗发 2 × 15.5   小李    3.10  (the day's first second)
//   today 12:00:00  护理 1 × 20     (null)  0
//                   染发 1.5 × 33.33 ("")   1.25  (Amt 49.995 rounds to 50.00)
//   today 13:00:00  烫发 1 × 100    "-1"    10
//   today 23:59:59  剪发 1 × 30     小王    5     (the day's last second, card 88)
//   12-15 00:00:00  修甲 1 × 7      小李    7     (tomorrow's first second)
//   12-10 09:00:00  洗头 1 × 50     小李子  0.10
// Not lines of a deduction: a line of today's top-up and one of an unpaid ticket, both 小李;
// a deduction of today cancelled with its line gone.
struct Desk {
    // Declared first because members are built in declaration order and destroyed in reverse, so
    // this recorder exists before the store and the window and outlives both, catching messages
    // raised while they are built or torn down.
    MessageRecorder unexpected; // a message no test expects never waits on screen
    StoreFixture store;
    // The window comes after the store: its constructor takes store.folder(), and the initializer
    // list runs in the order of these declarations, not in the order it is written.
    TfrmMain main;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        // The cipher key is placed on the window before the connection opens, and the same fixture
        // key is passed to OpenConnection and to the cancellation below.
        main.CipherKey = StoreFixture::Key;
        QString error;
        // A store that cannot open stops the whole run with the error text, since every case
        // depends on the seeded rows.
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // The window is signed in as user 1001 of shop 1001 before ApplyRights runs, in the same
        // order as the other main-window tests.
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.ApplyRights();

        DataModuleFixture& f = store.store();
        // The insertion order is the order the query dialog lists staff in: the dialog test
        // expects 小李, 小王, -1, an empty entry, 小李子. The empty QVariant stores a null name, which
        // the combo shows as an empty string.
        const QList<QPair<const char*, QVariant>> staff = {{"001", "小李"},
                                                           {"002", "小王"},
                                                           {"003", "-1"},
                                                           {"004", QVariant()},
                                                           {"005", "小李子"}};
        for (const auto& [no, name] : staff) {
            f.exec("INSERT INTO Employee (mpNo, mpName) VALUES (:no, :name)",
                   {{"no", QString(no)}, {"name", name}});
        }
        f.addCard("3054211", "张三");
        // Each call adds a money row of kind 2 (what the header calls a deduction) and returns its
        // id, which addSaleLine then takes as the owner of the line. The top-up below uses kind 1
        // instead.
        const auto deduction = [&f](const char* card, const char* amount, const char* date) {
            return f.addMoneyRow(2, card, amount, date);
        };
        f.addSaleLine(deduction("3054211", "9", "2026-12-13 23:59:59"), "修眉", "1", "9", "小李",
                      "9");
        f.addSaleLine(deduction("3054211", "31", "2026-12-14 00:00:00"), "洗发", "2", "15.5",
                      "小李", "3.10");
        // One deduction carrying two lines, one with a null staff name and one with an empty one.
        // Querying the nameless staff member must match both: commission 0 + 1.25 = 1.25 and
        // amount 20 + 50 = 70.
        const QString mixed = deduction("3054211", "70", "2026-12-14 12:00:00");
        f.addSaleLine(mixed, "护理", "1", "20", QString(), "0");
        // The amount 1.5 × 33.33 = 49.995, which the grid shows as 50.00; together with the 20 of
        // the line above this gives the deduction's 70.
        f.addSaleLine(mixed, "染发", "1.5", "33.33", "", "1.25");
        f.addSaleLine(deduction("3054211", "100", "2026-12-14 13:00:00"), "烫发", "1", "100", "-1",
                      "10");
        // Card 88 has no CardInfo row, yet its line is still listed, so the listing must not
        // depend on that card being known.
        f.addSaleLine(deduction("88", "30", "2026-12-14 23:59:59"), "剪发", "1", "30", "小王", "5");
        f.addSaleLine(deduction("3054211", "7", "2026-12-15 00:00:00"), "修甲", "1", "7", "小李",
                      "7");
        f.addSaleLine(deduction("3054211", "50", "2026-12-10 09:00:00"), "洗头", "1", "50",
                      "小李子", "0.1");
        // A line of today's top-up, named 小李 and dated inside every tested range. It must never
        // appear: the one-staff query for 小李 over the month returns only 修眉, 洗发 and 修甲.
        f.addSaleLine(f.addMoneyRow(1, "3054211", "500", "2026-12-14 09:00:00"), "充值行", "1", "1",
                      "小李", "1");
        // A line whose owner is an unpaid ticket rather than a money row, also named 小李; like the
        // top-up, no query may list it.
        f.addSaleLine("{UNPAID}", "未付", "1", "1", "小李", "1");
        // A deduction of today cancelled as the cancellation page does it.
        const QString cancelled =
            f.addMoneyRow(2, "3054211", "40", "2026-12-14 14:00:00", 1001, 1001, "KF1001T900");
        f.addSaleLine(cancelled, "撤销行", "1", "40", "小李", "4");
        // The bill is cancelled through the same FindBill and Run calls the cancellation page
        // uses. If the bill is not found or Run reports a refusal, the run stops, because every
        // expected total assumes this line is gone.
        const std::optional<Cancellation::Bill> bill = Cancellation::FindBill(
            main.dmm->cnn, Cancellation::Kind::Deduction, QStringLiteral("KF1001T900"));
        if (!bill || Cancellation::Run(*main.dmm, *bill, {1001, 1001, StoreFixture::Key}).refusal !=
                         Cancellation::Refusal::None) {
            qFatal("the deduction was not cancelled");
        }
    }

    // Each call clicks the page's button again, so a test can use it to re-enter the page;
    // entryListsTodayOfEverybody does this to check that re-entering restores today's lines of
    // everybody.
    TPageCommission& page() {
        main.Button("fbtnTiCheng")->click();
        return *qobject_cast<TPageCommission*>(main.Page("a20"));
    }
};

// Looks up the column by its field name, then reads the display value of every row as text. An
// empty grid gives an empty list.
QStringList column(DataGrid* grid, const char* field) {
    QStringList values;
    const int c = grid->columnOf(QLatin1String(field));
    for (int row = 0; row < grid->rowCount(); ++row) {
        values << grid->model()->index(row, c).data().toString();
    }
    return values;
}

// Each listed line as "date|staff|commission|goods|qty|unit|price|amount", as the grid shows it.
QStringList lines(DataGrid* grid) {
    // Reads each field's column whole first, then walks the rows, taking the row-th cell of each
    // column.
    QStringList rows;
    const char* fields[] = {"Rdate", "Employee", "Ticheng", "Goodsname",
                            "Qty",   "Danwei",   "Price",   "Amt"};
    QList<QStringList> columns;
    for (const char* field : fields) {
        columns << column(grid, field);
    }
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (const QStringList& c : columns) {
            cells << c[row];
        }
        rows << cells.join('|');
    }
    return rows;
}

// The goods of the listed lines, in order.
QStringList goods(DataGrid* grid) {
    return column(grid, "Goodsname");
}

// Each summary row as "staff=total".
QStringList totals(DataGrid* grid) {
    // Pairs the Employee and tc columns row by row, so a nameless row reads "=1.25".
    QStringList rows;
    const QStringList staff = column(grid, "Employee");
    const QStringList sums = column(grid, "tc");
    for (int row = 0; row < staff.size(); ++row) {
        rows << staff[row] + '=' + sums[row];
    }
    return rows;
}

// Both strings must be in the "yyyy-MM-dd HH:mm:ss" format. The dialog keeps date and time in
// separate editors, so each half of the parsed value goes to its own control.
void setRange(TModalForm& w, const QString& start, const QString& end) {
    const QDateTime s = QDateTime::fromString(start, "yyyy-MM-dd HH:mm:ss");
    const QDateTime e = QDateTime::fromString(end, "yyyy-MM-dd HH:mm:ss");
    Control<QDateEdit>(w, "dtpSt1")->setDate(s.date());
    Control<QTimeEdit>(w, "dtpSt2")->setTime(s.time());
    Control<QDateEdit>(w, "dtpEd1")->setDate(e.date());
    Control<QTimeEdit>(w, "dtpEd2")->setTime(e.time());
}

// Drives the query dialog: the range, the staff member to pick (none: no choice), confirmed.
ModalScript::Step pickQuery(const QString& start, const QString& end,
                            const std::optional<QString>& staff) {
    // The arguments are captured by value because the step runs later, once the dialog is open. A
    // staff name the combo lacks fails the test inside the step, which then returns before
    // confirming.
    return [=](TModalForm& w) {
        setRange(w, start, end);
        if (staff) {
            auto* list = Control<QComboBox>(w, "cboEmployee");
            // An exact match, so 小李 never selects 小李子, and an empty name selects the nameless
            // entry.
            const int index = list->findText(*staff, Qt::MatchExactly);
            QVERIFY2(index >= 0, qPrintable(*staff));
            list->setCurrentIndex(index);
        }
        Click(w, "SpeedButton1");
    };
}

// Runs the XLS_DUMP script under python3 with a limit of five minutes and takes the rows of the
// first sheet from its JSON output. On a timeout or a nonzero exit it logs the script's stderr and
// returns an empty array, so the callers' row-count checks fail instead of reading garbage.
QJsonArray xlsRows(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLS_DUMP), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput())
        .object()["sheets"]
        .toArray()
        .at(0)
        .toObject()["rows"]
        .toArray();
}

QStringList xlsRow(const QJsonArray& rows, int row) {
    QStringList cells;
    for (const QJsonValue& cell : rows.at(row).toArray()) {
        const QJsonArray kindValue = cell.toArray();
        cells << (kindValue.at(0).toString() == QLatin1String("number")
                      ? QString::number(kindValue.at(1).toString().toDouble())
                      : kindValue.at(1).toString());
    }
    return cells;
}

// What a print button shows: the preview it opens is printed to a PDF file and read back.
struct Printout {
    QString text;
    int pages = 0;
    QMarginsF margins;
};

// Installs a preview hook that records the margins, sends the printer to a PDF in a temporary
// folder, prints and closes the dialog. Clicking the button triggers the hook; the previous hook
// is restored afterwards. The PDF is read before the folder is removed at return.
Printout printThroughPreview(QAbstractButton* button) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preview.pdf"));
    Printout out;
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        out.margins = dialog.printer()->pageLayout().margins(QPageLayout::Millimeter);
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(path);
        dialog.findChild<QPrintPreviewWidget*>()->print();
        dialog.close();
    });
    button->click();
    SetGridPreviewHook(old);
    out.text = PdfText(path);
    out.pages = PdfPages(path);
    return out;
}

// A printed text with runs of blanks made single, for matching lines of a layout.
QString squeezed(const QString& text) {
    // Passes the text through Kc and collapses runs of whitespace, so expected cells such as "小李
    // 19.10" match whatever spacing the layout produced. Every expected string goes through Kc as
    // well.
    return Kc(text).simplified();
}

// The fixed day's lines in time order, leaving out the previous day's 23:59:59 and the next day's
// 00:00:00. Commission 3.10 + 0 + 1.25 + 10 + 5 = 19.35 and amount 31 + 20 + 50 + 100 + 30 = 231,
// the footers that are checked.
const QStringList todaysLines = {
    "2026-12-14 00:00:00|小李|3.10|洗发|2|个|15.50|31.00",
    "2026-12-14 12:00:00||0.00|护理|1|个|20.00|20.00",
    "2026-12-14 12:00:00||1.25|染发|1.5|个|33.33|50.00",
    "2026-12-14 13:00:00|-1|10.00|烫发|1|个|100.00|100.00",
    "2026-12-14 23:59:59|小王|5.00|剪发|1|个|30.00|30.00",
};

} // namespace

class TestCommissionPages : public QObject {
    Q_OBJECT

private slots:
    // The clock is fixed before every case and released after it with an empty value, so "today"
    // never depends on when the tests run.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    // These cases take only the backend column from AddBackendRows; query builds its own rows,
    // crossing the backends with its cases.
    void entryListsTodayOfEverybody_data() { AddBackendRows(); }
    void entryListsTodayOfEverybody();
    void query_data();
    void query();
    void queryDialogDefaultsAndCancel_data() { AddBackendRows(); }
    void queryDialogDefaultsAndCancel();
    void summary_data() { AddBackendRows(); }
    void summary();
    void exportAndPrint_data() { AddBackendRows(); }
    void exportAndPrint();
};

// Entering the page lists today's lines of all staff under the eight titles, with commission and
// amount footers.
void TestCommissionPages::entryListsTodayOfEverybody() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;

    TPageCommission& page = desk.page();
    QCOMPARE(desk.main.CurrentPageName(), QString("a20"));
    DataGrid* grid = page.DBGridEh7;
    QStringList titles;
    for (int c = 0; c < grid->columns().size(); ++c) {
        titles << grid->columnTitle(c);
    }
    QCOMPARE(titles,
             (QStringList{"日期", "姓名", "提成", "物品名称", "数量", "单位", "单价", "金额"}));
    QCOMPARE(lines(grid), todaysLines);
    // The commission footer keeps two decimals while the amount footer shows 231 without any.
    QCOMPARE(grid->footerText(u"Ticheng"), QString("19.35"));
    QCOMPARE(grid->footerText(u"Amt"), QString("231"));

    // Narrowed, then entered again: today's lines of everybody once more.
    {
        ModalScript script;
        // Narrowed to 小李 over the whole month: 修眉 at the previous day's last second, 洗发 and 修甲,
        // but never 小李子's 洗头 or the top-up, unpaid and cancelled lines.
        script.then(pickQuery("2026-12-01 00:00:00", "2026-12-31 23:59:59", "小李"));
        page.ToolButton37->click();
    }
    QCOMPARE(goods(grid), (QStringList{"修眉", "洗发", "修甲"}));
    // Re-entering through the main button discards the narrowing and lists today's lines of
    // everybody again.
    desk.page();
    QCOMPARE(lines(grid), todaysLines);
    QCOMPARE(messages.texts(), QStringList());
}

void TestCommissionPages::query_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<std::optional<QString>>("staff");
    QTest::addColumn<QStringList>("goods");
    QTest::addColumn<QString>("commission");
    QTest::addColumn<QString>("amount");
    // An empty optional means the step leaves the staff combo untouched.
    const std::optional<QString> nobody;
    const QList<std::tuple<const char*, const char*, const char*, std::optional<QString>,
                           QStringList, const char*, const char*>>
        cases = {
            {"today, everybody",
             "2026-12-14 00:00:00",
             "2026-12-14 23:59:59",
             nobody,
             {"洗发", "护理", "染发", "烫发", "剪发"},
             "19.35",
             "231"},
            // The exact name: not 小李子, and never lines of a top-up or an unpaid ticket.
            {"one staff member",
             "2026-12-01 00:00:00",
             "2026-12-31 23:59:59",
             "小李",
             {"修眉", "洗发", "修甲"},
             "19.1",
             "47"},
            // "-1" is a name like any other.
            {"staff named -1",
             "2026-12-14 00:00:00",
             "2026-12-14 23:59:59",
             "-1",
             {"烫发"},
             "10",
             "100"},
            // A staff member without a name: the lines that name nobody, null or empty.
            {"staff without a name",
             "2026-12-14 00:00:00",
             "2026-12-14 23:59:59",
             "",
             {"护理", "染发"},
             "1.25",
             "70"},
            // An end at a whole second takes that second and nothing after it.
            {"ends on a second",
             "2026-12-13 23:59:59",
             "2026-12-14 00:00:00",
             nobody,
             {"修眉", "洗发"},
             "12.1",
             "40"},
            {"picked times",
             "2026-12-14 12:00:01",
             "2026-12-15 00:00:00",
             nobody,
             {"烫发", "剪发", "修甲"},
             "22",
             "137"},
            {"nothing in the range",
             "2026-12-11 00:00:00",
             "2026-12-12 23:59:59",
             "小王",
             {},
             "0",
             "0"},
            {"end before start",
             "2026-12-14 23:59:59",
             "2026-12-14 00:00:00",
             nobody,
             {},
             "0",
             "0"},
        };
    // Every case runs on both backends; a row is named "backend, case", for example "sqlite,
    // today, everybody".
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, start, end, staff, goods, commission, amount] : cases) {
            QTest::addRow("%s, %s", backend, name)
                << QString(backend) << QString(start) << QString(end) << staff << goods
                << QString(commission) << QString(amount);
        }
    }
}

// "  查询  " reopens the lines of the range, of everybody or of the staff member chosen.
void TestCommissionPages::query() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(std::optional<QString>, staff);
    QFETCH(QStringList, goods);
    QFETCH(QString, commission);
    QFETCH(QString, amount);
    QFETCH(QString, backend);
    // Cases for a backend that is not available skip, after their data has been fetched.
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageCommission& page = desk.page();
    {
        ModalScript script;
        script.then(pickQuery(start, end, staff));
        page.ToolButton37->click();
        // Exactly one dialog opened per click, the query form.
        QCOMPARE(script.opened(), QStringList{"frmTcfind"});
    }
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(::goods(page.DBGridEh7), goods);
    QCOMPARE(page.DBGridEh7->footerText(u"Ticheng"), commission);
    QCOMPARE(page.DBGridEh7->footerText(u"Amt"), amount);
}

// The dialog opens on today, 00:00:00 to 23:59:59, with the staff by number and nobody chosen;
// cancelling it, or closing it, changes nothing.
void TestCommissionPages::queryDialogDefaultsAndCancel() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageCommission& page = desk.page();
    {
        ModalScript script;
        script.then(pickQuery("2026-12-01 00:00:00", "2026-12-31 23:59:59", "小李"));
        page.ToolButton37->click();
    }
    const QStringList narrowed = lines(page.DBGridEh7);
    QCOMPARE(narrowed.size(), 3);

    // The result starts as "unset" so that the empty string read after the cancel button proves
    // the dialog wrote its own result.
    QString caption, startDate, endDate, startTime, endTime, result = "unset";
    QStringList staff;
    int chosen = 0;
    {
        ModalScript script;
        script.then([&](TModalForm& w) {
            caption = w.windowTitle();
            startDate = Control<QDateEdit>(w, "dtpSt1")->date().toString("yyyy-MM-dd");
            endDate = Control<QDateEdit>(w, "dtpEd1")->date().toString("yyyy-MM-dd");
            startTime = Control<QTimeEdit>(w, "dtpSt2")->time().toString("HH:mm:ss");
            endTime = Control<QTimeEdit>(w, "dtpEd2")->time().toString("HH:mm:ss");
            auto* list = Control<QComboBox>(w, "cboEmployee");
            for (int i = 0; i < list->count(); ++i) {
                staff << list->itemText(i);
            }
            chosen = list->currentIndex();
            setRange(w, "2026-12-14 00:00:00", "2026-12-14 23:59:59");
            // The range and a staff member are changed and then cancelled with SpeedButton2. The
            // page's lines must stay the narrowed three, so nothing picked reaches the page.
            list->setCurrentIndex(1);
            Click(w, "SpeedButton2");
            result = w.ResultText;
        });
        // The second opening sets a range but presses neither button, covering a dialog left
        // without a choice; the lines must stay the same.
        script.then(
            [](TModalForm& w) { setRange(w, "2026-12-14 00:00:00", "2026-12-14 23:59:59"); });
        page.ToolButton37->click();
        page.ToolButton37->click();
        QCOMPARE(script.opened(), (QStringList{"frmTcfind", "frmTcfind"}));
    }
    QCOMPARE(caption, QString("查询"));
    QCOMPARE(startDate, QString("2026-12-14"));
    QCOMPARE(endDate, QString("2026-12-14"));
    QCOMPARE(startTime, QString("00:00:00"));
    QCOMPARE(endTime, QString("23:59:59"));
    QCOMPARE(staff, (QStringList{"小李", "小王", "-1", "", "小李子"}));
    // An index of -1 means no staff member is chosen when the dialog opens.
    QCOMPARE(chosen, -1);
    QCOMPARE(result, QString());
    QCOMPARE(lines(page.DBGridEh7), narrowed);
    QCOMPARE(messages.texts(), QStringList());

    // What the dialog hands back when confirmed.
    TfrmTcfind find(*desk.main.dmm);
    {
        ModalScript script;
        script.then(pickQuery("2026-12-02 08:30:15", "2026-12-03 17:45:00", "小王"));
        find.RunModal();
    }
    QCOMPARE(find.ResultText, QString("OK"));
    QCOMPARE(find.StartText, QString("2026-12-02 08:30:15"));
    QCOMPARE(find.EndText, QString("2026-12-03 17:45:00"));
    QCOMPARE(find.EmployeeText, QString("小王"));
    QVERIFY(find.Employee() == QString("小王"));
}

// "汇总表": its own range (today on opening), every staff member whatever the page chose, one
// row for the lines that name nobody; "确定" reloads from the pickers; the printout names the
// range of the last reload, not what the pickers show.
void TestCommissionPages::summary() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageCommission& page = desk.page();
    {
        ModalScript script;
        script.then(pickQuery("2026-12-01 00:00:00", "2026-12-31 23:59:59", "小李"));
        page.ToolButton37->click();
    }
    const QStringList narrowed = lines(page.DBGridEh7);

    QString caption;
    QStringList titles, today, month;
    QString todayFooter, monthFooter, start, end;
    Printout printout;
    QTemporaryDir dir;
    QJsonArray exported;
    bool closed = false;
    {
        ModalScript script;
        script.then([&](TModalForm& w) {
            // A reference cast, so any other form opening here throws instead of being used.
            auto& sum = dynamic_cast<TfrmTchangSum&>(w);
            caption = sum.windowTitle();
            DataGrid* grid = sum.DBGridEh1;
            titles = {grid->columnTitle(0), grid->columnTitle(1)};
            // Today's totals: one row for the null and empty names together (0 + 1.25), then -1,
            // 小李 and 小王; the footer 19.35 equals the page's. The page's narrowing to 小李 has no
            // effect here.
            today = totals(grid);
            todayFooter = grid->footerText(u"tc");

            // Over the month 小李 reaches 9 + 3.10 + 7 = 19.10 and 小李子 appears with 0.10; the footer
            // is 1.25 + 10 + 19.10 + 0.10 + 5 = 35.45.
            setRange(sum, "2026-12-01 00:00:00", "2026-12-31 23:59:59");
            Click(sum, "btnQuery");
            month = totals(grid);
            monthFooter = grid->footerText(u"tc");

            // Changed without "确定": the totals and their range stay those of December.
            setRange(sum, "2026-11-01 00:00:00", "2026-11-30 23:59:59");
            // Read after the pickers were moved: StartText and EndText still hold the last
            // reload's range, and that is the range the printout must name.
            start = sum.StartText;
            end = sum.EndText;
            printout = printThroughPreview(sum.btnPrint);

            // The hook returns a name without an extension; the export appends ".xls", which is
            // the file read back.
            const SaveFileHook previous =
                SetSaveFileHook([&] { return dir.filePath(QStringLiteral("汇总")); });
            Click(sum, "btnExport");
            SetSaveFileHook(previous);
            exported = xlsRows(dir.filePath(QStringLiteral("汇总.xls")));

            Click(sum, "btnExit");
            // Exit must close the form while the step is still running.
            closed = !sum.isOpen();
        });
        page.ToolButton58->click();
        QCOMPARE(script.opened(), QStringList{"frmTchangSum"});
    }
    QCOMPARE(caption, QString("员工提成汇总"));
    QCOMPARE(titles, (QStringList{"姓名", "提成金额"}));
    QCOMPARE(today, (QStringList{"=1.25", "-1=10.00", "小李=3.10", "小王=5.00"}));
    QCOMPARE(todayFooter, QString("19.35"));
    QCOMPARE(month, (QStringList{"=1.25", "-1=10.00", "小李=19.10", "小李子=0.10", "小王=5.00"}));
    QCOMPARE(monthFooter, QString("35.45"));
    QCOMPARE(start, QString("2026-12-01 00:00:00"));
    QCOMPARE(end, QString("2026-12-31 23:59:59"));

    const QString printed = squeezed(printout.text);
    QVERIFY2(printed.contains(Kc("提成汇总表")), qPrintable(printed));
    QVERIFY2(printed.contains(Kc("开始时间:2026-12-01 00:00:00 ,结束时间:2026-12-31 23:59:59")),
             qPrintable(printed));
    QVERIFY2(!printed.contains("2026-11"), qPrintable(printed));
    for (const char* cell : {"小李 19.10", "小李子 0.10", "35.45"}) {
        QVERIFY2(printed.contains(Kc(cell)), qPrintable(cell + (" in\n" + printed)));
    }
    QCOMPARE(printout.pages, 1);
    QCOMPARE(printout.margins, QMarginsF(2, 2, 2, 2));

    // Six rows: the title row and one per staff total of the month, the nameless total included.
    QCOMPARE(exported.size(), 6);
    QCOMPARE(xlsRow(exported, 0), (QStringList{"姓名", "提成金额"}));
    QCOMPARE(xlsRow(exported, 3), (QStringList{"小李", "19.1"}));
    QCOMPARE(xlsRow(exported, 4), (QStringList{"小李子", "0.1"}));

    QVERIFY(closed);
    // The page's lines are as they were.
    QCOMPARE(lines(page.DBGridEh7), narrowed);
    QCOMPARE(messages.texts(), QStringList());
}

// "导出" writes every listed line to the chosen name + ".xls" (no name, no file); "打印" previews
// them under "员工提成数据表" with 2 mm margins.
void TestCommissionPages::exportAndPrint() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageCommission& page = desk.page();
    QTemporaryDir dir;
    QString chosen;
    // The first export gets an empty name and must write nothing, which the empty folder shows;
    // the second gets a real name.
    const SaveFileHook previous = SetSaveFileHook([&] { return chosen; });
    page.ToolButton61->click();
    QCOMPARE(QDir(dir.path()).count(), 2u); // . and ..
    chosen = dir.filePath("提成");
    page.ToolButton61->click();
    SetSaveFileHook(previous);
    const QJsonArray rows = xlsRows(dir.filePath("提成.xls"));
    // The title row plus today's five lines.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(xlsRow(rows, 0),
             (QStringList{"日期", "姓名", "提成", "物品名称", "数量", "单位", "单价", "金额"}));
    // The date cell is skipped; the remaining cells show the number normalisation of xlsRow, as in
    // 3.1 and 31.
    QCOMPARE(xlsRow(rows, 1).mid(1), (QStringList{"小李", "3.1", "洗发", "2", "个", "15.5", "31"}));
    QCOMPARE(xlsRow(rows, 3).mid(1), (QStringList{"", "1.25", "染发", "1.5", "个", "33.33", "50"}));

    // The print button's preview is printed to a PDF and read back; its title, two of the goods
    // and the 19.35 footer must appear in the text.
    const Printout printout = printThroughPreview(page.ToolButton65);
    const QString printed = squeezed(printout.text);
    QVERIFY2(printed.contains(Kc("员工提成数据表")), qPrintable(printed));
    for (const char* cell : {"洗发", "剪发", "19.35"}) {
        QVERIFY2(printed.contains(Kc(cell)), qPrintable(cell + (" in\n" + printed)));
    }
    QCOMPARE(printout.margins, QMarginsF(2, 2, 2, 2));
    QCOMPARE(messages.texts(), QStringList());
}

// Creates the application object and runs every slot of the class, each data-driven case once per
// data row.
QTEST_MAIN(TestCommissionPages)
#include "test_commission_pages.moc"
