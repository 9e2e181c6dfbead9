// The member-birthday window: its four lists with the workstation's clock fixed, the detail
// viewer over the active tab's row, the start-up setting, the greeting through the fake provider
// and the queue, and the start-up reminder opening and closing; on SQLite and PostgreSQL.
#include "Clock.h"
#include "DataGrid.h"
#include "DateBox.h"
#include "DesCipher.h"
#include "FakeSmsService.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "StoreFixture.h"
#include "TFrmMemberBirthday.h"
#include "TPageCardFile.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The store's clock, handed to the data module by every Desk. It stays at 09:00 on 28 December
// 2026 whatever date the workstation clock is fixed to, so the February cases run with the two
// clocks in different years.
const QDateTime serverTime(QDate(2026, 12, 28), QTime(9, 0, 0));

// A main window signed in as 1001 at shop 7, its Option.ini pointing at a fake provider, the
// workstation's clock fixed.
struct Desk {
    // Declared first, so it is built before the store and the main window and destroyed after
    // them. Members are constructed in declaration order and destroyed in reverse.
    MessageRecorder messages;
    StoreFixture store;
    // Must follow store. The initializer list builds main from store.folder(), and initialization
    // runs in declaration order, not in the order the list is written.
    TfrmMain main;
    // A local fake of the SMS provider. It starts listening in the constructor, and its address is
    // written into the SMS section of Option.ini.
    FakeSmsService provider;

    Desk(const QString& backend, const QDate& today) : store(backend), main(store.folder()) {
        // Fixed before the connection is opened, at 10:30 on the given day. The birthday lists
        // follow this date, not the server clock: the 2025 rows of listsOnTheTabs give other lists
        // while the server clock stays in 2026.
        Clock::Fix(QDateTime(today, QTime(10, 30, 0)));
        main.CipherKey = StoreFixture::Key;
        QString error;
        // A store that cannot be opened ends the whole test run through qFatal rather than failing
        // one row.
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // The signed-in user, the shop and the SMS switch are set directly on the main window
        // instead of going through the sign-in dialog.
        main.CurUserNo = 1001;
        main.CurShopNo = 7;
        main.SmsEnabled = true;
        main.dmm->setServerClock([] { return serverTime; });
        if (!provider.listen()) {
            qFatal("cannot listen");
        }
        // Default answers for the two provider operations. greetingReportsEachFailure queues
        // one-off Of_SendSms answers on top of these.
        provider.answer("Of_HaveNum", FakeSmsService::result("50"));
        provider.answer("Of_SendSms", FakeSmsService::result("OK1"));
        sms("ServiceAddress", provider.address());
        sms("User", "shop");
        // The password is written as the hex of its encryption under the same key the main window
        // was given.
        sms("Pwd", DesEncryptHex("secret", StoreFixture::Key).value());
        // IsBosday "1" gets greetings past the last refusal check. Bosday is appended to the fixed
        // greeting text, so 甲 receives "亲爱的甲今天是你生日,祝你生日快乐!天天开心".
        sms("IsBosday", "1");
        sms("Bosday", "!天天开心");
    }
    // Hands Clock::Fix a null QDateTime, the same reset TestMemberPages::cleanup uses, so the
    // fixed date does not outlive the Desk.
    ~Desk() { Clock::Fix(QDateTime()); }

    void sms(const QString& key, const QString& value) {
        store.ini().WriteOptionIni("Option.ini", "SMS", key, value);
    }
    // Reads back the Other section, where the birthday window keeps ShowBirthday.
    QString other(const QString& key) {
        return store.ini().ReadOptionIni("Option.ini", "Other", key);
    }
    // A member; an empty birthday or number is stored as NULL.
    void member(const QString& cardNo, const QString& name, const QString& birthday,
                const QString& tel = "13800138000") {
        // The birthday goes in as NULL when it is empty. The number goes in as NULL only when it
        // is a null QString, so the blank-only number used in greetingReportsEachFailure is stored
        // as written. Sex, address and shop are fixed; detailShowsTheActiveTabsRow expects 女 and
        // 上海 in the viewer.
        store.store().exec("INSERT INTO CardInfo (CardNo, Pname, Psex, Birthday, Tel, Paddr, "
                           "ShopNo) VALUES (:c, :n, '女', :b, :t, '上海', 1)",
                           {{"c", cardNo},
                            {"n", name},
                            {"b", birthday.isEmpty() ? QVariant() : QVariant(birthday)},
                            {"t", tel.isNull() ? QVariant() : QVariant(tel)}});
    }
    // The queue: "number|text" in the order written.
    QStringList queued() {
        // Read through the checker connection and ordered by Auid, so rows come back in insertion
        // order.
        QSqlQuery q =
            ExecStatement(store.checker(), "SELECT SmsTel, SmsText FROM SmsTable ORDER BY Auid");
        QStringList rows;
        while (q.next()) {
            rows << q.value(0).toString() + "|" + q.value(1).toString();
        }
        return rows;
    }
    // The queue refuses the rows of one number from now on.
    void refuseQueueRowsFor(const QString& tel) {
        // PostgreSQL needs a plpgsql function for the trigger to call. SQLite tests the number in
        // the trigger's WHEN clause and aborts with RAISE. Either way only inserts for that one
        // number fail, and the number is formatted between quotes straight into the SQL text.
        if (store.store().isPostgres()) {
            store.exec(QString("CREATE FUNCTION refused() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN IF NEW.SmsTel = '%1' THEN "
                               "RAISE EXCEPTION 'queue refused'; END IF; RETURN NEW; END $$")
                           .arg(tel));
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable FOR EACH ROW "
                       "EXECUTE FUNCTION refused()");
        } else {
            store.exec(QString("CREATE TRIGGER refused BEFORE INSERT ON SmsTable "
                               "WHEN NEW.SmsTel = '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'queue refused'); END")
                           .arg(tel));
        }
    }
};

// Reads one field of every row as text, top to bottom, in the grid's current order.
QStringList column(const DataGrid* grid, const char* field) {
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row) {
        out << grid->value(row, QLatin1String(field)).toString();
    }
    return out;
}

// The card numbers of the four tabs, each list's numbers joined by blanks.
QStringList tabs(const TFrmMemberBirthday& w) {
    // Fixed order: today, one week, two weeks, one month. An empty grid yields an empty string for
    // its tab.
    QStringList out;
    for (const DataGrid* g : {w.DBGridEh1, w.DBGridEh2, w.DBGridEh3, w.DBGridEh4}) {
        out << column(g, "CardNo").join(' ');
    }
    return out;
}

// Opens the birthday window as the card-file page's button does and runs `step` on it.
void openFromCardFile(Desk& desk, const std::function<void(TFrmMemberBirthday&)>& step) {
    // The step runs once the modal birthday window opens. The two checks afterwards prove that
    // this window, and nothing else, opened and that the step ran. A failing QCOMPARE here returns
    // from this helper only.
    ModalScript script;
    script.then([&](TModalForm& form) { step(static_cast<TFrmMemberBirthday&>(form)); });
    auto* page = static_cast<TPageCardFile*>(desk.main.Page("a8"));
    page->ToolButton9->click();
    QCOMPARE(script.opened(), QStringList{"FrmMemberBirthday"});
    QCOMPARE(script.stepsLeft(), 0);
}

} // namespace

// Each slot with a _data partner runs once per row, and every row carries the backend to build the
// Desk on.
class TestMemberBirthday : public QObject {
    Q_OBJECT

private slots:
    void listsOnTheTabs_data();
    void listsOnTheTabs();
    void failingListsLeaveTheWindowUsable_data() { AddBackendRows(); }
    void failingListsLeaveTheWindowUsable();
    void detailShowsTheActiveTabsRow_data() { AddBackendRows(); }
    void detailShowsTheActiveTabsRow();
    void startUpSettingFollowsTheTick_data() { AddBackendRows(); }
    void startUpSettingFollowsTheTick();
    void greetingRefusals_data();
    void greetingRefusals();
    void greetingReportsEachFailure_data();
    void greetingReportsEachFailure();
    void reminderOpensAndCloses_data();
    void reminderOpensAndCloses();
    void reminderClosesInTheRealEventLoop_data() { AddBackendRows(); }
    void reminderClosesInTheRealEventLoop();
};

// Members are born 29 Dec, 10 Jan, 2 Jan, 29 Feb and 15 Jun, plus one without a birthday. On 28
// December 2026 nobody's birthday is today. c1229 (1 day) and c0102 (5 days, across the year's
// end) fall in the week, c0110 (13 days) joins at two weeks, and c0615 never appears. Lists follow
// the coming day, not insertion: c0110 was inserted before c0102.
void TestMemberBirthday::listsOnTheTabs_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("lists"); // today; week; two weeks; month
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, 28 December 2026", backend)
            << QString(backend) << QDate(2026, 12, 28)
            << QStringList{"", "c1229 c0102", "c1229 c0102 c0110", "c1229 c0102 c0110"};
        // In 2025, which has no 29 February, the leap-day birthday is within the week of 22
        // February and falls on 28 February itself. A birthday that is today is listed on the
        // first tab only and on none of the later three.
        QTest::addRow("%s, 22 February 2025", backend)
            << QString(backend) << QDate(2025, 2, 22) << QStringList{"", "c0229", "c0229", "c0229"};
        QTest::addRow("%s, 28 February 2025", backend)
            << QString(backend) << QDate(2025, 2, 28) << QStringList{"c0229", "", "", ""};
        // In a leap year the same member's birthday is today on 29 February.
        QTest::addRow("%s, 29 February 2024", backend)
            << QString(backend) << QDate(2024, 2, 29) << QStringList{"c0229", "", "", ""};
    }
}

void TestMemberBirthday::listsOnTheTabs() {
    QFETCH(QString, backend);
    QFETCH(QDate, today);
    QFETCH(QStringList, lists);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, today);
    // Inserted out of date order, so the expected lists also check the sorting.
    desk.member("c1229", "十二月", "1990-12-29");
    desk.member("c0110", "一月十", "1985-01-10");
    desk.member("c0102", "一月二", "2001-01-02");
    desk.member("c0229", "闰日", "1996-02-29");
    desk.member("c0615", "六月", "1970-06-15");
    desk.member("cnone", "没写", "");

    openFromCardFile(desk, [&](TFrmMemberBirthday& w) {
        QCOMPARE(w.windowTitle(), QString("会员生日提醒"));
        QStringList captions;
        for (int i = 0; i < w.PageControl1->count(); ++i) {
            captions << w.PageControl1->tabText(i);
        }
        QCOMPARE(captions, (QStringList{"今天生日的会员", "未来一周", "未来两周", "未来一个月"}));
        QStringList titles;
        // Only the week tab's column titles are checked.
        for (int c = 0; c < w.DBGridEh2->columns().size(); ++c) {
            titles << w.DBGridEh2->columnTitle(c);
        }
        QCOMPARE(titles, (QStringList{"会员号", "姓名", "性别", "出生年月", "电话", "现住地址"}));
        QCOMPARE(tabs(w), lists);
        // The stored birthday is shown, not the day it falls on this year.
        const int row = column(w.DBGridEh4, "CardNo").indexOf("c0229");
        if (row >= 0) {
            QCOMPARE(w.DBGridEh4->value(row, u"Birthday").toString(), QString("1996-02-29"));
        }
        // A successful load shows no message at all.
        QCOMPARE(desk.messages.texts(), QStringList());
        Click(w, "Button2");
        QVERIFY(!w.isOpen());
    });
}

void TestMemberBirthday::failingListsLeaveTheWindowUsable() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    // c1228's birthday is today, yet it is never listed, because its table is dropped next. On
    // PostgreSQL, CASCADE also drops whatever depends on CardInfo.
    desk.member("c1228", "今天", "1990-12-28");
    // The lists cannot be read: a store without the members' table.
    desk.store.exec(desk.store.store().isPostgres() ? "DROP TABLE CardInfo CASCADE"
                                                    : "DROP TABLE CardInfo");

    // A failed load shows one message, leaves all four tabs empty and keeps the window usable.
    // With Sendsms "2", the greeting button then stops at the nobody-today refusal, so an
    // unreadable list counts as no birthdays today.
    openFromCardFile(desk, [&](TFrmMemberBirthday& w) {
        QCOMPARE(desk.messages.texts(), QStringList{"出错,有会员生日没有写!"});
        QCOMPARE(tabs(w), (QStringList{"", "", "", ""}));
        // Cleared so the next comparison sees only the greeting's message.
        desk.messages.clear();
        desk.sms("Sendsms", "2");
        Click(w, "Button3");
        QCOMPARE(desk.messages.texts(), QStringList{"今天没有人生日."});
        Click(w, "Button2");
    });
}

void TestMemberBirthday::detailShowsTheActiveTabsRow() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    desk.member("c1228", "今天", "1990-12-28", "13700000001");
    desk.member("c1230", "后天", "1991-12-30", "13700000002");
    desk.member("c0105", "一月五", "1992-01-05", "13700000003");

    // Each step: the tab, the row chosen on it, the member the viewer shows.
    const struct {
        int tab;
        int row;
        QString cardNo, name, tel;
        QDate birthday;
    } cases[] = {
        {0, 0, "c1228", "今天", "13700000001", QDate(1990, 12, 28)},
        {2, 1, "c0105", "一月五", "13700000003", QDate(1992, 1, 5)},
        {3, 0, "c1230", "后天", "13700000002", QDate(1991, 12, 30)},
    };
    // With today 28 December, c1228's birthday is today, c1230's is two days away and c0105's
    // eight. The week tab holds only c1230; the two-week and month tabs hold c1230 then c0105. So
    // row 1 on tab 2 is c0105 and row 0 on tab 3 is c1230. A fresh script per case pairs the two
    // steps with their own windows.
    for (const auto& c : cases) {
        ModalScript script;
        QStringList shown;
        QDate shownBirthday;
        // The active tab's page is the grid itself. Clicking Button1 runs the viewer modally and
        // returns only after the second step has closed it, and then Button2 closes the birthday
        // window.
        script.then([&](TModalForm& form) {
            auto& w = static_cast<TFrmMemberBirthday&>(form);
            w.PageControl1->setCurrentIndex(c.tab);
            static_cast<DataGrid*>(w.PageControl1->currentWidget())->setCurrentRow(c.row);
            Click(w, "Button1");
            Click(w, "Button2");
        });
        script.then([&](TModalForm& look) {
            // The viewer's boxes in a fixed order, matched against card number, name, sex, address
            // and telephone.
            for (const char* edit : {"edtCardNO", "edtPname", "edtPsex", "edtPaddr", "edttel"}) {
                shown << Control<QLineEdit>(look, edit)->text();
            }
            shownBirthday = Control<DateBox>(look, "dtpBirthday")->dateValue();
            Click(look, "SpeedButton2");
        });
        // Opened by hand rather than through openFromCardFile, because this script needs two
        // steps.
        static_cast<TPageCardFile*>(desk.main.Page("a8"))->ToolButton9->click();
        QCOMPARE(script.opened(), (QStringList{"FrmMemberBirthday", "FrmMemberInfoLook"}));
        QCOMPARE(shown, (QStringList{c.cardNo, c.name, "女", "上海", c.tel}));
        QCOMPARE(shownBirthday, c.birthday);
    }
}

void TestMemberBirthday::startUpSettingFollowsTheTick() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    // What the box shows at each opening, then what each click writes.
    desk.main.WriteOptionIni("Option.ini", "Other", "ShowBirthday", "1");
    openFromCardFile(desk, [&](TFrmMemberBirthday& w) {
        // The box mirrors ShowBirthday "1". Each click writes the new state at once, "0" then "1",
        // and the third click's "0" is what remains after the window closes.
        QVERIFY(w.CheckBox1->isChecked());
        QVERIFY(w.isOpen()); // opened by hand: it stays although nobody has a birthday today
        // Opened by hand, the window does not start Timer1. In AutoMode it does when nobody has a
        // birthday, as reminderOpensAndCloses checks.
        QVERIFY(!w.Timer1->isActive());
        w.CheckBox1->click();
        QCOMPARE(desk.other("ShowBirthday"), QString("0"));
        w.CheckBox1->click();
        QCOMPARE(desk.other("ShowBirthday"), QString("1"));
        w.CheckBox1->click();
        Click(w, "Button2");
    });
    QCOMPARE(desk.other("ShowBirthday"), QString("0"));
    desk.main.WriteOptionIni("Option.ini", "Other", "ShowBirthday", "yes");
    // Any value other than "1", here "yes", leaves the box unticked.
    openFromCardFile(desk, [&](TFrmMemberBirthday& w) {
        QVERIFY(!w.CheckBox1->isChecked());
        Click(w, "Button2");
    });
    QCOMPARE(desk.other("ShowBirthday"), QString("yes")); // showing the window writes nothing
}

void TestMemberBirthday::greetingRefusals_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sendsms");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("birthdayToday");
    QTest::addColumn<QString>("isBosday");
    QTest::addColumn<QString>("message");
    const QString noSms = "无法发送短信,你没有充值或者购买短信.";
    const QString todayOnly = "只发今天生日的会员祝福短信.";
    const QString nobody = "今天没有人生日.";
    const QString notEnabled = "没有设置允许生日短信提醒功能,请在短信设置里面设置生日是否发送短信.";
    // The refusal checks run in a fixed order. Sendsms empty or "0" is refused first, although
    // those rows also have the week tab, nobody today and IsBosday off; Sendsms "1" and "2" both
    // pass it. Next, any tab but the first is refused, even with birthdays today and IsBosday "1".
    // Then nobody today is refused, and last IsBosday empty or "0".
    for (const char* backend : {"sqlite", "postgresql"}) {
        // Each refusal with every later reason present too: the order is the operator's.
        QTest::addRow("%s, Sendsms empty", backend)
            << QString(backend) << "" << 1 << false << "" << noSms;
        QTest::addRow("%s, Sendsms 0", backend)
            << QString(backend) << "0" << 1 << false << "0" << noSms;
        QTest::addRow("%s, week tab", backend)
            << QString(backend) << "2" << 1 << false << "" << todayOnly;
        QTest::addRow("%s, month tab with birthdays today", backend)
            << QString(backend) << "2" << 3 << true << "1" << todayOnly;
        QTest::addRow("%s, nobody today", backend)
            << QString(backend) << "1" << 0 << false << "" << nobody;
        QTest::addRow("%s, IsBosday empty", backend)
            << QString(backend) << "2" << 0 << true << "" << notEnabled;
        QTest::addRow("%s, IsBosday 0", backend)
            << QString(backend) << "1" << 0 << true << "0" << notEnabled;
    }
}

void TestMemberBirthday::greetingRefusals() {
    QFETCH(QString, backend);
    QFETCH(QString, sendsms);
    QFETCH(int, tab);
    QFETCH(bool, birthdayToday);
    QFETCH(QString, isBosday);
    QFETCH(QString, message);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    // c1229 is always present, so the later tabs are never empty and only today's list depends on
    // the row.
    desk.member("c1229", "明天", "1990-12-29");
    if (birthdayToday) {
        desk.member("c1228", "今天", "1990-12-28");
    }
    desk.sms("Sendsms", sendsms);
    desk.sms("IsBosday", isBosday);

    openFromCardFile(desk, [&](TFrmMemberBirthday& w) {
        w.PageControl1->setCurrentIndex(tab);
        Click(w, "Button3");
        Click(w, "Button2");
    });
    // Exactly one message, recorded as plain. Neither the provider nor the queue was touched,
    // whichever check the refusal fell on.
    QCOMPARE(desk.messages.texts(), QStringList{message});
    QVERIFY(desk.messages.last().plainMessage);
    QCOMPARE(desk.provider.operations(), QStringList());
    QCOMPARE(desk.queued(), QStringList());
}

void TestMemberBirthday::greetingReportsEachFailure_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sendsms");
    QTest::addColumn<QString>("failure"); // "provider", "queue" or "" (none injected)
    QTest::addColumn<bool>("withoutNumber");
    QTest::addColumn<QStringList>("sentTo");
    QTest::addColumn<QStringList>("failed"); // lines after "祝福短信发送失败:"
    // The members with a number whose birthday is today. The blank-number member 乙 is never sent
    // to and shows up only in the failure report.
    const QStringList all = {"13900000001", "13900000003"};
    for (const char* backend : {"sqlite", "postgresql"}) {
        // Sendsms "1" sends through the provider and "2" writes rows to SmsTable, as the two
        // branches of the test function check.
        for (const char* mode : {"1", "2"}) {
            QTest::addRow("%s, Sendsms %s, every greeting handed on", backend, mode)
                << QString(backend) << QString(mode) << "" << false << all << QStringList();
            QTest::addRow("%s, Sendsms %s, a member without a number", backend, mode)
                << QString(backend) << QString(mode) << "" << true << all
                << QStringList{"乙 (没有电话号码)"};
        }
        // The provider refuses the second greeting; the queue refuses the first, and the next
        // member's row is still queued.
        QTest::addRow("%s, Sendsms 1, the provider refuses a number", backend)
            << QString(backend) << "1"
            << "provider" << true << QStringList{"13900000001"}
            << QStringList{"乙 (没有电话号码)", "丙 13900000003"};
        // Failure lines follow member order 甲, 乙, 丙. A refused member is reported with its number,
        // and the member without a number with the bracketed note. The queue case shows that a
        // refused insert does not stop 丙's row.
        QTest::addRow("%s, Sendsms 2, the queue refuses a number", backend)
            << QString(backend) << "2"
            << "queue" << true << QStringList{"13900000003"}
            << QStringList{"甲 13900000001", "乙 (没有电话号码)"};
    }
}

void TestMemberBirthday::greetingReportsEachFailure() {
    QFETCH(QString, backend);
    QFETCH(QString, sendsms);
    QFETCH(QString, failure);
    QFETCH(bool, withoutNumber);
    QFETCH(QStringList, sentTo);
    QFETCH(QStringList, failed);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    desk.member("c1", "甲", "1990-12-28", "13900000001");
    if (withoutNumber) {
        // Two blanks are stored as they are, yet count as no number in the report.
        desk.member("c2", "乙", "1985-12-28", "  ");
    }
    desk.member("c3", "丙", "2000-12-28", "13900000003");
    desk.member("c4", "丁", "2000-12-29", "13900000004"); // tomorrow: no greeting
    desk.sms("Sendsms", sendsms);
    if (failure == "provider") {
        // One-off answers taken in request order: the first Of_SendSms, for 甲, gets "OK1" and the
        // second, for 丙, gets the refusal.
        desk.provider.answerOnce("Of_SendSms", FakeSmsService::result("OK1"));
        desk.provider.answerOnce("Of_SendSms", FakeSmsService::result("号码错误"));
    } else if (failure == "queue") {
        // Installed before the window opens, so only the insert for 甲 fails.
        desk.refuseQueueRowsFor("13900000001");
    }

    openFromCardFile(desk, [&](TFrmMemberBirthday& w) {
        Click(w, "Button3");
        Click(w, "Button2");
    });

    // What was handed on, to whom and with which text.
    auto greeting = [](const QString& name) {
        // Fixed text around the name, ending in the Bosday value "!天天开心" that the Desk writes.
        return "亲爱的" + name + "今天是你生日,祝你生日快乐!天天开心";
    };
    const QHash<QString, QString> names = {{"13900000001", "甲"}, {"13900000003", "丙"}};
    // Queue mode: the rows must be exactly those of sentTo, in that order, each with its member's
    // greeting.
    if (sendsms == "2") {
        QStringList expected;
        for (const QString& tel : sentTo) {
            expected << tel + "|" + greeting(names.value(tel));
        }
        QCOMPARE(desk.queued(), expected);
    } else {
        QCOMPARE(desk.queued(), QStringList());
        QStringList numbers, texts;
        // Provider mode leaves the queue empty. Only Of_SendSms requests are kept here, with their
        // as_mobile and as_content parameters; any other operation is ignored.
        for (const auto& r : desk.provider.requests()) {
            if (r.operation == "Of_SendSms") {
                numbers << r.parameter("as_mobile");
                texts << r.parameter("as_content");
            }
        }
        // Every member with a number was tried, the refused one included.
        QCOMPARE(numbers, (QStringList{"13900000001", "13900000003"}));
        QCOMPARE(texts, (QStringList{greeting("甲"), greeting("丙")}));
    }

    // The last message is the report. With no failure it is the only message, "发送完毕." shown
    // plainly. Otherwise it is one error box whose text is the heading line followed by one line
    // per failure, and the completion message never appears.
    const MessageRecorder::Entry& report = desk.messages.last();
    if (failed.isEmpty()) {
        QCOMPARE(desk.messages.texts(), QStringList{"发送完毕."});
        QVERIFY(report.plainMessage);
    } else {
        QCOMPARE(report.text, (QStringList{"祝福短信发送失败:"} + failed).join('\n'));
        QCOMPARE(report.caption, QString("错误"));
        QCOMPARE(report.icon, MessageIcon::Error);
        QVERIFY(!desk.messages.texts().contains("发送完毕."));
    }
}

void TestMemberBirthday::reminderOpensAndCloses_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("birthdayToday");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, nobody's birthday today: closes at once", backend)
            << QString(backend) << false;
        QTest::addRow("%s, a birthday today: stays open", backend) << QString(backend) << true;
    }
}

void TestMemberBirthday::reminderOpensAndCloses() {
    QFETCH(QString, backend);
    QFETCH(bool, birthdayToday);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    // c1229 gives the week list its one member in both rows; c1228 is added only for the row that
    // stays open.
    desk.member("c1229", "明天", "1990-12-29");
    if (birthdayToday) {
        desk.member("c1228", "今天", "1990-12-28");
    }

    ModalScript script;
    bool stayed = false;
    // The window comes up in AutoMode when the main window's timer opens it. Timer1 runs only when
    // nobody has a birthday today, and then it closes the window on its own, which QTRY_VERIFY
    // waits for.
    script.then([&](TModalForm& form) {
        auto& w = static_cast<TFrmMemberBirthday&>(form);
        QVERIFY(w.AutoMode);
        QCOMPARE(w.Lists().oneWeek.size(), 1);
        QCOMPARE(w.Timer1->isActive(), !birthdayToday);
        if (!birthdayToday) {
            QTRY_VERIFY(!w.isOpen()); // the window's own timer closes it
            return;
        }
        // One pass of the event loop lets any due timer fire, so a window still open afterwards is
        // what stayed records.
        QCoreApplication::processEvents();
        stayed = w.isOpen();
        Click(w, "Button2");
    });
    // What the start-up does when ShowBirthday is "1"; the reminder comes on the timer's tick.
    desk.main.TimerShowBirthday->start();
    // QTRY_COMPARE waits until the tick has opened the window and the step has finished with it.
    QTRY_COMPARE(script.opened(), QStringList{"FrmMemberBirthday"});
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(stayed, birthdayToday);
    // Once per run.
    QVERIFY(!desk.main.TimerShowBirthday->isActive());
    // TimerShowBirthday has stopped after its one tick. A further pass of the event loop opens no
    // second window, and no message was shown.
    QCoreApplication::processEvents();
    QCOMPARE(script.opened().size(), 1);
    QCOMPARE(desk.messages.texts(), QStringList());
}

void TestMemberBirthday::reminderClosesInTheRealEventLoop() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend, QDate(2026, 12, 28));
    desk.member("c1229", "明天", "1990-12-29");
    // No test hook: the window runs its own modal loop on the screen.
    TFrmMemberBirthday w(desk.main);
    // AutoMode is set by hand, with nobody's birthday today, so the window's own Timer1 should end
    // RunModal.
    w.AutoMode = true;
    bool stuck = false;
    // A 10-second guard that closes the window and marks the run stuck if Timer1 never does. With
    // w as the context, the lambda is dropped once w is destroyed.
    QTimer::singleShot(10000, &w, [&] {
        stuck = true;
        w.close();
    });
    // RunModal returns after the close, and the window must also be hidden.
    w.RunModal();
    QVERIFY(!stuck);
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestMemberBirthday)
#include "test_member_birthday.moc"
