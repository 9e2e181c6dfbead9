/*
 * Builds the first-run database connection dialog and drives FirstRunSetup from its fields.
 * entries() gathers server, login, password and the integrated-security choice whenever a button
 * needs them. Test only calls ReachServer. OK reaches the server, then either creates the store or
 * insists that one exists, before Record writes the settings through the main window's ini.
 * closeEvent calls Terminate on the main window, so the program ends whichever way the dialog
 * closes.
 */
#include "TfrmConnectToDabase.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

TfrmConnectToDabase::TfrmConnectToDabase(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmConnectToDabase"));
    setWindowTitle(QStringLiteral("SQL SERVER 数据库连接"));

    RadioButton1 = Named(new QRadioButton(QStringLiteral("SQL 密码验证")), "RadioButton1");
    RadioButton2 = Named(new QRadioButton(QStringLiteral("Windows NT集成")), "RadioButton2");
    ComputerEdit = Named(new QLineEdit, "ComputerEdit");
    DataEdit = Named(new QLineEdit, "DataEdit");
    // The database name is shown fixed and cannot be edited; entries() never reads it.
    DataEdit->setText(QStringLiteral("Master"));
    DataEdit->setReadOnly(true);
    DataEdit->setEnabled(false);
    UserEdit = Named(new QLineEdit, "UserEdit");
    UserEdit->setText(QStringLiteral("sa"));
    PasswordEdit = Named(new QLineEdit, "PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // Flat push buttons with autoDefault off, so none of them becomes a default button that Enter
    // would press.
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setFlat(true);
        b->setAutoDefault(false);
        return b;
    };
    FlatButton3 = button("FlatButton3", QStringLiteral("测试(&T)"));
    FlatButton1 = button("FlatButton1", QStringLiteral("确定(&O)"));
    FlatButton2 = button("FlatButton2", QStringLiteral("取消(&C)"));

    auto* radios = new QHBoxLayout;
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("服务器名/IP")), 0, 0);
    grid->addWidget(ComputerEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据库名")), 1, 0);
    grid->addWidget(DataEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据库登录名")), 2, 0);
    grid->addWidget(UserEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据库密码")), 3, 0);
    grid->addWidget(PasswordEdit, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FlatButton3);
    buttons->addStretch();
    buttons->addWidget(FlatButton1);
    buttons->addWidget(FlatButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(radios);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    Brovo_OCX1 = brovo::CreateControl(brovo::kClassId);

    // The computer's own name is proposed: confirming it sets up the embedded store.
    m_computerName = QSysInfo::machineHostName();
    ComputerEdit->setText(m_computerName);
    // Only the exact value "1" in DATABASE/WindowsNT selects integrated security; any other value
    // selects SQL login.
    const bool integrated =
        m_main.ReadOptionIni(QStringLiteral("Option.ini"), QStringLiteral("DATABASE"),
                             QStringLiteral("WindowsNT")) == QLatin1String("1");
    (integrated ? RadioButton2 : RadioButton1)->setChecked(true);
    // Called once here because the toggled connection below is made after setChecked, so the edits
    // must be matched to the initial choice by hand.
    showSecurityChoice();

    // Only RadioButton1 is watched: the two radio buttons share this dialog as parent and are
    // exclusive, so RadioButton1 toggles on every switch in either direction.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] { showSecurityChoice(); });
    connect(FlatButton3, &QPushButton::clicked, this, Guarded([this] { FlatButton3Click(); }));
    connect(FlatButton1, &QPushButton::clicked, this, Guarded([this] { FlatButton1Click(); }));
    connect(FlatButton2, &QPushButton::clicked, this, Guarded([this] { FlatButton2Click(); }));
}

void TfrmConnectToDabase::showSecurityChoice() {
    // With integrated security the login and password edits are disabled and greyed; their text
    // stays and still goes into entries().
    const bool sqlLogin = RadioButton1->isChecked();
    const QString background =
        sqlLogin ? QStringLiteral("background: white") : QStringLiteral("background: silver");
    for (QLineEdit* e : {UserEdit, PasswordEdit}) {
        e->setEnabled(sqlLogin);
        e->setStyleSheet(background);
    }
}

// The last field is true for integrated security (RadioButton2).
FirstRunSetup::Entries TfrmConnectToDabase::entries() const {
    return {ComputerEdit->text(), UserEdit->text(), PasswordEdit->text(),
            RadioButton2->isChecked()};
}

void TfrmConnectToDabase::FlatButton3Click() {
    QString error;
    // Test only: nothing is recorded, and error is filled but not shown, so every failure gives
    // the same message.
    if (FirstRunSetup::ReachServer(entries(), m_main.ProgramFolder(), m_main.CipherKey, &error)) {
        ShowMessage(QStringLiteral("数据库服务器成功连接!"));
        return;
    }
    MessageBox(QStringLiteral("SQL数据库连接不上或密码错误"), QStringLiteral("警告"),
               MessageIcon::Information);
    ComputerEdit->setFocus();
}

void TfrmConnectToDabase::FlatButton1Click() {
    const FirstRunSetup::Entries chosen = entries();
    FirstRunSetup::CheckRecordable(chosen, m_main.CipherKey);
    QString error;
    // The wait cursor covers only ReachServer and is restored before branching, so the messages
    // below show with the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool reached =
        FirstRunSetup::ReachServer(chosen, m_main.ProgramFolder(), m_main.CipherKey, &error);
    QApplication::restoreOverrideCursor();
    if (!reached) {
        MessageBox(QStringLiteral("网络故障或密码错误"), QStringLiteral("警告"),
                   MessageIcon::Information);
        ComputerEdit->setFocus();
        return;
    }
    // When CreatesStore holds for the chosen entries, EnsureStore sets the store up; a false
    // result shows no message and recording still goes ahead.
    if (FirstRunSetup::CreatesStore(chosen)) {
        if (FirstRunSetup::EnsureStore(chosen, m_main.ProgramFolder(), m_main.CipherKey)) {
            ShowMessage(QStringLiteral("数据库建立成功!"));
        }
    } else if (!FirstRunSetup::StoreExists(chosen, m_main.ProgramFolder(), m_main.CipherKey)) {
        // Settings for a store that is not there would only fail at every sign-in.
        MessageBox(FirstRunSetup::NoStoreText(), QStringLiteral("警告"), MessageIcon::Warning);
        ComputerEdit->setFocus();
        return;
    }
    // Recording happens only after the server answered and a store exists or was set up; Terminate
    // then ends the program, and the next start reads the recorded section.
    FirstRunSetup::Record(chosen, m_main.Ini(), m_main.CipherKey);
    ShowMessage(QStringLiteral("设置成功!"));
    m_main.Terminate();
    close();
}

void TfrmConnectToDabase::FlatButton2Click() {
    // Cancel records nothing and ends the program.
    m_main.Terminate();
    close();
}

void TfrmConnectToDabase::closeEvent(QCloseEvent* event) {
    m_main.Terminate(); // the program ends however this window is closed
    TModalForm::closeEvent(event);
}
