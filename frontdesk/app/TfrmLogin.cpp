/*
 * Builds the sign-in dialog and runs it against the main window's shared state. FormShow fills in
 * the last operator number from Option.ini. A workstation without a server setting is sent to the
 * first-run dialog and the program ends; otherwise the connection is opened and the operators are
 * listed for the picker. SpeedButton1Click passes number and password to CheckSignIn and, on
 * success, stores user number, rights and password on the main window, remembers the number and
 * logs the sign-in.
 */
#include "TfrmLogin.h"

#include "Clock.h"
#include "DatabaseSettings.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "OperatorSignIn.h"
#include "SystemSettings.h"
#include "TMulticolComboBox.h"
#include "Tdmm.h"
#include "TfrmConnectToDabase.h"
#include "TfrmMain.h"
#include "TfrmSetDataBase.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString optionFile = QStringLiteral("Option.ini");
}

TfrmLogin::TfrmLogin(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));

    auto* group = new QGroupBox;
    auto* grid = new QGridLayout(group);

    // Starts at 1001 so a fresh workstation has a number to try; FormShow replaces it when a last
    // signed-in number is stored.
    edtLogNo = Named(new QLineEdit(QStringLiteral("1001")), "edtLogNo");
    edtPassWord = new QLineEdit;
    edtPassWord->setObjectName(QStringLiteral("edtPassWord"));
    edtPassWord->setEchoMode(QLineEdit::Password);

    // The picker's own edit lies under the number edit; only its drop-down button shows.
    MulticolComboBox1 = new TMulticolComboBox;
    MulticolComboBox1->setObjectName(QStringLiteral("MulticolComboBox1"));
    // The list is parented to the dialog but kept out of every layout and hidden; it is only
    // handed to the picker below.
    ListView1 = Named(new QTreeWidget(this), "ListView1");
    ListView1->setHeaderLabels({QStringLiteral("用户编号"), QStringLiteral("姓名")});
    ListView1->setColumnWidth(0, 80);
    ListView1->setColumnWidth(1, 100);
    ListView1->resize(200, 150);
    ListView1->hide();
    MulticolComboBox1->setPlistview(ListView1);

    auto* numberRow = new QWidget;
    auto* numberStack = new QGridLayout(numberRow);
    numberStack->setContentsMargins(0, 0, 0, 0);
    numberStack->addWidget(MulticolComboBox1, 0, 0);
    // Both widgets sit in cell (0, 0); AlignLeft keeps the edit at its own width instead of
    // filling the cell, and raise() puts it above the picker.
    numberStack->addWidget(edtLogNo, 0, 0, Qt::AlignLeft);
    edtLogNo->raise();
    edtLogNo->setMinimumWidth(120);
    MulticolComboBox1->setMinimumWidth(140);

    lblHint = Named(new QLabel(QStringLiteral("默认密码是：") + SystemSettings::InitialPassword()),
                    "lblHint");
    lblHint->setStyleSheet(QStringLiteral("color: grey"));

    grid->addWidget(new QLabel(QStringLiteral("用户编号：")), 0, 0);
    grid->addWidget(numberRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("登录密码：")), 1, 0);
    grid->addWidget(edtPassWord, 1, 1);
    grid->addWidget(lblHint, 2, 1);

    SpeedButton1 = Named(new QPushButton(QStringLiteral("登录(&O)")), "SpeedButton1");
    SpeedButton1->setAutoDefault(false);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("退出(&Q)")), "SpeedButton2");
    SpeedButton2->setAutoDefault(false);
    Label4 = Named(new QLabel(QStringLiteral("SET")), "Label4");
    Label4->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so clicks on SET arrive through eventFilter.
    Label4->installEventFilter(this);

    auto* title = new QLabel(QStringLiteral("会员卡消费管理软件"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label4);
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
    // Enter in the number field does not sign in: it moves to the password and selects it, so
    // typing replaces the old text.
    connect(edtLogNo, &QLineEdit::returnPressed, this, [this] {
        edtPassWord->setFocus();
        edtPassWord->selectAll();
    });
    connect(edtPassWord, &QLineEdit::returnPressed, this, Guarded([this] { SpeedButton1Click(); }));
    connect(MulticolComboBox1, &TMulticolComboBox::ListViewClick, this,
            Guarded([this] { ListView1Click(); }));
}

// Without a sign-in, closing is allowed only once the main window is quitting or terminated, so
// the dialog cannot simply be dismissed.
bool TfrmLogin::CanClose() const {
    return ResultText == QLatin1String("OK") || m_main.QuitFlag || m_main.Terminated();
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    // Acting on release and returning true keeps the label itself from handling the event.
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { Label4Click(); });
        return true;
    }
    return TModalForm::eventFilter(watched, event);
}

void TfrmLogin::FormShow() {
    const QString lastOperator =
        m_main.ReadOptionIni(optionFile, QStringLiteral("Login"), QStringLiteral("LoginName"));
    if (!lastOperator.isEmpty()) {
        edtLogNo->setText(lastOperator);
    }
    edtPassWord->setFocus();
    edtPassWord->selectAll();

    const DatabaseSettings settings = DatabaseSettings::read(m_main.Ini());
    // An empty server address is taken as a workstation not yet set up. The first-run dialog runs
    // in its own block, so it is destroyed before this dialog closes.
    if (settings.SqlServerIp.isEmpty()) {
        {
            TfrmConnectToDabase firstRun(m_main);
            firstRun.RunModal();
        }
        m_main.Terminate(); // however the first run ended, the program starts again
        close();
        return;
    }
    QString error;
    // On failure the message is shown, the operator list stays empty and the dialog remains open,
    // where SET can still change the settings.
    if (!m_main.dmm->OpenConnection(settings, m_main.ProgramFolder(), m_main.CipherKey, &error)) {
        MessageBox(QStringLiteral("数据库无法连接!!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    fillOperatorList();
}

void TfrmLogin::fillOperatorList() {
    ListView1->clear();
    StoreQuery* operators = m_main.dmm->aqyUser;
    // The operator query is opened only for this copy and closed again right after.
    operators->open();
    for (int row = 0; row < operators->recordCount(); ++row) {
        new QTreeWidgetItem(ListView1, {operators->text(row, QStringLiteral("UserNo")),
                                        operators->text(row, QStringLiteral("UserName"))});
    }
    operators->close();
}

void TfrmLogin::ListView1Click() {
    // The picker's current text is taken as the operator number.
    edtLogNo->setText(MulticolComboBox1->currentText());
}

void TfrmLogin::SpeedButton1Click() {
    // CheckSignIn decides the outcome; each failure shows its message and leaves the dialog open
    // with the fields as typed.
    const SignInResult result = CheckSignIn(m_main.dmm->cnn, edtLogNo->text(), edtPassWord->text());
    switch (result.outcome) {
    case SignInOutcome::EmptyNumber:
        MessageBox(QStringLiteral("用户编号不能为空!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case SignInOutcome::EmptyPassword:
        MessageBox(QStringLiteral("登录密码不能为空!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case SignInOutcome::UnknownOperator:
        MessageBox(QStringLiteral("用户编号错误!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case SignInOutcome::WrongPassword:
        MessageBox(QStringLiteral("密码错误!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case SignInOutcome::SignedIn:
        break;
    }
    m_main.CurUserNo = result.userNo;
    m_main.CurPowerStr = result.powerStr;
    // The plain password is kept on the main window because the screen lock compares against it.
    m_main.LoginPassword = edtPassWord->text();
    // Set before close(), since CanClose allows the close only with "OK".
    ResultText = QStringLiteral("OK");
    m_main.WriteOptionIni(optionFile, QStringLiteral("Login"), QStringLiteral("LoginName"),
                          edtLogNo->text().trimmed());
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("登陆系统"), Clock::Now());
    close();
}

void TfrmLogin::SpeedButton2Click() {
    // Terminate sets the main window's flags that CanClose reads, so the close that follows
    // succeeds.
    m_main.Terminate();
    close();
}

void TfrmLogin::Label4Click() {
    // The settings dialog gets the main window's ini and key, with this dialog as parent; the
    // sign-in dialog stays open behind it.
    TfrmSetDataBase settings(m_main.Ini(), m_main.CipherKey, this);
    settings.RunModal();
}
