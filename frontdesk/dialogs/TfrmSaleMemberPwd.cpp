/*
 * Asks for a member's spending password before a card payment. Both btnOk and Enter in the
 * password box run btnOkClick, which checks the typed text against ExpectedPassword with
 * PasswordHash::Verify. A match sets ResultText to "OK" and closes. A mismatch shows an error and
 * keeps the dialog open for another try. 取消 closes with "Cancel".
 */
#include "TfrmSaleMemberPwd.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "PasswordHash.h"
#include "Sale.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmSaleMemberPwd::TfrmSaleMemberPwd(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmSaleMemberPwd"));
    setWindowTitle(QStringLiteral("会员密码"));
    auto* note = new QLabel(QStringLiteral("该会员卡设定了消费的时候需要输入密码方可扣款."));
    auto* group = new QGroupBox(QStringLiteral("消费密码"));
    edtPw = Named(new QLineEdit, "edtPw");
    // Password echo keeps the typed characters off the screen.
    edtPw->setEchoMode(QLineEdit::Password);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(edtPw);
    btnOk = Named(new QPushButton(QStringLiteral("确定")), "btnOk");
    // The buttons are not auto-default, so Enter in the password box reaches btnOkClick only
    // through returnPressed.
    btnOk->setAutoDefault(false);
    btnCancel = Named(new QPushButton(QStringLiteral("取消")), "btnCancel");
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(edtPw, &QLineEdit::returnPressed, this, Guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
}

void TfrmSaleMemberPwd::FormShow() {
    // The dialog is centred on the screen after adjustSize. The focus then goes to the password
    // box so the member can type at once.
    if (QScreen* s = screen()) {
        adjustSize();
        move(s->availableGeometry().center() - rect().center());
    }
    edtPw->setFocus();
}

void TfrmSaleMemberPwd::btnOkClick() {
    // Only Verify's answer is used. The typed text is not kept, and after a wrong entry it stays
    // in the box for the next try.
    if (!PasswordHash::Verify(ExpectedPassword, edtPw->text())) {
        MessageBox(Sale::WrongPasswordText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmSaleMemberPwd::btnCancelClick() {
    ResultText = QStringLiteral("Cancel");
    close();
}
