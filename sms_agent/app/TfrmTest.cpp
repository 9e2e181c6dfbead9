/*
 * A dialog that sends one hand-typed message. When the service runs, the modem is already open, so
 * sending is enabled at once. Otherwise Button2Click must first connect with the saved port and
 * baud, and it sets ConnectResult to "OK" on success. disconnectOwn closes the modem only when
 * that marker is set. It runs from both done and the destructor and clears the marker, so the
 * later call does nothing.
 */
#include "TfrmTest.h"

#include "ErrorGuard.h"
#include "GsmModem.h"
#include "Messages.h"
#include "ModemSettings.h"
#include "Named.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmTest::TfrmTest(GsmModem& modem, QString port, QString baud, bool serviceRunning,
                   QWidget* parent)
    : TModalForm(parent), m_modem(modem), m_port(std::move(port)), m_baud(std::move(baud)) {
    setObjectName(QStringLiteral("frmTest"));
    setWindowTitle(QStringLiteral("测试"));
    resize(429, 327);
    if (parent) {
        // Centres the dialog on its parent. After resize(429, 327), the dialog's own rect has its
        // centre at (214, 163), so a parent centred at (600, 400) puts the dialog at (386, 237).
        move(parent->geometry().center() - rect().center());
    }

    edtTel = Named(new QLineEdit(this), "edtTel");
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Button1 = Named(new QPushButton(QStringLiteral("发送短信"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("连接设备"), this), "Button2");
    Button3 = Named(new QPushButton(QStringLiteral("退出"), this), "Button3");
    Label3 = Named(new QLabel(QStringLiteral("提示:"), this), "Label3");
    Label3->setStyleSheet(QStringLiteral("color: red"));

    // The running service's modem is connected already.
    Button1->setEnabled(serviceRunning);
    // Exactly one of send and connect starts enabled, and Button2Click swaps them according to its
    // result.
    Button2->setEnabled(!serviceRunning);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("手机号码"), this), 0, 0);
    grid->addWidget(edtTel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("发送的内容"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 1, 1);
    grid->addWidget(Label3, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button3);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, [this] { close(); });
}

TfrmTest::~TfrmTest() {
    disconnectOwn();
}

void TfrmTest::Button2Click() {
    Label3->setText(QStringLiteral("正在连接....请等待.."));
    const int port = ModemSettings::WholeNumber(m_port);
    const int baud = ModemSettings::WholeNumber(m_baud);
    if (m_modem.Sms_Connection(port, baud)) {
        ShowMessage(QStringLiteral("连接成功."));
        Button1->setEnabled(true);
        Button2->setEnabled(false);
        // Marks this connection as the dialog's own, so that disconnectOwn closes it later.
        ConnectResult = QStringLiteral("OK");
    } else {
        ShowMessage(QStringLiteral("连接失败."));
        Button1->setEnabled(false);
        Button2->setEnabled(true);
    }
    Label3->setText(QStringLiteral("提示:"));
}

void TfrmTest::Button1Click() {
    const QString number = edtTel->text();
    const QString text = Memo1->toPlainText();
    // A blank number or message does nothing and shows no message box. Text of only whitespace
    // counts as blank, but the untrimmed texts are what get sent.
    if (number.trimmed().isEmpty() || text.trimmed().isEmpty()) {
        return;
    }
    Label3->setText(QStringLiteral("正在发送....请等待.."));
    // Only a return of exactly 1 counts as sent.
    const bool sent = m_modem.Sms_Send(number, text) == 1;
    ShowMessage(sent ? QStringLiteral("发送成功.") : QStringLiteral("发送失败."));
    Label3->setText(QStringLiteral("提示:"));
}

void TfrmTest::done(int r) {
    // Disconnects before the base class finishes the dialog, for accept and reject alike.
    disconnectOwn();
    TModalForm::done(r);
}

// Only a connection that this dialog made itself, never the running service's.
void TfrmTest::disconnectOwn() {
    if (ConnectResult == QLatin1String("OK")) {
        m_modem.Sms_Disconnection();
        ConnectResult.clear();
    }
}
