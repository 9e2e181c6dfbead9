// The group-message page (a29) and the single-message page (a30) through their named controls:
// candidates by shop, the list and its filters, the import through the open dialog, the saved
// message, the checks and the cost window of the group send, both sending modes against the fake
// provider and the queue; on SQLite and PostgreSQL.
#include "DataGrid.h"
#include "DesCipher.h"
#include "FakeSmsService.h"
#include "GbkText.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "OpenFileDialog.h"
#include "StoreFixture.h"
#include "TPageGroupSms.h"
#include "TPageSingleSms.h"
#include "Tdmm.h"
#include "TelList.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmduanxinWarning.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Fixed clock handed to the data module, so queued rows carry a known SmsDate that groupSendModes
// compares to the second.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 5));

// A message as the recorder saw it: "caption|icon|text", the caption empty for a plain message.
QString shown(const MessageRecorder::Entry& e) {
    // One letter per icon value in enum order, empty for a plain message, so expectations read
    // like "错误|E|...".
    static const char* const icons[] = {"", "I", "W", "E", "Q"};
    return e.caption + '|' + icons[static_cast<int>(e.icon)] + '|' + e.text;
}
// Every recorded message in order, each in caption|icon|text form.
QStringList shown(const MessageRecorder& messages) {
    QStringList out;
    for (const auto& e : messages.entries()) {
        out << shown(e);
    }
    return out;
}

// The main window signed in as 1001 at shop 7, its Option.ini pointing at a fake provider; the
// shops 1001 "总店" and 1002 "分店".
struct Desk {
    // Collects the message boxes the pages raise, and answer() sets the reply they get; it is
    // built first and destroyed last.
    MessageRecorder messages;
    StoreFixture store;
    // Declared after store because its constructor takes store.folder(), and members are built in
    // declaration order.
    TfrmMain main;
    // Local fake of the SMS web service; its address goes into Option.ini, and operations() lists
    // the calls it received.
    FakeSmsService provider;

    // Opens the window's connection to the fixture store, signs in as user 1001 and applies that
    // user's rights, then sets shop 7 and SMS enabled before any page is opened.
    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.ApplyRights();
        main.CurShopNo = 7;
        main.SmsEnabled = true;
        main.dmm->setServerClock([] { return serverTime; });
        if (!provider.listen()) {
            qFatal("cannot listen");
        }
        // Default answers for a successful sign-in and send; a test replaces one of them to make a
        // call fail, for example Of_HaveNum answering 0 gives the connection failure.
        provider.answer("Of_HaveNum", FakeSmsService::result("50"));
        provider.answer("Of_SendSms", FakeSmsService::result("OK3"));
        sms("ServiceAddress", provider.address());
        sms("User", "shop");
        // The provider password is stored DES-encrypted under the same key the window holds in
        // CipherKey.
        sms("Pwd", DesEncryptHex("secret", StoreFixture::Key).value());
        // A second shop next to the seeded 1001, so the candidates can be filtered by shop.
        store.exec("INSERT INTO ShopInfo (ShopNo, ShopName) VALUES (1002, '分店')");
    }

    // Writes one key of the SMS section of Option.ini in the store folder, where the pages read
    // their settings.
    void sms(const QString& key, const QString& value) {
        store.ini().WriteOptionIni("Option.ini", "SMS", key, value);
    }
    // A member; a null tel stores NULL.
    void member(const QString& cardNo, const QString& name, const QString& tel, int shopNo) {
        store.store().exec("INSERT INTO CardInfo (CardNo, Pname, Tel, ShopNo) "
                           "VALUES (:c, :n, :t, :s)",
                           {{"c", cardNo}, {"n", name}, {"t", tel}, {"s", shopNo}});
    }
    // Rows in the send queue; queue mode inserts one row per listed number.
    int queued() { return store.scalar("SELECT COUNT(*) FROM SmsTable").toInt(); }

    // Reaches the page through its toolbar button, as a user would, and ends the run unless a29
    // became current; calling it again re-enters the page, which empties the list.
    TPageGroupSms* groupPage() {
        main.Button("fbtnqfSms")->click();
        auto* page = qobject_cast<TPageGroupSms*>(main.Page("a29"));
        if (!page || main.CurrentPageName() != "a29") {
            qFatal("no page a29");
        }
        return page;
    }
    // Same for the single-message page a30; re-entering it empties the number field.
    TPageSingleSms* singlePage() {
        main.Button("fbtnsjSms")->click();
        auto* page = qobject_cast<TPageSingleSms*>(main.Page("a30"));
        if (!page || main.CurrentPageName() != "a30") {
            qFatal("no page a30");
        }
        return page;
    }
};

// The list as "编号 姓名 电话号码" rows, read through the view's model.
QStringList listed(const TPageGroupSms* page) {
    // Columns 0 to 2 joined with single blanks, so a number stored with a leading blank shows two
    // blanks, e.g. "2 张七  123456".
    QStringList out;
    const QAbstractItemModel* m = page->lvTelList->model();
    for (int row = 0; row < m->rowCount(); ++row) {
        out << QStringList{m->index(row, 0).data().toString(), m->index(row, 1).data().toString(),
                           m->index(row, 2).data().toString()}
                   .join(' ');
    }
    return out;
}

// One column's values in grid row order, each turned into text by StoreText.
QStringList column(const DataGrid* grid, const char* field) {
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row) {
        out << StoreText(grid->value(row, QLatin1String(field)));
    }
    return out;
}

// Emits the view's clicked signal on column 1 of the row whose ShopNo matches, so the page reacts
// through its own slot; an unknown shop ends the run.
void clickShop(TPageGroupSms* page, int shopNo) {
    for (int row = 0; row < page->DBGridEh13->rowCount(); ++row) {
        if (page->DBGridEh13->value(row, u"ShopNo").toInt() == shopNo) {
            emit page->DBGridEh13->view()->clicked(page->DBGridEh13->model()->index(row, 1));
            return;
        }
    }
    qFatal("no shop %d", shopNo);
}

// The first selected row's number, or -1 when nothing is selected.
int selectedListRow(const TPageGroupSms* page) {
    const QModelIndexList rows = page->lvTelList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

// Makes the row current and selects it whole, replacing any previous selection, as a click on the
// row would.
void selectListRow(TPageGroupSms* page, int row) {
    page->lvTelList->selectionModel()->setCurrentIndex(page->lvTelList->model()->index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

// A message of that many counted characters: Chinese characters.
QString chinese(int length) {
    // One CJK character repeated, so the length given is the count of characters the cost window
    // reports.
    return QString(length, QChar(0x4E2D));
}

// Answers the open dialog while it lives.
struct OpenFileAnswer {
    OpenFileHook previous;
    // Makes the open dialog return path without showing, and the destructor puts back the previous
    // hook; an empty path acts as a cancelled dialog.
    explicit OpenFileAnswer(QString path) : previous(SetOpenFileHook([path] { return path; })) {}
    ~OpenFileAnswer() { SetOpenFileHook(std::move(previous)); }
};

// What the cost window showed when it was driven.
struct CostWindow {
    QStringList numbers; // Edit1, Edit2, Edit3
    bool warning = false;
    bool readOnly = false;
    QString caption;
};
// Step run on the cost window when it opens: it records the three numbers, whether lblWarning
// shows, whether all three edits are read-only and the title, then clicks the named button. With a
// null button no click is made. seen is captured by reference, so it has to outlive the modal run.
ModalScript::Step costStep(CostWindow& seen, const char* button) {
    return [&seen, button](TModalForm& w) {
        auto& cost = dynamic_cast<TfrmduanxinWarning&>(w);
        seen.numbers = {cost.Edit1->text(), cost.Edit2->text(), cost.Edit3->text()};
        seen.warning = !cost.lblWarning->isHidden();
        seen.readOnly =
            cost.Edit1->isReadOnly() && cost.Edit2->isReadOnly() && cost.Edit3->isReadOnly();
        seen.caption = cost.windowTitle();
        if (button) {
            Click(w, button);
        }
    };
}

} // namespace

class TestSmsPages : public QObject {
    Q_OBJECT

private slots:
    void candidatesByShop_data() { AddBackendRows(); }
    void candidatesByShop();
    void removalAndFilters_data() { AddBackendRows(); }
    void removalAndFilters();
    void importThroughPage_data();
    void importThroughPage();
    void importRefusalLeavesListUnchanged_data() { AddBackendRows(); }
    void importRefusalLeavesListUnchanged();
    void saveMessage_data();
    void saveMessage();
    void savedMessageAtEntry_data();
    void savedMessageAtEntry();
    void groupSendChecks_data();
    void groupSendChecks();
    void groupSendModes_data();
    void groupSendModes();
    void settingsDialogFromGroupPage();
    void singleSend_data();
    void singleSend();
    void singlePageSwitchEmptiesTheNumber_data() { AddBackendRows(); }
    void singlePageSwitchEmptiesTheNumber();
};

void TestSmsPages::candidatesByShop() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Seven members over both shops: a shared number, a blank-only number, a NULL number, a short
    // one, a landline and one with a leading blank, to show which become candidates and which
    // reach the list.
    desk.member("001", "张一", "13800000001", 1001);
    desk.member("002", "张二", "13800000001", 1001); // shares 张一's number
    desk.member("003", "张三", "   ", 1002);
    desk.member("004", "张四", QString(), 1002);
    desk.member("005", "张五", "9137", 1002);
    desk.member("006", "张六", "02088886666", 1001);
    desk.member("007", "张七", " 123456", 1002); // kept as stored, blanks and all

    TPageGroupSms* page = desk.groupPage();
    QCOMPARE(column(page->DBGridEh13, "ShopName"), (QStringList{"总店", "分店"}));
    QCOMPARE(column(page->DBGridEh14, "CardNo"),
             (QStringList{"001", "002", "003", "004", "005", "006", "007"}));
    QCOMPARE(page->lblqfCount->text(), QString("记录数量：0"));
    QCOMPARE(page->GroupSmsNo(), 0);

    // Shop 1002 offers 003 and 004 as candidates even though their numbers are blank or NULL.
    clickShop(page, 1002);
    QCOMPARE(column(page->DBGridEh14, "CardNo"), (QStringList{"003", "004", "005", "007"}));
    // ">>" adds every candidate; blank-only and NULL numbers are skipped, so only 005 and 007 are
    // listed.
    page->SpeedButton35->click();
    page->SpeedButton35->click(); // twice: each number once
    QCOMPARE(listed(page), (QStringList{"1 张五 9137", "2 张七  123456"}));

    clickShop(page, 1001);
    // Shop 1001's candidates are appended after the two already listed, numbered from 3; 张二 is
    // dropped because 张一 already listed 13800000001.
    page->SpeedButton35->click();
    const QStringList all = {"1 张五 9137", "2 张七  123456", "3 张一 13800000001",
                             "4 张六 02088886666"};
    QCOMPARE(listed(page), all);
    QCOMPARE(page->GroupSmsNo(), 4);
    QCOMPARE(page->lblqfCount->text(), QString("记录数量：4"));
    QCOMPARE(selectedListRow(page), 3); // the last row, after ">>"
    // TelListed compares whole numbers, so a number one digit short is not listed.
    QVERIFY(page->TelListed("02088886666"));
    QVERIFY(!page->TelListed("0208888666"));

    // ">" and a double click add the selected candidates, still each number once.
    page->SpeedButton38->click();
    QCOMPARE(page->lblqfCount->text(), QString("记录数量：0"));
    // Rows 0 and 2 of shop 1001's grid are 001 and 006.
    page->DBGridEh14->selectRows({0, 2});
    page->SpeedButton36->click();
    QCOMPARE(listed(page), (QStringList{"1 张一 13800000001", "2 张六 02088886666"}));
    // Row 1 is 002, whose number is already listed, so the double click adds nothing and the count
    // stays 2.
    page->DBGridEh14->selectRows({1});
    emit page->DBGridEh14->view()->doubleClicked(page->DBGridEh14->model()->index(1, 0));
    QCOMPARE(page->GroupSmsNo(), 2);
    QCOMPARE(page->lblqfCount->text(), QString("记录数量：2"));

    // Entering the page again empties the list and offers every member.
    desk.groupPage();
    QCOMPARE(listed(page), QStringList());
    QCOMPARE(page->GroupSmsNo(), 0);
    QCOMPARE(page->DBGridEh14->rowCount(), 7);
    // None of these steps raised a message.
    QCOMPARE(desk.messages.texts(), QStringList());
}

void TestSmsPages::removalAndFilters() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Eight numbers, one per member 000 to 007, chosen so each filter removes a known subset; each
    // expected row is rebuilt from its number's index in this list.
    const QStringList numbers = {"123456",  "13800000001", "9137",       "02088886666",
                                 "1234567", "88188000000", "1380013800", "0755-1590000"};
    for (int i = 0; i < numbers.size(); ++i) {
        // The index zero-padded to three digits, so 0 becomes "000".
        desk.member(QString("%1").arg(i, 3, 10, QChar('0')), QString("会员%1").arg(i), numbers[i],
                    1001);
    }
    TPageGroupSms* page = desk.groupPage();
    page->SpeedButton35->click();
    QCOMPARE(page->GroupSmsNo(), 8);

    // Each step, then what the list holds: renumbered 1..n, the count and GroupSmsNo = n.
    const struct {
        // The action to run, then the numbers it must leave, in list order.
        std::function<void()> step;
        QStringList left;
    } steps[] = {
        {[&] {
             // Row 0 is 123456; SpeedButton37 removes the selected row.
             selectListRow(page, 0);
             page->SpeedButton37->click();
         },
         {"13800000001", "9137", "02088886666", "1234567", "88188000000", "1380013800",
          "0755-1590000"}},
        {[&] { page->N61->trigger(); },
         {"13800000001", "02088886666", "1234567", "88188000000", "1380013800", "0755-1590000"}},
        {[&] { page->N111->trigger(); },
         {"13800000001", "02088886666", "88188000000", "0755-1590000"}},
        // A prefix anywhere keeps the number: 88188000000 holds 188, 0755-1590000 holds 159.
        {[&] { page->N1351371->trigger(); }, {"13800000001", "88188000000", "0755-1590000"}},
        {[&] {
             // The double click removes the selected row 1, which holds 88188000000 at this point;
             // the clicked index is column 2 of that row.
             selectListRow(page, 1);
             emit page->lvTelList->doubleClicked(page->lvTelList->model()->index(1, 2));
         },
         {"13800000001", "0755-1590000"}},
        // Nothing selected: nothing removed.
        {[&] {
             page->lvTelList->selectionModel()->clearSelection();
             page->SpeedButton37->click();
         },
         {"13800000001", "0755-1590000"}},
    };
    // After every step the list is renumbered from 1, the names follow each number's index, and
    // GroupSmsNo and the label match the row count. For example, after the first step 13800000001
    // is "1 会员1 13800000001".
    for (const auto& s : steps) {
        s.step();
        QStringList expected;
        for (int i = 0; i < s.left.size(); ++i) {
            const int member = static_cast<int>(numbers.indexOf(s.left[i]));
            expected << QString("%1 会员%2 %3").arg(i + 1).arg(member).arg(s.left[i]);
        }
        QCOMPARE(listed(page), expected);
        QCOMPARE(page->GroupSmsNo(), expected.size());
        QCOMPARE(page->lblqfCount->text(), QString("记录数量：%1").arg(expected.size()));
    }

    // The next row added after a filter gets n + 1; ">>" adds back only what is not listed.
    page->SpeedButton35->click();
    // Of the six numbers not listed, ">>" appends each again; 123456 of member 0 lands as row 3,
    // and the list is back to 8.
    QCOMPARE(listed(page).mid(2, 1), QStringList{"3 会员0 123456"});
    QCOMPARE(page->GroupSmsNo(), 8);
}

// Each backend with each sheet kind, CSV in both GBK and UTF-8.
void TestSmsPages::importThroughPage_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const char* kind : {"xls", "xlsx", "ods", "csv-gbk", "csv-utf8"}) {
            QTest::addRow("%s, %s", backend, kind) << QString(backend) << QString(kind);
        }
    }
}

void TestSmsPages::importThroughPage() {
    QFETCH(QString, backend);
    QFETCH(QString, kind);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.member("001", "老会员", "13800138001", 1001);
    TPageGroupSms* page = desk.groupPage();
    page->SpeedButton35->click();

    QTemporaryDir dir;
    // Both CSV kinds use the .csv extension; the other kinds use their own name as the extension.
    const QString path = dir.filePath("号码." + (kind.startsWith("csv") ? QString("csv") : kind));
    // The script named by PHONE_SHEETS, run with python3, writes a ten-row sheet of the given kind
    // to path; a non-zero exit fails the test.
    QCOMPARE(QProcess::execute("/usr/bin/python3", {PHONE_SHEETS, kind, "ten", path}), 0);
    {
        // The hook lives only inside this block, so it answers the dialog for this one click.
        OpenFileAnswer chosen(path);
        page->SpeedButton41->click();
    }
    // One plain message counting the rows read and the rows imported.
    QCOMPARE(shown(desk.messages), QStringList{"||总共: 10条记录,成功导入: 8条记录."});
    // Rows 4 and 8 have no number; the number already listed is added again.
    QStringList expected = {"1 老会员 13800138001"};
    // Imported rows follow the listed member, numbered from 2: odd rows carry 13800138000 + i and
    // even rows "1390000000" followed by i, so row 3 gives 13800138003 and row 6 gives
    // 13900000006.
    int no = 2;
    for (int i = 1; i <= 10; ++i) {
        if (i == 4 || i == 8) {
            continue;
        }
        const QString tel =
            i % 2 ? QString::number(13800138000LL + i) : QString("1390000000%1").arg(i);
        expected << QString("%1 会员%2号 %3").arg(no++).arg(i).arg(tel);
    }
    QCOMPARE(listed(page), expected);
    QCOMPARE(page->lblqfCount->text(), QString("记录数量：9"));

    // Cancelling the dialog ends there.
    desk.messages.clear();
    {
        // An empty path acts as a cancelled dialog: no message is shown, and the list is left as
        // it was.
        OpenFileAnswer cancelled({});
        page->SpeedButton41->click();
    }
    QCOMPARE(desk.messages.texts(), QStringList());
    QCOMPARE(listed(page), expected);
}

void TestSmsPages::importRefusalLeavesListUnchanged() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.member("001", "老会员", "13800138001", 1001);
    TPageGroupSms* page = desk.groupPage();
    page->SpeedButton35->click();

    QTemporaryDir dir;
    // Plain comma text under an .xls name; the import refuses it with a single message naming the
    // file, and the listed member stays the only row.
    const QString path = dir.filePath("改名的文本.xls");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("张三,13800138000\r\n");
    f.close();
    {
        OpenFileAnswer chosen(path);
        page->SpeedButton41->click();
    }
    QCOMPARE(desk.messages.entries().size(), 1);
    QVERIFY2(desk.messages.lastText().contains("改名的文本.xls"),
             qPrintable(desk.messages.lastText()));
    QCOMPARE(listed(page), QStringList{"1 老会员 13800138001"});
    QCOMPARE(page->GroupSmsNo(), 1);
}

void TestSmsPages::saveMessage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("fileBytes"); // empty: nothing written
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("blockFile"); // smstext.txt is a folder: it cannot be written
    // Lines are written with CR LF, a final CR LF included, and encoded in GBK.
    QTest::addRow("two lines in GBK with CR LF")
        << "周末八折\n欢迎光临" << Gbk::encode("周末八折\r\n欢迎光临\r\n") << "||保存成功."
        << false;
    QTest::addRow("blank lines and blanks kept")
        << " a \n\n b" << QByteArray(" a \r\n\r\n b\r\n") << "||保存成功." << false;
    QTest::addRow("an empty message") << "" << QByteArray("") << "||保存成功." << false;
    // A character GBK cannot encode: nothing is saved, and the message names smstext.txt.
    QTest::addRow("a character GBK cannot hold")
        << QString::fromUtf8("生日快乐\xF0\x9F\x8E\x82") << QByteArray() << "smstext.txt" << false;
    QTest::addRow("the file cannot be written")
        << "周末八折" << QByteArray() << "smstext.txt" << true;
}

void TestSmsPages::saveMessage() {
    QFETCH(QString, text);
    QFETCH(QByteArray, fileBytes);
    QFETCH(QString, message);
    QFETCH(bool, blockFile);
    Desk desk("sqlite");
    TPageGroupSms* page = desk.groupPage();
    // The message is saved to smstext.txt in the store folder.
    const QString path = QDir(desk.store.folder()).filePath("smstext.txt");
    if (blockFile) {
        // A folder with the file's name makes the write fail.
        QVERIFY(QDir().mkpath(path));
    }
    page->Memo1->setPlainText(text);
    page->SpeedButton43->click();

    // The expected message decides the case: any other row expects one failure message that names
    // the file.
    const bool saved = message == "||保存成功.";
    if (saved) {
        QCOMPARE(shown(desk.messages), QStringList{message});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBytes);
    } else {
        // The message names the file; neither the file nor the key was written.
        QCOMPARE(desk.messages.entries().size(), 1);
        QVERIFY2(desk.messages.lastText().contains(message), qPrintable(desk.messages.lastText()));
        QVERIFY(!QFileInfo(path).isFile());
    }
    // qftext becomes "ok" only after a successful write, so a failed save leaves it empty and the
    // next entry does not read the file.
    QCOMPARE(desk.store.ini().ReadOptionIni("Option.ini", "SMS", "qftext"),
             QString(saved ? "ok" : ""));
    // No other smstext* file is left; a folder of that name is not listed because only files
    // count.
    QStringList leftovers = QDir(desk.store.folder()).entryList({"smstext*"}, QDir::Files);
    QCOMPARE(leftovers, saved ? QStringList{"smstext.txt"} : QStringList());

    // Saved, it comes back at the next entry in place of whatever the box holds.
    page->Memo1->setPlainText("别的内容");
    // Re-entering the page puts the saved text over the box only after a successful save.
    desk.groupPage();
    QCOMPARE(page->Memo1->toPlainText(), saved ? text : QString("别的内容"));
}

void TestSmsPages::savedMessageAtEntry_data() {
    QTest::addColumn<QString>("qftext");
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("memo");
    const QString before = "原来的内容";
    const QByteArray saved = Gbk::encode("会员日\r\n全场八折\r\n");
    QTest::addRow("saved: loaded") << "ok" << saved << "会员日\n全场八折";
    // Lines ending in a bare LF load the same as CR LF lines.
    QTest::addRow("LF lines of another editor") << "ok" << QByteArray("a\nb\n") << "a\nb";
    // Without qftext set to "ok" the file is ignored, even though it exists.
    QTest::addRow("never saved: the file is not read") << "" << saved << before;
    // qftext says saved but no file exists: the box keeps its text and no message is shown.
    QTest::addRow("saved but the file is gone") << "ok" << QByteArray() << before;
}

void TestSmsPages::savedMessageAtEntry() {
    QFETCH(QString, qftext);
    QFETCH(QByteArray, file);
    QFETCH(QString, memo);
    Desk desk("sqlite");
    TPageGroupSms* page = desk.groupPage();
    page->Memo1->setPlainText("原来的内容");
    desk.sms("qftext", qftext);
    // A null array means no file; an empty but non-null one would still create an empty file.
    if (!file.isNull()) {
        QFile f(QDir(desk.store.folder()).filePath("smstext.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // The first entry above ran before qftext and the file were set, so this second entry is the
    // one that loads.
    desk.groupPage();
    QCOMPARE(page->Memo1->toPlainText(), memo);
    QCOMPARE(desk.messages.texts(), QStringList());
}

void TestSmsPages::groupSendChecks_data() {
    QTest::addColumn<int>("numbers");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("costButton"); // empty: the window is closed
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("costWindow"); // Edit1..3 and "warning"; empty: not shown
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("sent");

    // Expected message texts in the recorder's caption|icon|text form.
    const QString warning = "警告|E|为了保险意见不要超过66个汉字，否则每条短信会分拆为2条短信发送，"
                            "你会产生双倍费用.";
    const QString question = "送短信|Q|你真的要确定要群发短信吗？会按短信条数产生费用！";
    const QString success = "提示|I|成功发送短信,发送数量: 3 条.";
    // The empty list is reported first, even with SMS disabled and no text.
    QTest::addRow("empty list, before anything else")
        << 0 << false << ""
        << "" << true << QStringList() << QStringList{"错误|E|发送列表没有任何电话!"} << false;
    QTest::addRow("not enabled") << 2 << false << ""
                                 << "" << true << QStringList()
                                 << QStringList{"错误|E|没有设置允许发短信!"} << false;
    QTest::addRow("blank message")
        << 2 << true << " \n\t "
        << "" << true << QStringList() << QStringList{"错误|E|发送的短信内容不能为空!"} << false;
    QTest::addRow("a character GBK cannot hold")
        << 2 << true << QString::fromUtf8("\xF0\x9F\x8E\x82") << "" << true << QStringList()
        << QStringList{"错误|E|短信内容含有无法发送的字符(GBK之外的字符)，请修改后再发送!"}
        << false;
    // The cost window shows numbers, characters and units: 2 numbers at one unit each make 2;
    // Button2 cancels, and no question follows.
    QTest::addRow("66 characters, one unit each, cost window cancelled")
        << 2 << true << chinese(66) << "Button2" << true << QStringList{"2", "66", "2", ""}
        << QStringList() << false;
    QTest::addRow("cost window closed")
        << 2 << true << chinese(10) << "" << true << QStringList{"2", "10", "2", ""}
        << QStringList() << false;
    // 67 characters cost two units each, 2 × 2 = 4, with the warning shown; answering No to the
    // question stops the send.
    QTest::addRow("67 characters: warned, two units each, question answered No")
        << 2 << true << chinese(67) << "Button1" << false << QStringList{"2", "67", "4", "warning"}
        << QStringList{warning, question} << false;
    // The blank and the line break are not counted: 100 + 33 = 133 characters, two units each, and
    // 3 numbers × 2 = 6.
    QTest::addRow("133 characters with blanks and line breaks")
        << 3 << true << chinese(100) + " \n" + QString(33, 'a') << "Button1" << true
        << QStringList{"3", "133", "6", "warning"} << QStringList{warning, question, success}
        << true;
    // 134 characters cost three units each: 3 numbers × 3 = 9.
    QTest::addRow("134 characters: three units each")
        << 3 << true << chinese(134) << "Button1" << true << QStringList{"3", "134", "9", "warning"}
        << QStringList{warning, question, success} << true;
    // The blank is not counted: 3 letters + 2 + 61 Chinese = 66 characters, one unit each, with no
    // warning.
    QTest::addRow("66 characters sent")
        << 3 << true << "abc 中文" + chinese(61) << "Button1" << true
        << QStringList{"3", "66", "3", ""} << QStringList{question, success} << true;
}

void TestSmsPages::groupSendChecks() {
    QFETCH(int, numbers);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(QString, costButton);
    QFETCH(bool, yes);
    QFETCH(QStringList, costWindow);
    QFETCH(QStringList, messages);
    QFETCH(bool, sent);
    Desk desk("sqlite");
    // Sendsms "1" selects the web service; groupSendModes uses "2" for the queue and "0" for no
    // mode.
    desk.sms("Sendsms", "1");
    desk.main.SmsEnabled = enabled;
    TPageGroupSms* page = desk.groupPage();
    for (int i = 0; i < numbers; ++i) {
        // Numbers 13800000000, 13800000001 and so on fill the list without any member behind them.
        page->telList().AddImported("会员", QString("1380000000%1").arg(i));
    }
    page->Memo1->setPlainText(text);
    // The reply to the question box asked before sending.
    desk.messages.answer(yes ? MessageAnswer::Yes : MessageAnswer::No);

    ModalScript script;
    CostWindow seen;
    const QByteArray button = costButton.toLatin1();
    // The cost window's step: the named button is clicked, or no click is made when the row gives
    // none.
    script.then(costStep(seen, costButton.isEmpty() ? nullptr : button.constData()));
    page->SpeedButton39->click();

    QCOMPARE(shown(desk.messages), messages);
    if (costWindow.isEmpty()) {
        QCOMPARE(script.opened(), QStringList());
    } else {
        QCOMPARE(script.opened(), QStringList{"frmduanxinWarning"});
        QCOMPARE(seen.caption, QString("短信发送"));
        QVERIFY(seen.readOnly);
        QCOMPARE(seen.numbers, costWindow.mid(0, 3));
        QCOMPARE(seen.warning, costWindow[3] == "warning");
    }
    // The provider is called only when the send goes ahead: Of_HaveNum first, then Of_SendSms.
    QCOMPARE(desk.provider.operations(),
             (sent ? QStringList{"Of_HaveNum", "Of_SendSms"} : QStringList()));
    if (sent) {
        // The text goes as typed: blanks and line breaks too.
        QCOMPARE(desk.provider.requests().last().parameter("as_content"), text);
    }
    QCOMPARE(page->telList().count(), numbers); // the list stays for another attempt
}

void TestSmsPages::groupSendModes_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("script"); // what goes wrong
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("queued");
    QTest::addColumn<QString>("result"); // the last message
    for (const char* backend : {"sqlite", "postgresql"}) {
        const QStringList web = {"Of_HaveNum", "Of_SendSms"};
        // Each mode and failure, with the provider calls expected, the queued row count and the
        // last message.
        QTest::addRow("%s, web service", backend)
            << QString(backend) << "1"
            << "" << web << 0 << "提示|I|成功发送短信,发送数量: 3 条.";
        // The provider's refusal text appears in the failure message.
        QTest::addRow("%s, the provider refuses", backend)
            << QString(backend) << "1"
            << "refuse" << web << 0 << "错误|E|短信发送失败!余额不足";
        // Of_HaveNum answering 0 fails the sign-in, so Of_SendSms is never called.
        QTest::addRow("%s, the sign-in fails", backend)
            << QString(backend) << "1"
            << "signIn" << QStringList{"Of_HaveNum"} << 0 << "错误|E|短信连接失败!";
        QTest::addRow("%s, queue", backend)
            << QString(backend) << "2"
            << "" << QStringList() << 3
            << "提示|I|成功处理,短信已经发送到后台,后台服务程序会发送短信.";
        // A trigger refuses the second number; nothing stays queued, not even the first row, and
        // the store's own error text is the message.
        QTest::addRow("%s, queue refuses the second row", backend)
            << QString(backend) << "2"
            << "queue" << QStringList() << 0 << "||queue refused";
        // Mode 0 is reported as SMS not allowed, before any call or insert.
        QTest::addRow("%s, no sending mode", backend)
            << QString(backend) << "0"
            << "" << QStringList() << 0 << "错误|E|没有设置允许发短信!";
    }
}

void TestSmsPages::groupSendModes() {
    QFETCH(QString, backend);
    QFETCH(QString, mode);
    QFETCH(QString, script);
    QFETCH(QStringList, calls);
    QFETCH(int, queued);
    QFETCH(QString, result);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.sms("Sendsms", mode);
    desk.member("001", "甲", "13800000001", 1001);
    desk.member("002", "乙", "13900000002", 1002);
    desk.member("003", "丙", "9137", 1001);
    // Each script breaks one step: a refusal from Of_SendSms, a failed sign-in, or a queue insert
    // refused for one number.
    if (script == "refuse") {
        desk.provider.answer("Of_SendSms", FakeSmsService::result("余额不足"));
    } else if (script == "signIn") {
        desk.provider.answer("Of_HaveNum", FakeSmsService::result("0"));
    } else if (script == "queue") {
        // The trigger is written per backend: PostgreSQL needs a plpgsql function, while SQLite
        // raises ABORT in the trigger body; both give the text "queue refused".
        if (desk.store.store().isPostgres()) {
            desk.store.exec("CREATE FUNCTION refused() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN IF NEW.SmsTel = '13900000002' THEN "
                            "RAISE EXCEPTION 'queue refused'; END IF; RETURN NEW; END $$");
            desk.store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable FOR EACH ROW "
                            "EXECUTE FUNCTION refused()");
        } else {
            desk.store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable "
                            "WHEN NEW.SmsTel = '13900000002' "
                            "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
        }
    }
    TPageGroupSms* page = desk.groupPage();
    // All three members from both shops are added, since no shop was clicked.
    page->SpeedButton35->click();
    const QString text = "周末八折\n欢迎光临";
    page->Memo1->setPlainText(text);
    desk.messages.answer(MessageAnswer::Yes);
    ModalScript modal;
    // Accepts the cost window with Button1 whenever it opens.
    modal.then([](TModalForm& w) { Click(w, "Button1"); });
    page->SpeedButton39->click();

    QCOMPARE(desk.provider.operations(), calls);
    if (calls.size() == 2) {
        const auto& send = desk.provider.requests().last();
        // The web call sends all numbers comma-joined in list order, and the text unchanged.
        QCOMPARE(send.parameter("as_mobile"), QString("13800000001,13900000002,9137"));
        QCOMPARE(send.parameter("as_content"), text);
    }
    QCOMPARE(desk.queued(), queued);
    if (queued > 0) {
        // Read through a separate checker connection, so only rows the page committed are seen.
        QSqlQuery q(desk.store.checker());
        QVERIFY(q.exec("SELECT SmsTel, SmsText, State, SmsDate, UserNo, ShopNo FROM SmsTable "
                       "ORDER BY SmsTel"));
        QStringList rows;
        while (q.next()) {
            rows << QStringList{q.value(0).toString(), q.value(1).toString(),
                                q.value(2).toString(), StoreText(q.value(3)).left(19),
                                q.value(4).toString(), q.value(5).toString()}
                        .join('|');
        }
        // Each row carries the text, the state 未发送, the fixed server time to the second, user 1001
        // and shop 7.
        const QString tail = "|" + text + "|未发送|2026-12-14 10:30:05|1001|7";
        QCOMPARE(rows, (QStringList{"13800000001" + tail, "13900000002" + tail, "9137" + tail}));
    }
    // The last message: its caption and icon, and its text (the store's own text inside it).
    const QString last =
        desk.messages.entries().isEmpty() ? QString() : shown(desk.messages.last());
    // The expected result is split at '|': the caption and icon must start the last message and
    // the text must appear within it, so store or provider text may follow.
    QVERIFY2(last.startsWith(result.section('|', 0, 1) + '|'), qPrintable(last));
    QVERIFY2(last.contains(result.section('|', 2)), qPrintable(last));
    // The list stays whatever the outcome.
    QCOMPARE(page->telList().count(), 3);
}

void TestSmsPages::settingsDialogFromGroupPage() {
    Desk desk("sqlite");
    TPageGroupSms* page = desk.groupPage();
    page->telList().AddImported("甲", "13800000001");
    page->Memo1->setPlainText("留着");
    ModalScript script;
    // SpeedButton42 opens frmSmsSetting as a modal window, which the script records without
    // driving it.
    page->SpeedButton42->click();
    QCOMPARE(script.opened(), QStringList{"frmSmsSetting"});
    // No page switch: the list and the message stay.
    QCOMPARE(page->telList().count(), 1);
    QCOMPARE(page->Memo1->toPlainText(), QString("留着"));
}

void TestSmsPages::singleSend_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("queued");
    const QStringList web = {"Of_HaveNum", "Of_SendSms"};
    for (const char* backend : {"sqlite", "postgresql"}) {
        const QString b(backend);
        // Disabled is reported first, before the empty number and text are looked at.
        QTest::addRow("%s, not enabled", backend)
            << b << false << "1"
            << ""
            << ""
            << "错误|E|没有设置允许发短信!" << QStringList() << 0;
        QTest::addRow("%s, blank number", backend) << b << true << "1"
                                                   << "  "
                                                   << "你好"
                                                   << "||手机号码不能为空!!" << QStringList() << 0;
        QTest::addRow("%s, blank message", backend)
            << b << true << "1"
            << "13800138000"
            << " \n "
            << "||发送的内容不能为空!!" << QStringList() << 0;
        // 51 characters is one more than the 50 a number may hold; the check is made in queue
        // mode.
        QTest::addRow("%s, number too long", backend)
            << b << true << "2" << QString(51, '1') << "你好"
            << "错误|E|电话号码太长(超过50个字符): " + QString(51, '1') << QStringList() << 0;
        QTest::addRow("%s, web service", backend) << b << true << "1"
                                                  << "13800138000"
                                                  << "你好\n再见"
                                                  << "||短信发送成功." << web << 0;
        // The text "refuse" makes singleSend give the provider a refusal, so the web call is made
        // and then fails.
        QTest::addRow("%s, the provider refuses", backend) << b << true << "1"
                                                           << "13800138000"
                                                           << "refuse"
                                                           << "||发送失败!" << web << 0;
        QTest::addRow("%s, queue", backend) << b << true << "2"
                                            << "13800138000"
                                            << "你好"
                                            << "||短信发送成功." << QStringList() << 1;
        // Mode 0 reaches no sender and gets a plain failure message.
        QTest::addRow("%s, no sending mode", backend) << b << true << "0"
                                                      << "13800138000"
                                                      << "你好"
                                                      << "||发送失败!" << QStringList() << 0;
    }
}

void TestSmsPages::singleSend() {
    QFETCH(QString, backend);
    QFETCH(bool, enabled);
    QFETCH(QString, mode);
    QFETCH(QString, tel);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    QFETCH(int, queued);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.main.SmsEnabled = enabled;
    desk.sms("Sendsms", mode);
    // The refusal is set for Of_SendSms only, so the sign-in still succeeds.
    if (text == "refuse") {
        desk.provider.answer("Of_SendSms", FakeSmsService::result("号码错误"));
    }
    TPageSingleSms* page = desk.singlePage();
    page->edtSmsTel->setText(tel);
    page->meoSmsText->setPlainText(text);
    page->SpeedButton40->click();

    QCOMPARE(shown(desk.messages), QStringList{message});
    QCOMPARE(desk.provider.operations(), calls);
    if (!calls.isEmpty()) {
        // The number and the text reach the provider exactly as typed.
        QCOMPARE(desk.provider.requests().last().parameter("as_mobile"), tel);
        QCOMPARE(desk.provider.requests().last().parameter("as_content"), text);
    }
    QCOMPARE(desk.queued(), queued);
    if (queued) {
        QCOMPARE(desk.store.scalar("SELECT SmsTel FROM SmsTable").toString(), tel);
        QCOMPARE(desk.store.scalar("SELECT SmsText FROM SmsTable").toString(), text);
    }
}

void TestSmsPages::singlePageSwitchEmptiesTheNumber() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageSingleSms* page = desk.singlePage();
    page->edtSmsTel->setText("13800138000");
    page->meoSmsText->setPlainText("留着");
    // Leaving for the group page and coming back empties the number but keeps the message.
    desk.groupPage();
    desk.singlePage();
    QCOMPARE(page->edtSmsTel->text(), QString());
    QCOMPARE(page->meoSmsText->toPlainText(), QString("留着"));
}

QTEST_MAIN(TestSmsPages)
#include "test_sms_pages.moc"
