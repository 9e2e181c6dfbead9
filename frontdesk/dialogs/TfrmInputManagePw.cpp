/*
 * Asks for the manager password and checks it with ManagerPasswordMatches, using the database
 * handle given at construction and the user in CheckUserNo. A match sets ResultText "OK" and
 * closes. A mismatch shows an error and stays open. Cancel clears ResultText and closes, so the
 * opener can judge the result by ResultText alone.
 */
#include "TfrmInputManagePw.h"

#include "ErrorGuard.h"
#include "ManagerPassword.h"
#include "Named.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInputManagePw::TfrmInputManagePw(QSqlDatabase db, QWidget* parent)
    : TModalForm(parent), m_db(std::move(db)) {
    setObjectName(QStringLiteral("frmInputManagePw"));
    setWindowTitle(QStringLiteral("输入经理密码"));

    auto* group = new QGroupBox(QStringLiteral("经理密码"));
    edtManagePw = new QLineEdit;
    edtManagePw->setObjectName(QStringLiteral("edtManagePw"));
    edtManagePw->setEchoMode(QLineEdit::Password);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(edtManagePw);

    SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
    // No button is auto-default, so Enter in the password box runs the check once, through
    // returnPressed, and does not also press a button.
    SpeedButton1->setAutoDefault(false);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");
    SpeedButton2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(edtManagePw, &QLineEdit::returnPressed, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
}

void TfrmInputManagePw::SpeedButton1Click() {
    // CheckUserNo comes from the opener, and the typed text is passed as is, without trimming.
    if (!ManagerPasswordMatches(m_db, CheckUserNo, edtManagePw->text())) {
        MessageBox(QStringLiteral("密码错误!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmInputManagePw::SpeedButton2Click() {
    // Clearing ResultText makes a cancel read as a failed check to an opener that tests for "OK".
    ResultText.clear();
    close();
}
