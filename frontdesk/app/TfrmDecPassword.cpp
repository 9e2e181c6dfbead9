/*
 * Builds the lock dialog that covers the main window and checks the typed password against
 * ExpectedPassword. The Unlock button and Enter in the password field run the same check. Only a
 * match sets ResultText to "OK", which CanClose requires before the window may close.
 */
#include "TfrmDecPassword.h"

#include "ErrorGuard.h"
#include "Named.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDecPassword::TfrmDecPassword(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmDecPassword"));
    setWindowTitle(QStringLiteral("解锁密码"));

    auto* notice = new QLabel(QStringLiteral("暂时离开锁定中......"));
    QFont big = notice->font();
    big.setPointSize(big.pointSize() * 2);
    notice->setFont(big);

    auto* group = new QGroupBox(QStringLiteral("密码"));
    edtPw = new QLineEdit;
    edtPw->setObjectName(QStringLiteral("edtPw"));
    edtPw->setEchoMode(QLineEdit::Password);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(edtPw);

    btnUnlock = Named(new QPushButton(QStringLiteral("解锁(&O)")), "btnUnlock");
    btnUnlock->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(group);
    layout->addWidget(btnUnlock, 0, Qt::AlignRight);

    connect(btnUnlock, &QPushButton::clicked, this, Guarded([this] { btnUnlockClick(); }));
    connect(edtPw, &QLineEdit::returnPressed, this, Guarded([this] { btnUnlockClick(); }));
}

void TfrmDecPassword::btnUnlockClick() {
    // Compared exactly as typed, with no trimming; a wrong entry leaves the text in place for
    // another try and keeps the dialog open.
    if (edtPw->text() != ExpectedPassword) {
        MessageBox(QStringLiteral("密码错误!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    ResultText = QStringLiteral("OK");
    close();
}
