/*
 * Resets a member's password in two steps, with the step recorded in which widgets are enabled.
 * Step one: Button7 looks the member up by card number and phone through
 * MemberPasswordReset::Find. On a match it locks those two boxes, shows the name and ID number and
 * opens the new-password boxes. Step two: SpeedButton29 checks the two entries, writes the
 * password, logs the change and may send an SMS notice. SpeedButton30, also run on entering the
 * page, returns to step one. A disabled edtczNo is what marks a completed check.
 */
#include "TPageMemberPassword.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "MemberNotice.h"
#include "MemberPasswordReset.h"
#include "Messages.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPageMemberPassword::TPageMemberPassword(TfrmMain& main) : TPage(main, QStringLiteral("a25")) {
    // Builds a named line edit, read-only when asked.
    auto edit = [](const char* name, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    // Builds a named push button that is not an auto-default button.
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    edtczNo = edit("edtczNo", false);
    edtczTel = edit("edtczTel", false);
    edtczName = edit("edtczName", true);
    edtczShenfenzheng = edit("edtczShenfenzheng", true);
    edtczNewpwd1 = edit("edtczNewpwd1", false);
    edtczNewpwd2 = edit("edtczNewpwd2", false);
    // The two new-password boxes show masked input.
    for (QLineEdit* e : {edtczNewpwd1, edtczNewpwd2}) {
        e->setEchoMode(QLineEdit::Password);
    }
    Button7 = button("Button7", QStringLiteral("检查确认"));
    SpeedButton29 = button("SpeedButton29", QStringLiteral("密码更改"));
    SpeedButton30 = button("SpeedButton30", QStringLiteral("重新输入"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员卡号"), edtczNo);
    form->addRow(QStringLiteral("电话"), edtczTel);
    form->addRow(QString(), Button7);
    form->addRow(QStringLiteral("姓名"), edtczName);
    form->addRow(QStringLiteral("身份证"), edtczShenfenzheng);
    form->addRow(QStringLiteral("新密码"), edtczNewpwd1);
    form->addRow(QStringLiteral("确认密码"), edtczNewpwd2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton29);
    buttons->addWidget(SpeedButton30);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(
        QStringLiteral("(请核对好客户资料才给重置密码,最低限度出示会员卡和提供登记时的电话号码)")));
    layout->addStretch();

    connect(Button7, &QPushButton::clicked, this, Guarded([this] { Button7Click(); }));
    connect(SpeedButton29, &QPushButton::clicked, this, Guarded([this] { SpeedButton29Click(); }));
    connect(SpeedButton30, &QPushButton::clicked, this, Guarded([this] { SpeedButton30Click(); }));
}

void TPageMemberPassword::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Each visit to the page starts again at step one.
    SpeedButton30Click();
}

void TPageMemberPassword::SpeedButton30Click() {
    for (QWidget* w : {static_cast<QWidget*>(edtczNo), static_cast<QWidget*>(edtczTel),
                       static_cast<QWidget*>(Button7)}) {
        // Step one: card, phone and check button are open; the password button and password boxes
        // are closed.
        w->setEnabled(true);
    }
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton29), static_cast<QWidget*>(edtczNewpwd1),
                       static_cast<QWidget*>(edtczNewpwd2)}) {
        w->setEnabled(false);
    }
    // The card and phone boxes keep their text, so a failed attempt can be corrected instead of
    // typed again.
    for (QLineEdit* e : {edtczName, edtczShenfenzheng, edtczNewpwd1, edtczNewpwd2}) {
        e->clear();
    }
    edtczNo->setFocus();
}

void TPageMemberPassword::Button7Click() {
    const std::optional<MemberPasswordReset::Member> member =
        MemberPasswordReset::Find(m_main.dmm->cnn, edtczNo->text(), edtczTel->text());
    if (!member) {
        // On no match the page stays in step one with every box as it was.
        MessageBox(MemberPasswordReset::MismatchText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // The boxes hold the numbers as they were matched.
    edtczNo->setText(edtczNo->text().trimmed());
    edtczTel->setText(edtczTel->text().trimmed());
    // Locking card and phone ensures the password goes to the card that was checked, until 重新输入 is
    // pressed.
    edtczNo->setEnabled(false);
    edtczTel->setEnabled(false);
    Button7->setEnabled(false);
    SpeedButton29->setEnabled(true);
    edtczNewpwd1->setEnabled(true);
    edtczNewpwd2->setEnabled(true);
    edtczName->setText(member->Pname);
    edtczShenfenzheng->setText(member->ShenfenZheng);
    edtczNewpwd1->clear();
    edtczNewpwd2->clear();
    edtczNewpwd1->setFocus();
}

void TPageMemberPassword::SpeedButton29Click() {
    const QString cardNo = edtczNo->text();
    // Returns silently unless step one succeeded (edtczNo is disabled) and the card, phone and
    // name boxes are filled.
    if (cardNo.isEmpty() || edtczTel->text().isEmpty() || edtczName->text().isEmpty() ||
        edtczNo->isEnabled()) {
        return;
    }
    // Check returns Empty, Differ or None for the two entries. On Empty or Differ the page stays
    // in step two, so they can be typed again.
    switch (MemberPasswordReset::Check(edtczNewpwd1->text(), edtczNewpwd2->text())) {
    case MemberPasswordReset::Problem::Empty:
        ShowMessage(MemberPasswordReset::EmptyText());
        return;
    case MemberPasswordReset::Problem::Differ:
        MessageBox(MemberPasswordReset::DifferText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case MemberPasswordReset::Problem::None:
        break;
    }
    // The button is disabled before the reset and is not enabled again on success or failure.
    // Another reset needs 重新输入 and a new check.
    SpeedButton29->setEnabled(false);
    // Reset returning false shows the missing-card message, and nothing is logged.
    if (!MemberPasswordReset::Reset(m_main.dmm->cnn, cardNo, edtczNewpwd1->text())) {
        MessageBox(MemberPasswordReset::CardGoneText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // The log line takes the local Clock::Now, while the notice below takes the server's time.
    m_main.WriteAppLog(m_main.CurUserNo, MemberPasswordReset::LogText(), Clock::Now());
    // The password stands whatever becomes of its message.
    RunGuarded([&] {
        // Compose decides from the SMS switch and the IsZZ and ZZ settings whether a notice is
        // due. When it gives no text, no SMS is sent.
        const std::optional<QString> text = MemberNotice::Compose(
            m_main.SmsEnabled, m_main.Ini(), QStringLiteral("IsZZ"), QStringLiteral("ZZ"),
            edtczName->text(), cardNo, m_main.dmm->ServerNow(), QStringLiteral("密码重置"));
        if (text) {
            // The notice goes to the phone number that was matched in step one.
            m_main.SendSmsText(*text, edtczTel->text());
        }
    });
    MessageBox(MemberPasswordReset::DoneText(), QStringLiteral("成功"), MessageIcon::Warning);
}
