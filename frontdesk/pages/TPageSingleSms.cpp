/*
 * Builds a page that sends one message to one number the operator types. The send button runs its
 * checks in this order: sending must be enabled on the main window, the number must not be blank,
 * the text must not be blank, and GroupSms::UnsendableRefusal must return nothing for the one
 * number. The first check that fails shows its message and stops the send. Only then does
 * TfrmMain::SendSmsText run, and the boolean it returns chooses the success or the failure
 * message.
 */
#include "TPageSingleSms.h"

#include "ErrorGuard.h"
#include "GroupSms.h"
#include "Messages.h"
#include "Named.h"
#include "TfrmMain.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TPageSingleSms::TPageSingleSms(TfrmMain& main) : TPage(main, QStringLiteral("a30")) {
    edtSmsTel = Named(new QLineEdit, "edtSmsTel");
    meoSmsText = Named(new QPlainTextEdit, "meoSmsText");
    SpeedButton40 = Named(new QToolButton, "SpeedButton40");
    SpeedButton40->setText(QStringLiteral("发送短信"));

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("手机号码")), 0, 0);
    form->addWidget(edtSmsTel, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("发送内容")), 1, 0, Qt::AlignTop);
    form->addWidget(meoSmsText, 1, 1);
    form->addWidget(
        new QLabel(QStringLiteral("(发送内容不能超过70个汉字，否则分折2条或以上的短信发送，"
                                  "会产生比较多的费用)")),
        2, 1);
    form->addWidget(new QLabel(QStringLiteral("(发送的短信会延时几十秒，或者几分钟才能收到)")), 3,
                    1);
    form->addWidget(SpeedButton40, 4, 1, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();

    connect(SpeedButton40, &QToolButton::clicked, this, Guarded([this] { SpeedButton40Click(); }));
}

void TPageSingleSms::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Each visit puts the cursor in the number box.
    edtSmsTel->setFocus();
}

void TPageSingleSms::SpeedButton40Click() {
    const QString error = QStringLiteral("错误");
    if (!m_main.SmsEnabled) {
        MessageBox(QStringLiteral("没有设置允许发短信!"), error, MessageIcon::Error);
        return;
    }
    // Blankness is judged on trimmed copies, but the number and text are sent exactly as typed,
    // spaces included.
    const QString tel = edtSmsTel->text();
    const QString text = meoSmsText->toPlainText();
    if (tel.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("手机号码不能为空!!"));
        return;
    }
    if (text.trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("发送的内容不能为空!!"));
        return;
    }
    // The number is checked as a one-element list; a returned string is shown as the reason, and
    // no value lets the message go.
    if (const auto refusal = GroupSms::UnsendableRefusal({tel}, text)) {
        MessageBox(*refusal, error, MessageIcon::Error);
        return;
    }
    ShowMessage(m_main.SendSmsText(text, tel) ? QStringLiteral("短信发送成功.")
                                              : QStringLiteral("发送失败!"));
}
