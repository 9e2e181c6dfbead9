// Operators through the pages' named controls: adding, editing and deleting on page a15 with the
// operator dialog, the rights panel following the list, and page a16 where the signed-in
// operator changes his own two passwords.
#include "Clock.h"
#include "DataGrid.h"
#include "ManagerPassword.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "OperatorAccounts.h"
#include "OperatorSignIn.h"
#include "StoreFixture.h"
#include "TPageModifyPw.h"
#include "TPageOperators.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmUserEdit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Twenty-eight "0," plus a final "0" gives 29 comma-separated flags, one per check box that
// checkedRights reads, so a new operator's PowerStr is compared against all 29 rights switched
// off.
const QString zeroRights = QStringLiteral("0,").repeated(28) + QStringLiteral("0");

// The main window on a fresh store, signed in by an operator (1001 unless told otherwise).
struct Desk {
    // Members are built in declaration order, so store must stay declared before main: main's
    // initializer reads store.folder(), which needs a constructed fixture.
    StoreFixture store;
    TfrmMain main;

    // Opens the window's data module on the fixture's settings and key, then signs in 1001 with
    // "574", so every test starts with the administrator on a fresh store.
    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        // The window carries the same key that OpenConnection is given, the one the fixture's
        // store was created with.
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            // qFatal ends the whole process, so a store that cannot be opened stops every
            // remaining test, not just this one.
            qFatal("%s", qPrintable(error));
        }
        signIn(1001, QStringLiteral("574"));
    }

    // ApplyRights runs only after both fields are set, so it works from the operator now signed
    // in; tests call this again to switch to another operator, such as 2002.
    void signIn(int userNo, const QString& password) {
        main.CurUserNo = userNo;
        main.LoginPassword = password;
        main.ApplyRights();
    }

    // Clicking the tool button is what shows page "a15"; the page is then looked up by its name
    // and cast to the operators page.
    TPageOperators& operators() {
        main.Button(QStringLiteral("fbtnUserManage"))->click();
        return *qobject_cast<TPageOperators*>(main.Page(QStringLiteral("a15")));
    }

    // Both helpers run one SQL scalar on the fixture; count reads it as an int, so a non-numeric
    // result becomes 0.
    QString text(const QString& sql) { return StoreText(store.scalar(sql)); }
    int count(const QString& sql) { return store.scalar(sql).toInt(); }
    // The column name is pasted into the SQL text and only the operator number is bound, so
    // callers pass a literal column of UserInfo.
    QString column(int userNo, const char* column) {
        return StoreText(ExecScalar(
            store.checker(),
            QStringLiteral("SELECT %1 FROM UserInfo WHERE UserNo = :no").arg(QLatin1String(column)),
            {{QStringLiteral("no"), userNo}}));
    }
    // Every log row as "operator time remark", in order.
    QStringList logRows() {
        // Rows come back in Auid order, that is, the order they were written, so tests can compare
        // whole lists or check last().
        QStringList rows;
        QSqlQuery q = ExecStatement(store.checker(),
                                    QStringLiteral("SELECT UserNo, logDate, Remark FROM Applog "
                                                   "ORDER BY Auid"));
        while (q.next()) {
            // For example, operator 1001 adding 3003 at the fixed clock gives "1001 2026-12-14
            // 10:00:00 新增操作员,编号：3003".
            rows << q.value(0).toString() + ' ' + StoreText(q.value(1)) + ' ' +
                        q.value(2).toString();
        }
        // Releases the result set before returning, so the checker connection carries no half-read
        // query into the next statement.
        q.finish();
        return rows;
    }
    // Adds an operator straight into the store, as another workstation would.
    void addOperator(int userNo, const QString& name, const QString& rights,
                     const QString& state = QStringLiteral("N")) {
        // Both passwords are stored empty, so an empty old-password box matches them; state
        // defaults to "N" unless a caller gives one.
        store.store().exec(QStringLiteral("INSERT INTO UserInfo (UserNo, UserName, Password1, "
                                          "Password2, PowerStr, ModifyState) VALUES (:no, :name, "
                                          "'', '', :rights, :state)"),
                           {{QStringLiteral("no"), userNo},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("rights"), rights},
                            {QStringLiteral("state"), state}});
    }
};

// A step that fills the operator dialog and presses "存盘(&S)"; `stayedOpen` tells afterwards
// whether the dialog was still open.
ModalScript::Step fillAndSave(const QString& number, const QString& name, const QString& password,
                              const QString& managerPassword, bool* stayedOpen = nullptr,
                              std::function<void()> beforeSave = {}) {
    // Arguments are captured by value because the step runs later, inside the dialog; stayedOpen
    // is copied as a pointer, so it must point at a variable that still lives when the dialog
    // opens.
    return [=](TModalForm& form) {
        auto& dialog = static_cast<TfrmUserEdit&>(form);
        // A null number leaves DBEdit1 as it is: the edit dialog has it disabled, and one add test
        // types it key by key. An empty "" is not null and is set.
        if (!number.isNull()) {
            dialog.DBEdit1->setText(number);
        }
        dialog.DBEdit2->setText(name);
        dialog.edtpaw1->setText(password);
        dialog.edtPaw2->setText(managerPassword);
        // beforeSave runs after the boxes are filled and right before saving, which lets a test
        // change the store as if another workstation acted while the dialog was open.
        if (beforeSave) {
            beforeSave();
        }
        Click(form, "SpeedButton1");
        // Read right after the save click: still open means the save was refused, closed means it
        // went through.
        if (stayedOpen) {
            *stayedOpen = form.isOpen();
        }
    };
}

// Builds one character per check box in CheckBoxes order; rights "1,1,1" shown on the panel read
// as "111" followed by 26 "0".
QString checkedRights(const TPageOperators& page) {
    QString flags;
    for (QCheckBox* box : page.CheckBoxes) {
        flags += box->isChecked() ? '1' : '0';
    }
    return flags;
}

} // namespace

class TestOperators : public QObject {
    Q_OBJECT

private slots:
    // The log rows compared below carry exactly this time, whichever day the tests run.
    void init() { Clock::Fix(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0))); }
    // Passes an empty QDateTime so the fixed time does not outlive the test.
    void cleanup() { Clock::Fix({}); }

    // Every test takes its rows from AddBackendRows and runs once per backend;
    // SKIP_UNLESS_BACKEND_AVAILABLE skips a backend that cannot be reached.
    void addRefusals_data() { AddBackendRows(); }
    void addRefusals();
    void addStoresAnOperator_data() { AddBackendRows(); }
    void addStoresAnOperator();
    void addFailedByTheStore_data() { AddBackendRows(); }
    void addFailedByTheStore();
    void editKeepsOrReplacesPasswords_data() { AddBackendRows(); }
    void editKeepsOrReplacesPasswords();
    void editOfAnOperatorDeletedMeanwhile_data() { AddBackendRows(); }
    void editOfAnOperatorDeletedMeanwhile();
    void deleteAndRightsFollowTheList_data() { AddBackendRows(); }
    void deleteAndRightsFollowTheList();
    void ownPasswords_data() { AddBackendRows(); }
    void ownPasswords();
    void ownPasswordOfAnOperatorDeletedMeanwhile_data() { AddBackendRows(); }
    void ownPasswordOfAnOperatorDeletedMeanwhile();
};

void TestOperators::addRefusals() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageOperators& page = desk.operators();

    struct Case {
        const char* what;
        QString number, name, password, managerPassword;
        QString message;
    };
    // Each box is tested as typed, in this order; the number another operator has comes last.
    const Case cases[] = {
        {"everything empty", "", "", "", "", "编号不能为空!"},
        {"empty number", "", "张三", "1", "2", "编号不能为空!"},
        {"empty name", "2002", "", "", "", "姓名不能为空!"},
        {"empty password", "2002", "张三", "", "", "密码不能为空!"},
        {"empty manager password", "2002", "张三", "1", "", "经理密码不能为空!"},
        {"number taken", "1001", "张三", "1", "2", "登记编号重复!"},
        {"passwords of blanks pass, number taken", "1001", "张三", " ", "  ", "登记编号重复!"},
    };
    // A fresh recorder and script per case, so texts() holds only this case's single refusal.
    for (const Case& c : cases) {
        MessageRecorder messages;
        ModalScript script;
        bool stayedOpen = false;
        script.then(fillAndSave(c.number, c.name, c.password, c.managerPassword, &stayedOpen));
        // The add button opens the dialog, and the queued step fills and saves it before click()
        // returns.
        page.ToolButton22->click();
        QVERIFY2(stayedOpen, c.what);
        QCOMPARE(messages.texts(), QStringList{c.message});
        QCOMPARE(messages.last().caption, QString("错误"));
        QCOMPARE(messages.last().icon, MessageIcon::Error);
    }
    // After all seven refusals only 1001 exists, nothing is logged, and the taken number did not
    // overwrite 1001's name.
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo"), 1);
    QCOMPARE(desk.logRows(), QStringList());
    QVERIFY(desk.column(1001, "UserName") != QString("张三"));
}

void TestOperators::addStoresAnOperator() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // 5005 makes a third row, so the new 3003 is expected between 1001 and 5005, at row 1.
    desk.addOperator(5005, "店长", "1,1,1");
    TPageOperators& page = desk.operators();

    MessageRecorder messages;
    ModalScript script;
    bool stayedOpen = true;
    QString numberTyped;
    bool passwordsStartEmpty = false;
    script.then([&](TModalForm& form) {
        auto& dialog = static_cast<TfrmUserEdit&>(form);
        QCOMPARE(form.windowTitle(), QString("新增"));
        passwordsStartEmpty = dialog.edtpaw1->text().isEmpty() && dialog.edtPaw2->text().isEmpty();
        // Of "3a0-03 9" only the digits 3,0,0,3,9 are accepted, and the fifth digit does not fit
        // in four, leaving "3003".
        QTest::keyClicks(dialog.DBEdit1, "3a0-03 9"); // digits only, four at most
        numberTyped = dialog.DBEdit1->text();
        // Called directly inside this step with a null number, so the typed "3003" is kept; the
        // password keeps its inner and outer blanks.
        fillAndSave(QString(), "收银员", " a b ", "mgr", &stayedOpen)(form);
    });
    page.ToolButton22->click();
    QCOMPARE(numberTyped, QString("3003"));
    QVERIFY(passwordsStartEmpty);
    QVERIFY(!stayedOpen);
    QCOMPARE(messages.texts(), QStringList{"保存成功"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Warning);

    // The row: no right at all, "N", a fresh marker, both passwords one-way as typed.
    QCOMPARE(desk.column(3003, "UserName"), QString("收银员"));
    // All 29 rights are off even though 5005 holds rights: a new operator starts with none.
    QCOMPARE(desk.column(3003, "PowerStr"), zeroRights);
    QCOMPARE(desk.column(3003, "ModifyState"), QString("N"));
    // GUIDSTR must be 36 uppercase hex digits and hyphens inside braces.
    QVERIFY(
        QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(desk.column(3003, "GUIDSTR")).hasMatch());
    const QSqlDatabase db = desk.store.checker();
    // Neither stored column may contain the typed text, so neither is kept as plain text.
    for (const char* column : {"Password1", "Password2"}) {
        const QString stored = desk.column(3003, column);
        QVERIFY2(!stored.contains("a b") && !stored.contains("mgr"), column);
    }
    // The stored passwords keep their blanks (" a b " passes, "a b" fails) and the two are not
    // interchangeable: each only matches its own check.
    QCOMPARE(CheckSignIn(db, "3003", " a b ").outcome, SignInOutcome::SignedIn);
    QCOMPARE(CheckSignIn(db, "3003", "a b").outcome, SignInOutcome::WrongPassword);
    QCOMPARE(CheckSignIn(db, "3003", "mgr").outcome, SignInOutcome::WrongPassword);
    QVERIFY(ManagerPasswordMatches(db, "3003", "mgr"));
    QVERIFY(!ManagerPasswordMatches(db, "3003", " a b "));
    QCOMPARE(desk.logRows(), QStringList{"1001 2026-12-14 10:00:00 新增操作员,编号：3003"});

    // The list is read again and stands on the new operator, the panel with it.
    QCOMPARE(page.DBGridEh5->rowCount(), 3);
    QCOMPARE(page.DBGridEh5->currentRow(), 1);
    QCOMPARE(page.ShownUserNo(), 3003);
    QCOMPARE(checkedRights(page), QString("0").repeated(29));
    QVERIFY(page.gbPowerPanel->isEnabled());
    // The grid masks the password column as "*****" instead of showing the stored value.
    const QModelIndex password =
        page.DBGridEh5->model()->index(1, page.DBGridEh5->columnOf(u"Password1"));
    QCOMPARE(password.data().toString(), QString("*****"));

    // Another workstation takes the number while the dialog is open: refused the same way.
    messages.clear();
    // The row for 4004 is inserted after the dialog is filled, so the duplicate check must read
    // the store at save time, not when the dialog opened.
    script.then(fillAndSave("4004", "晚到", "1", "2", &stayedOpen,
                            [&] { desk.addOperator(4004, "别处", ""); }));
    page.ToolButton22->click();
    QVERIFY(stayedOpen);
    QCOMPARE(messages.texts(), QStringList{"登记编号重复!"});
    // The other workstation's row is untouched and the log still has only the first add.
    QCOMPARE(desk.column(4004, "UserName"), QString("别处"));
    QCOMPARE(desk.logRows().size(), 1);
    // Cancelled: nothing more is written, the list stays where it was.
    QCOMPARE(page.ShownUserNo(), 3003);
}

void TestOperators::addFailedByTheStore() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Postgres needs a trigger function and a trigger; the other branch uses SQLite's RAISE(ABORT)
    // inside the trigger body. Both make every insert into UserInfo fail with the same text.
    if (desk.store.store().isPostgres()) {
        desk.store.exec("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
        desk.store.exec("CREATE TRIGGER injected BEFORE INSERT ON UserInfo FOR EACH ROW "
                        "EXECUTE FUNCTION injected()");
    } else {
        desk.store.exec("CREATE TRIGGER injected BEFORE INSERT ON UserInfo "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
    TPageOperators& page = desk.operators();
    MessageRecorder messages;
    ModalScript script;
    bool stayedOpen = false;
    script.then(fillAndSave("2002", "张三", "1", "2", &stayedOpen));
    page.ToolButton22->click();
    // The store's own text, the dialog still open; no success and no log row.
    QVERIFY(stayedOpen);
    QCOMPARE(messages.entries().size(), 1);
    // The failure is shown as one plain message carrying the store's own error text, not one of
    // the dialog's fixed refusals.
    QVERIFY(messages.last().plainMessage);
    QVERIFY2(messages.lastText().contains("injected failure"), qPrintable(messages.lastText()));
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo"), 1);
    QCOMPARE(desk.logRows(), QStringList());
}

void TestOperators::editKeepsOrReplacesPasswords() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    const QSqlDatabase db = desk.store.checker();
    // Added through OperatorAccounts, so 2002 has real stored passwords p1 and m1 that the checks
    // below can compare against.
    QCOMPARE(OperatorAccounts::Add(db, {"2002", "张三", "p1", "m1"}),
             OperatorAccounts::SaveOutcome::Saved);
    // Non-empty rights on 2002 let each case check that editing leaves PowerStr alone.
    desk.store.exec("UPDATE UserInfo SET PowerStr = '1,1,1' WHERE UserNo = 2002");
    desk.addOperator(3003, "李四", "");
    TPageOperators& page = desk.operators();

    struct Case {
        const char* what;
        int userNo;
        QString stateBefore; // null: no state
        QString name, password, managerPassword;
        QString stateAfter;
    };
    const Case cases[] = {
        {"empty boxes keep both passwords, N stays", 2002, "N", "张三丰", "", "", "N"},
        {"a typed box replaces its password", 2002, "N", "张三丰", " new1 ", "", "N"},
        {"both replaced, the row marked edited", 2002, QString(), "张三", "p2", "m2", "E"},
        {"the administrator's name and passwords", 1001, "E", "老板", "boss", "boss2", "E"},
    };
    // Each case sets ModifyState first: "N" must stay "N", no state becomes "E", and "E" stays
    // "E".
    for (const Case& c : cases) {
        desk.store.store().exec("UPDATE UserInfo SET ModifyState = :s WHERE UserNo = :no",
                                {{"s", c.stateBefore}, {"no", c.userNo}});
        const QString hash1 = desk.column(c.userNo, "Password1");
        const QString hash2 = desk.column(c.userNo, "Password2");
        const QString rights = desk.column(c.userNo, "PowerStr");
        // The list holds 1001, 2002 and 3003 in rows 0, 1 and 2.
        const int row = c.userNo == 1001 ? 0 : 1;
        page.DBGridEh5->setCurrentRow(row);

        MessageRecorder messages;
        ModalScript script;
        bool opened = false;
        bool stayedOpen = true;
        script.then([&](TModalForm& form) {
            auto& dialog = static_cast<TfrmUserEdit&>(form);
            // The edit dialog must open titled "修改" on the selected operator, with the number
            // shown but disabled and both password boxes empty.
            opened = form.windowTitle() == "修改" &&
                     dialog.DBEdit1->text() == QString::number(c.userNo) &&
                     !dialog.DBEdit1->isEnabled() && dialog.edtpaw1->text().isEmpty() &&
                     dialog.edtPaw2->text().isEmpty();
            fillAndSave(QString(), c.name, c.password, c.managerPassword, &stayedOpen)(form);
        });
        page.ToolButton24->click();
        QVERIFY2(opened, c.what);
        QVERIFY2(!stayedOpen, c.what);
        QCOMPARE(messages.texts(), QStringList{"保存成功"});
        QCOMPARE(desk.column(c.userNo, "UserName"), c.name);
        QCOMPARE(desk.column(c.userNo, "ModifyState"), c.stateAfter);
        QCOMPARE(desk.column(c.userNo, "PowerStr"), rights);
        const QString no = QString::number(c.userNo);
        // An empty box must leave the stored value unchanged; a typed one must sign in as typed,
        // blanks included.
        if (c.password.isEmpty()) {
            QCOMPARE(desk.column(c.userNo, "Password1"), hash1);
        } else {
            QCOMPARE(CheckSignIn(db, no, c.password).outcome, SignInOutcome::SignedIn);
        }
        if (c.managerPassword.isEmpty()) {
            QCOMPARE(desk.column(c.userNo, "Password2"), hash2);
        } else {
            QVERIFY2(ManagerPasswordMatches(db, no, c.managerPassword), c.what);
        }
        // Each successful edit adds one log row by 1001, so four rows stand after the loop.
        QCOMPARE(desk.logRows().last(), "1001 2026-12-14 10:00:00 编辑操作员,编号：" + no);
        QCOMPARE(page.DBGridEh5->currentRow(), row);
        QCOMPARE(page.ShownUserNo(), c.userNo);
    }
    // The old passwords no longer pass; the administrator is still 1001 with every right.
    QCOMPARE(CheckSignIn(db, "2002", "p1").outcome, SignInOutcome::WrongPassword);
    QCOMPARE(CheckSignIn(db, "2002", " new1 ").outcome, SignInOutcome::WrongPassword);
    QVERIFY(!ManagerPasswordMatches(db, "2002", "m1"));
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo"), 3);
    // The last case leaves 1001 selected: every box checked and the panel disabled.
    QCOMPARE(checkedRights(page), QString("1").repeated(29));
    QVERIFY(!page.gbPowerPanel->isEnabled());

    // An emptied name is refused before anything is written.
    MessageRecorder messages;
    ModalScript script;
    bool stayedOpen = false;
    // Row 2 is 3003; with an emptied name the dialog stays open and the log stays at the four
    // edits.
    page.DBGridEh5->setCurrentRow(2);
    script.then(fillAndSave(QString(), "", "x", "y", &stayedOpen));
    page.ToolButton24->click();
    QVERIFY(stayedOpen);
    QCOMPARE(messages.texts(), QStringList{"姓名不能为空!"});
    QCOMPARE(desk.column(3003, "UserName"), QString("李四"));
    QCOMPARE(desk.logRows().size(), 4);
}

void TestOperators::editOfAnOperatorDeletedMeanwhile() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.addOperator(2002, "张三", "");
    TPageOperators& page = desk.operators();
    page.DBGridEh5->setCurrentRow(1);
    MessageRecorder messages;
    ModalScript script;
    bool stayedOpen = false;
    // The row is deleted between filling and saving, so the update finds no row to change.
    script.then(fillAndSave(QString(), "张三丰", "1", "2", &stayedOpen,
                            [&] { desk.store.exec("DELETE FROM UserInfo WHERE UserNo = 2002"); }));
    page.ToolButton24->click();
    // Changing no row is no save: refused, nothing written back, no log row.
    QVERIFY(stayedOpen);
    QCOMPARE(messages.texts(), QStringList{"该操作员已不存在!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo"), 1);
    QCOMPARE(desk.logRows(), QStringList());
}

void TestOperators::deleteAndRightsFollowTheList() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.addOperator(2002, "张三", "1,1,1");
    TPageOperators& page = desk.operators();
    MessageRecorder messages;

    // The administrator is never deleted, and nobody is asked.
    QCOMPARE(page.DBGridEh5->currentRow(), 0);
    // Row 0 is 1001: the delete button does nothing and shows no question.
    page.ToolButton26->click();
    QCOMPARE(messages.entries().size(), 0);
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo WHERE UserNo = 1001"), 1);

    // "No" deletes nothing.
    page.DBGridEh5->setCurrentRow(1);
    page.ToolButton26->click();
    QCOMPARE(messages.texts(), QStringList{"确认删除该用户?"});
    QCOMPARE(messages.last().caption, QString("删除"));
    QCOMPARE(messages.last().buttons, MessageButtons::YesNo);
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo"), 2);

    // An added operator: the panel shows his (empty) rights, and "保存" writes them to him.
    ModalScript script;
    // The new operator lands at row 2, after 2002.
    script.then(fillAndSave("3003", "李四", "1", "2"));
    page.ToolButton22->click();
    QCOMPARE(page.DBGridEh5->currentRow(), 2);
    QCOMPARE(page.ShownUserNo(), 3003);
    QCOMPARE(checkedRights(page), QString("0").repeated(29));
    // Selecting all and saving writes 29 flags to 3003 alone; 2002 keeps its short "1,1,1".
    page.sbtnSelectAll->click();
    page.ToolButton28->click();
    QCOMPARE(desk.column(3003, "PowerStr"), QString("1,").repeated(28) + "1");
    QCOMPARE(desk.column(2002, "PowerStr"), QString("1,1,1"));

    // Deleted: the list stands beside him, on 2002, and the panel shows 2002's rights, which
    // "保存" writes back to 2002 alone.
    messages.clear();
    // The recorder answers Yes to the next question, so this delete goes through.
    messages.answer(MessageAnswer::Yes);
    page.ToolButton26->click();
    QCOMPARE(messages.texts(), QStringList{"确认删除该用户?"});
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo WHERE UserNo = 3003"), 0);
    QCOMPARE(page.DBGridEh5->rowCount(), 2);
    QCOMPARE(page.DBGridEh5->currentRow(), 1);
    QCOMPARE(page.ShownUserNo(), 2002);
    // 2002's three stored flags show as "111" and 26 unchecked boxes; saving writes all 29 back,
    // padding with zeros.
    QCOMPARE(checkedRights(page), "111" + QString("0").repeated(26));
    page.ToolButton28->click();
    QCOMPARE(desk.column(2002, "PowerStr"), "1,1,1," + QString("0,").repeated(25) + "0");

    // Deleting writes no log row: only the add and the two rights saves are logged.
    QCOMPARE(desk.logRows(), QStringList({"1001 2026-12-14 10:00:00 新增操作员,编号：3003",
                                          "1001 2026-12-14 10:00:00 编辑操作员权限,编号：3003",
                                          "1001 2026-12-14 10:00:00 编辑操作员权限,编号：2002"}));

    // An operator deleted elsewhere meanwhile: said so, and the list is read again.
    desk.store.exec("DELETE FROM UserInfo WHERE UserNo = 2002");
    messages.clear();
    messages.answer(MessageAnswer::Yes);
    // The question is still asked, then the missing row is reported and the list drops to 1001
    // alone.
    page.ToolButton26->click();
    QCOMPARE(messages.texts(), QStringList({"确认删除该用户?", "该操作员已不存在!"}));
    QCOMPARE(page.DBGridEh5->rowCount(), 1);
    QCOMPARE(page.ShownUserNo(), 1001);
}

void TestOperators::ownPasswords() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    const QSqlDatabase db = desk.store.checker();
    QCOMPARE(OperatorAccounts::Add(db, {"2002", "张三", "old1", "mgr1"}),
             OperatorAccounts::SaveOutcome::Saved);
    // Signed in as 2002, so page a16 changes 2002's passwords.
    desk.signIn(2002, "old1");
    desk.main.Button("fbtnModifyPw")->click();
    auto* page = qobject_cast<TPageModifyPw*>(desk.main.Page("a16"));
    QVERIFY(page);

    using Kind = OperatorAccounts::PasswordKind;
    struct Case {
        const char* what;
        Kind kind;
        QString oldPassword, newPassword, repeated;
        QString message; // "密码修改成功!" when it changes
    };
    // Cases run in order on one row: after "right old password" the ordinary password is " new pw
    // ", which the manager case then tries as its old password and is refused. An empty new
    // password is refused even with a wrong old one.
    const Case cases[] = {
        {"blank new password", Kind::Ordinary, "old1", "   ", "   ", "不能设置空密码!!"},
        {"empty new password", Kind::Ordinary, "wrong", "", "", "不能设置空密码!!"},
        {"repetition differs", Kind::Ordinary, "old1", "abc", "abc ", "新密码不一致!"},
        {"wrong old password", Kind::Ordinary, "old2", "abc", "abc", "旧密码不对!"},
        {"old password with a blank", Kind::Ordinary, " old1", "abc", "abc", "旧密码不对!"},
        {"the other password as the old", Kind::Ordinary, "mgr1", "abc", "abc", "旧密码不对!"},
        {"right old password", Kind::Ordinary, "old1", " new pw ", " new pw ", "密码修改成功!"},
        {"manager: the ordinary as the old", Kind::Manager, " new pw ", "m2", "m2", "旧密码不对!"},
        {"manager: right old password", Kind::Manager, "mgr1", "m2 ", "m2 ", "密码修改成功!"},
    };
    // Counts successful changes so far; each success must add exactly one log row.
    int logged = 0;
    for (const Case& c : cases) {
        const bool ordinary = c.kind == Kind::Ordinary;
        const char* column = ordinary ? "Password1" : "Password2";
        // Snapshot before the click: the column may differ afterwards only when the change
        // succeeded.
        const QString before = desk.column(2002, column);
        const QString stateBefore = desk.column(2002, "ModifyState");
        QLineEdit* oldBox = ordinary ? page->edtOldPassword : page->edtManageOldPw;
        QLineEdit* newBox = ordinary ? page->edtNewPassword1 : page->edtManageNew1;
        QLineEdit* repeatBox = ordinary ? page->edtNewPassword2 : page->edtManageNew2;
        oldBox->setText(c.oldPassword);
        newBox->setText(c.newPassword);
        repeatBox->setText(c.repeated);
        MessageRecorder messages;
        (ordinary ? page->SpeedButton18 : page->SpeedButton19)->click();
        QCOMPARE(messages.texts(), QStringList{c.message});
        const bool changed = c.message == "密码修改成功!";
        QCOMPARE(messages.last().caption, changed ? QString("提示") : QString("错误"));
        QCOMPARE(messages.last().icon, changed ? MessageIcon::Information : MessageIcon::Error);
        QVERIFY2((desk.column(2002, column) != before) == changed, c.what);
        // A successful change marks the row "E"; a refused one leaves whatever state it had.
        QCOMPARE(desk.column(2002, "ModifyState"), changed ? QString("E") : stateBefore);
        const QStringList log = desk.logRows();
        QCOMPARE(log.size(), logged + (changed ? 1 : 0));
        if (changed) {
            ++logged;
            QCOMPARE(log.last(), QString("2002 2026-12-14 10:00:00 ") +
                                     (ordinary ? "进行普通密码修改操作" : "进行经理密码修改操作"));
            // The boxes keep their text until the next page switch.
            QCOMPARE(newBox->text(), c.newPassword);
        }
    }
    // The new passwords hold as typed, outer blanks included; the old ones no longer pass. The
    // lock window still asks for the password of this sign-in.
    QCOMPARE(CheckSignIn(db, "2002", " new pw ").outcome, SignInOutcome::SignedIn);
    QCOMPARE(CheckSignIn(db, "2002", "new pw").outcome, SignInOutcome::WrongPassword);
    QCOMPARE(CheckSignIn(db, "2002", "old1").outcome, SignInOutcome::WrongPassword);
    QVERIFY(ManagerPasswordMatches(db, "2002", "m2 "));
    QVERIFY(!ManagerPasswordMatches(db, "2002", "m2"));
    QVERIFY(!ManagerPasswordMatches(db, "2002", "mgr1"));
    // The password kept for this sign-in is still "old1" although the ordinary password changed.
    QCOMPARE(desk.main.LoginPassword, QString("old1"));

    // The page switch empties all six boxes.
    desk.main.Button("fbtnModifyPw")->click();
    for (QLineEdit* box : {page->edtOldPassword, page->edtNewPassword1, page->edtNewPassword2,
                           page->edtManageOldPw, page->edtManageNew1, page->edtManageNew2}) {
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
        QCOMPARE(box->echoMode(), QLineEdit::Password);
    }
    // The button stays enabled while its page is shown, so it can be clicked again.
    QVERIFY(desk.main.Button("fbtnModifyPw")->isEnabled());
}

void TestOperators::ownPasswordOfAnOperatorDeletedMeanwhile() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // With empty stored passwords, the old box can stay empty and still match, so only the row's
    // absence can refuse the change.
    desk.addOperator(2002, "张三", ""); // no password set: an empty old box matches it
    desk.signIn(2002, "x");
    desk.main.Button("fbtnModifyPw")->click();
    auto* page = qobject_cast<TPageModifyPw*>(desk.main.Page("a16"));
    // The row goes after the page is shown and before saving.
    desk.store.exec("DELETE FROM UserInfo WHERE UserNo = 2002");
    page->edtNewPassword1->setText("abc");
    page->edtNewPassword2->setText("abc");
    MessageRecorder messages;
    page->SpeedButton18->click();
    // Page a16 reports the signed-in operator's own row as gone, with its own message text.
    QCOMPARE(messages.texts(), QStringList{"当前操作员已不存在!"});
    QCOMPARE(messages.last().caption, QString("错误"));
    QCOMPARE(desk.count("SELECT count(*) FROM UserInfo WHERE UserNo = 2002"), 0);
    QCOMPARE(desk.logRows(), QStringList());

    // With the row in place, the same change goes through.
    desk.addOperator(2002, "张三", "");
    // The boxes kept their text after the refusal, so the same click now succeeds.
    page->SpeedButton18->click();
    QCOMPARE(messages.lastText(), QString("密码修改成功!"));
    QCOMPARE(CheckSignIn(desk.store.checker(), "2002", "abc").outcome, SignInOutcome::SignedIn);
}

QTEST_MAIN(TestOperators)
#include "test_operators.moc"
