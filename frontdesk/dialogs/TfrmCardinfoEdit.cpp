/*
 * Edits the card row held first in the data module's aqyCardinfo2. The constructor fills the level
 * list from ctLevel and the boxes from that row, then watches each editable box to set m_editing.
 * Save with no change closes as a cancel. Otherwise it checks the password pair, gathers the
 * trimmed values into a CardEdit with markers from AfterEdit, and saves by card number. A
 * successful save and Cancel both write an application log entry before closing with ResultText.
 */
#include "TfrmCardinfoEdit.h"

#include "CardFileRules.h"
#include "Clock.h"
#include "DateBox.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "StoreSchema.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Caps the edit at the column's stored text width; a width of zero or less leaves it unlimited.
QLineEdit* cardInfoEdit(const char* name, const char* column) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    const int width = StoreSchema::TextWidth(QStringLiteral("CardInfo"), QLatin1String(column));
    if (width > 0) {
        edit->setMaxLength(width);
    }
    return edit;
}

} // namespace

TfrmCardinfoEdit::TfrmCardinfoEdit(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmCardinfoEdit"));
    setWindowTitle(QStringLiteral("编辑"));

    edtCardNo = cardInfoEdit("edtCardNo", "CardNo");
    edtPname = cardInfoEdit("edtPname", "Pname");
    edtPsex = cardInfoEdit("edtPsex", "Psex");
    edtTel = cardInfoEdit("edtTel", "Tel");
    edtPaddr = cardInfoEdit("edtPaddr", "Paddr");
    dtpBirthday = new DateBox(false);
    dtpBirthday->setObjectName(QStringLiteral("dtpBirthday"));
    edtShenfenZheng = cardInfoEdit("edtShenfenZheng", "ShenfenZheng");
    dtpRegisterDate = new DateBox(true);
    dtpRegisterDate->setObjectName(QStringLiteral("dtpRegisterDate"));
    cbbCardState = new QComboBox;
    cbbCardState->setObjectName(QStringLiteral("cbbCardState"));
    cbbCardState->setEditable(true); // any typed state is taken
    // NoInsert: a typed state is kept as the edit text and never added to the list.
    cbbCardState->setInsertPolicy(QComboBox::NoInsert);
    cbbCardState->addItems({QStringLiteral("正常"), QStringLiteral("停用"), QStringLiteral("挂失"),
                            QStringLiteral("异常"), QStringLiteral("作废")});
    cbbCardState->lineEdit()->setMaxLength(
        StoreSchema::TextWidth(QStringLiteral("CardInfo"), QStringLiteral("CardState")));
    cbbLevel = new QComboBox;
    cbbLevel->setObjectName(QStringLiteral("cbbLevel"));
    chkIsInvaildDate = Named(new QCheckBox(QStringLiteral("此卡有效期至")), "chkIsInvaildDate");
    dtpInvaildDate = new DateBox(false);
    dtpInvaildDate->setObjectName(QStringLiteral("dtpInvaildDate"));
    chkIsPwd = Named(new QCheckBox(QStringLiteral("消费需要密码")), "chkIsPwd");
    edtPwd = new QLineEdit;
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd2 = new QLineEdit;
    edtPwd2->setObjectName(QStringLiteral("edtPwd2"));
    edtPwd2->setEchoMode(QLineEdit::Password);
    edtRemark = cardInfoEdit("edtRemark", "Remark");
    SpeedButton1 = Named(new QPushButton(QStringLiteral("存盘(&S)")), "SpeedButton1");
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("卡号"), edtCardNo);
    left->addRow(QStringLiteral("姓名"), edtPname);
    left->addRow(QStringLiteral("性别"), edtPsex);
    left->addRow(QStringLiteral("电话"), edtTel);
    left->addRow(QStringLiteral("地址"), edtPaddr);
    left->addRow(QStringLiteral("生日"), dtpBirthday);
    left->addRow(QStringLiteral("身份证"), edtShenfenZheng);
    left->addRow(QStringLiteral("取卡"), dtpRegisterDate);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("状态"), cbbCardState);
    right->addRow(QStringLiteral("级别"), cbbLevel);
    right->addRow(chkIsInvaildDate, dtpInvaildDate);
    right->addRow(QString(), chkIsPwd);
    right->addRow(QStringLiteral("密码"), edtPwd);
    right->addRow(QStringLiteral("确认密码"), edtPwd2);
    right->addRow(QStringLiteral("备注"), edtRemark);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    // load runs before the change signals are connected, so filling the boxes does not set
    // m_editing.
    load();

    // Any change of a box puts the record into editing.
    const auto editing = [this] { m_editing = true; };
    // The card-number box is left out: FormShow disables it, and the saved card number comes from
    // m_cardNo, not from its text.
    for (QLineEdit* e :
         {edtPname, edtPsex, edtTel, edtPaddr, edtShenfenZheng, edtPwd, edtPwd2, edtRemark}) {
        connect(e, &QLineEdit::textChanged, this, editing);
    }
    for (DateBox* d : {dtpBirthday, dtpRegisterDate, dtpInvaildDate}) {
        connect(d, &QDateTimeEdit::dateTimeChanged, this, editing);
    }
    connect(cbbCardState, &QComboBox::currentTextChanged, this, editing);
    connect(cbbLevel, &QComboBox::currentIndexChanged, this, editing);
    for (QCheckBox* c : {chkIsInvaildDate, chkIsPwd}) {
        connect(c, &QCheckBox::toggled, this, editing);
    }
    connect(SpeedButton1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton2Click(); }); });
}

void TfrmCardinfoEdit::load() {
    // The dialog's own level list.
    QSqlQuery levels = ExecStatement(
        m_main.dmm->cnn, QStringLiteral("SELECT Auid, LevelName FROM ctLevel ORDER BY Auid"));
    while (levels.next()) {
        cbbLevel->addItem(StoreText(levels.value(1)), levels.value(0).toInt());
    }
    levels.finish();

    const StoreQuery* card = m_main.dmm->aqyCardinfo2;
    // With no open, non-empty card row, the boxes and m_cardNo stay empty.
    if (!card->isOpen() || card->isEmpty()) {
        return;
    }
    auto text = [card](const char* field) { return card->text(0, QLatin1String(field)); };
    // A flag column counts as set when its value converts to a non-zero int; null gives false.
    auto flag = [card](const char* field) {
        return card->value(0, QLatin1String(field)).toInt() != 0;
    };
    m_cardNo = text("CardNo");
    // Kept as a QVariant so that a null level can be told apart from level 0.
    m_levelId = card->value(0, QStringLiteral("LevelId"));
    // ModifyState and Restore1 are not shown; they are only handed to AfterEdit when saving.
    m_modifyState = text("ModifyState");
    m_restore1 = text("Restore1");
    edtCardNo->setText(m_cardNo);
    edtPname->setText(text("Pname"));
    edtPsex->setText(text("Psex"));
    edtTel->setText(text("Tel"));
    edtPaddr->setText(text("Paddr"));
    dtpBirthday->setStoredValue(card->value(0, QStringLiteral("Birthday")));
    edtShenfenZheng->setText(text("ShenfenZheng"));
    dtpRegisterDate->setStoredValue(card->value(0, QStringLiteral("RegisterDate")));
    // The index is set to -1 first, so setEditText shows the stored state even when it is not one
    // of the five listed.
    cbbCardState->setCurrentIndex(-1);
    cbbCardState->setEditText(text("CardState"));
    // A null level, or one no longer in ctLevel (findData gives -1), leaves no item selected.
    cbbLevel->setCurrentIndex(m_levelId.isNull() ? -1 : cbbLevel->findData(m_levelId.toInt()));
    chkIsInvaildDate->setChecked(flag("IsInvaildDate"));
    dtpInvaildDate->setStoredValue(card->value(0, QStringLiteral("InvaildDate")));
    chkIsPwd->setChecked(flag("IsPwd"));
    edtRemark->setText(text("Remark"));
}

void TfrmCardinfoEdit::FormShow() {
    // The state as opened is taken at show time, after load, and AfterEdit compares it with the
    // state being saved.
    OpenedCardState = cbbCardState->currentText();
    edtCardNo->setEnabled(false);
}

void TfrmCardinfoEdit::SpeedButton1Click() {
    // Nothing changed since load: closes as a cancel without writing or logging.
    if (!m_editing) {
        ResultText = QStringLiteral("Cancel");
        done(QDialog::Rejected);
        return;
    }
    CardFileRules::CardEdit edit;
    // The password changes only when either box has text, and the two must match; "12" and "123",
    // for example, stop the save with a message and keep the window open.
    if (!edtPwd->text().isEmpty() || !edtPwd2->text().isEmpty()) {
        if (edtPwd->text() != edtPwd2->text()) {
            ShowMessage(QStringLiteral("两次输入的密码不一致."));
            return;
        }
        edit.NewPassword = edtPwd->text();
    }
    edit.Pname = edtPname->text().trimmed();
    edit.Psex = edtPsex->text().trimmed();
    edit.Tel = edtTel->text().trimmed();
    edit.Paddr = edtPaddr->text().trimmed();
    edit.Birthday = dtpBirthday->dateValue();
    edit.ShenfenZheng = edtShenfenZheng->text().trimmed();
    edit.RegisterDate = dtpRegisterDate->dateTimeValue();
    edit.CardState = cbbCardState->currentText().trimmed();
    // A level that the list does not hold (its row is gone) stays as it was.
    if (cbbLevel->currentIndex() >= 0) {
        edit.LevelId = cbbLevel->currentData().toInt();
    } else if (!m_levelId.isNull()) {
        edit.LevelId = m_levelId.toInt();
    }
    edit.IsInvaildDate = chkIsInvaildDate->isChecked();
    edit.InvaildDate = dtpInvaildDate->dateValue();
    edit.IsPwd = chkIsPwd->isChecked();
    edit.Remark = edtRemark->text().trimmed();
    // The markers come from the state at opening, the state being saved, and the stored
    // ModifyState and Restore1.
    edit.markers =
        CardFileRules::AfterEdit(OpenedCardState, edit.CardState, m_modifyState, m_restore1);
    // A false result shows the gone-record text and keeps the window open with its edits.
    if (!CardFileRules::SaveEdit(m_main.dmm->cnn, m_cardNo, edit)) {
        MessageBox(CardFileRules::GoneText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    m_editing = false;
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("编辑卡档案成功"), Clock::Now());
    ShowMessage(QStringLiteral("保存成功!"));
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmCardinfoEdit::SpeedButton2Click() {
    // Cancel writes a log entry even when nothing changed, unlike a save with no changes.
    m_editing = false;
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("卡档案编辑取消"), Clock::Now());
    ResultText = QStringLiteral("Cancel");
    done(QDialog::Rejected);
}
