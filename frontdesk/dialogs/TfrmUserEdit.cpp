/*
 * A modal dialog that adds or edits one operator; its mode comes from the window title that the
 * opener set. Save packs the four boxes into an OperatorForm and passes it, with the main window's
 * data connection, to OperatorAccounts::Add or OperatorAccounts::Edit. Any outcome other than
 * Saved shows RefusalText and leaves the dialog open. On success the dialog records the number and
 * writes an app log row under the signed-in operator. It then shows a notice, sets ResultText to
 * "OK" and accepts.
 */
#include "TfrmUserEdit.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "OperatorAccounts.h"
#include "StoreSchema.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TfrmUserEdit::TfrmUserEdit(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmUserEdit"));

    DBEdit1 = Named(new QLineEdit, "DBEdit1");
    DBEdit1->setMaxLength(4);
    // The number is a whole number of up to four digits.
    DBEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    DBEdit2 = Named(new QLineEdit, "DBEdit2");
    // The name box takes no more characters than the schema width of UserInfo.UserName.
    DBEdit2->setMaxLength(
        StoreSchema::TextWidth(QStringLiteral("UserInfo"), QStringLiteral("UserName")));
    edtpaw1 = Named(new QLineEdit, "edtpaw1");
    edtpaw1->setEchoMode(QLineEdit::Password);
    edtPaw2 = Named(new QLineEdit, "edtPaw2");
    edtPaw2->setEchoMode(QLineEdit::Password);
    SpeedButton1 = Named(new QPushButton(QStringLiteral("存盘(&S)")), "SpeedButton1");
    // Neither button is auto-default, so pressing Enter in a box does not save or cancel through
    // them.
    SpeedButton1->setAutoDefault(false);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");
    SpeedButton2->setAutoDefault(false);

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(DBEdit1);
    numberRow->addWidget(new QLabel(QStringLiteral("(4位数字)")));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编号："), numberRow);
    form->addRow(QStringLiteral("姓名："), DBEdit2);
    form->addRow(QStringLiteral("密码："), edtpaw1);
    form->addRow(QStringLiteral("经理密码："), edtPaw2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
}

bool TfrmUserEdit::IsAdding() const {
    // Only the exact title "新增" adds; any other title, "修改" included, edits.
    return windowTitle() == QStringLiteral("新增");
}

void TfrmUserEdit::SpeedButton1Click() {
    using namespace OperatorAccounts;
    const OperatorForm form{DBEdit1->text(), DBEdit2->text(), edtpaw1->text(), edtPaw2->text()};
    const bool adding = IsAdding();
    const SaveOutcome outcome =
        adding ? Add(m_main.dmm->cnn, form) : Edit(m_main.dmm->cnn, form.number.toInt(), form);
    if (outcome != SaveOutcome::Saved) {
        MessageBox(RefusalText(outcome), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // Set only after a Saved outcome, so it stays -1 after a refusal or a cancel.
    SavedUserNo = form.number.toInt();
    // Logged once the row is stored, so a refused save leaves no log row.
    m_main.WriteAppLog(
        m_main.CurUserNo,
        (adding ? QStringLiteral("新增操作员,编号：") : QStringLiteral("编辑操作员,编号：")) +
            QString::number(SavedUserNo),
        Clock::Now());
    // The success notice uses the warning icon.
    MessageBox(QStringLiteral("保存成功"), QStringLiteral("提示"), MessageIcon::Warning);
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmUserEdit::SpeedButton2Click() {
    done(QDialog::Rejected);
}
