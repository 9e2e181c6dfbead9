/*
 * Lets the signed-in operator change his two passwords: the ordinary one and the manager one. Each
 * has a group of old, new and repeat boxes with its own button, and both buttons go through
 * changePassword with their password kind. OperatorAccounts::ChangeOwnPassword checks and writes
 * the change for CurUserNo. The page only shows the outcome and logs a success.
 */
#include "TPageModifyPw.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a named line edit with masked input.
QLineEdit* passwordBox(const char* name) {
    auto* box = Named(new QLineEdit, name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

// Lays out one group: old password, new password, the new password repeated under the same label,
// then the button.
QGroupBox* passwordGroup(const QString& title, QLineEdit* oldBox, QLineEdit* newBox,
                         QLineEdit* repeatBox, QPushButton* button) {
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("旧密码："), oldBox);
    form->addRow(QStringLiteral("新密码："), newBox);
    form->addRow(QStringLiteral("新密码："), repeatBox);
    form->addRow(QString(), button);
    return group;
}

} // namespace

TPageModifyPw::TPageModifyPw(TfrmMain& main) : TPage(main, QStringLiteral("a16")) {
    edtOldPassword = passwordBox("edtOldPassword");
    edtNewPassword1 = passwordBox("edtNewPassword1");
    edtNewPassword2 = passwordBox("edtNewPassword2");
    SpeedButton18 = Named(new QPushButton(QStringLiteral("修改密码")), "SpeedButton18");
    edtManageOldPw = passwordBox("edtManageOldPw");
    edtManageNew1 = passwordBox("edtManageNew1");
    edtManageNew2 = passwordBox("edtManageNew2");
    SpeedButton19 = Named(new QPushButton(QStringLiteral("修改密码")), "SpeedButton19");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(passwordGroup(QStringLiteral("修改普通密码"), edtOldPassword, edtNewPassword1,
                                    edtNewPassword2, SpeedButton18));
    layout->addWidget(passwordGroup(QStringLiteral("修改经理密码"), edtManageOldPw, edtManageNew1,
                                    edtManageNew2, SpeedButton19));
    layout->addWidget(new QLabel(
        QStringLiteral("(每个帐号可以设置2个密码，普通密码给收银员使用，经理密码给主管使用.)")));
    layout->addWidget(new QLabel(
        QStringLiteral("(经理密码一般是给经理或者主管使用，充值或者消费超过1万元需要用到此密码."
                       "经理密码不可以登录时使用.)")));
    layout->addStretch();

    connect(SpeedButton18, &QPushButton::clicked, this, Guarded([this] { SpeedButton18Click(); }));
    connect(SpeedButton19, &QPushButton::clicked, this, Guarded([this] { SpeedButton19Click(); }));
}

void TPageModifyPw::SpeedButton18Click() {
    // The ordinary password uses the upper group's boxes.
    changePassword(OperatorAccounts::PasswordKind::Ordinary, edtOldPassword, edtNewPassword1,
                   edtNewPassword2);
}

void TPageModifyPw::SpeedButton19Click() {
    // The manager password uses the lower group's boxes.
    changePassword(OperatorAccounts::PasswordKind::Manager, edtManageOldPw, edtManageNew1,
                   edtManageNew2);
}

void TPageModifyPw::changePassword(OperatorAccounts::PasswordKind kind, QLineEdit* oldBox,
                                   QLineEdit* newBox, QLineEdit* repeatBox) {
    using namespace OperatorAccounts;
    // Every check, including a wrong old password or two new entries that differ, is done by
    // ChangeOwnPassword, which returns the outcome.
    const PasswordChange outcome = ChangeOwnPassword(
        m_main.dmm->cnn, m_main.CurUserNo, kind, oldBox->text(), newBox->text(), repeatBox->text());
    if (outcome != PasswordChange::Changed) {
        // The refusal text is chosen from the outcome, and nothing is logged. The boxes keep their
        // text after any outcome.
        MessageBox(RefusalText(outcome), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    MessageBox(QStringLiteral("密码修改成功!"), QStringLiteral("提示"), MessageIcon::Information);
    // The log remark depends on which password was changed, and it is written only after the
    // success box is closed.
    m_main.WriteAppLog(m_main.CurUserNo, ChangeLogRemark(kind), Clock::Now());
}
