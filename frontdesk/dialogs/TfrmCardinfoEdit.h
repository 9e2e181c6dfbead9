#pragma once

#include "ModalForm.h"

#include <QVariant>

class DateBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TfrmMain;

// "编辑": one card of the card file, on the row of dmm->aqyCardinfo2 that the opener loaded.
// Saves only what was changed; the card number is never edited. The password boxes open empty:
// left empty they keep the stored password, filled (twice alike) they replace it.
class TfrmCardinfoEdit : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmCardinfoEdit(TfrmMain& main);

    QLineEdit* edtCardNo = nullptr; // 卡号, disabled
    QLineEdit* edtPname = nullptr;
    QLineEdit* edtPsex = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtPaddr = nullptr;
    DateBox* dtpBirthday = nullptr;
    QLineEdit* edtShenfenZheng = nullptr;
    DateBox* dtpRegisterDate = nullptr; // 取卡
    QComboBox* cbbCardState = nullptr;  // 状态
    QComboBox* cbbLevel = nullptr;      // 级别
    QCheckBox* chkIsInvaildDate = nullptr;
    DateBox* dtpInvaildDate = nullptr;
    QCheckBox* chkIsPwd = nullptr;
    QLineEdit* edtPwd = nullptr;
    QLineEdit* edtPwd2 = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 存盘(&S)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    // Whether a box was changed since the dialog opened (the record is being edited).
    bool IsEditing() const { return m_editing; }

    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void FormShow() override;

private:
    void load();

    TfrmMain& m_main;
    QString OpenedCardState;
    QString m_cardNo;
    QVariant m_levelId;
    QString m_modifyState;
    QString m_restore1;
    bool m_editing = false;
};
