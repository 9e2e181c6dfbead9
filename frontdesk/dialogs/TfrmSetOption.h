#pragma once

#include "ModalForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TfrmMain;

// The workstation's options (Option.ini) and the shared flag that lets a sale go below a card's
// balance (OptionTable row 1). Nothing is written until "保存(&S)"; the flag only when its box
// was changed, so a dialog left open never undoes another workstation's change.
class TfrmSetOption : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmSetOption(TfrmMain& main, QWidget* parent = nullptr);

    QComboBox* cboCardPort = nullptr;
    QComboBox* cboBrovoPort = nullptr;
    QLineEdit* edtBrovoAddr = nullptr;
    QLineEdit* edtRemark1 = nullptr;
    QLineEdit* edtRemark2 = nullptr;
    QComboBox* cboRechargePinter = nullptr;
    QLineEdit* edtPrintQty1 = nullptr;
    QComboBox* cboSalePrinter = nullptr;
    QLineEdit* edtPrintQty2 = nullptr;
    QLineEdit* edtUnitPasswd = nullptr;
    QLineEdit* edtIcPasswd = nullptr;
    QCheckBox* DBCheckBox1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 查看日志

    void btnOkClick();
    void btnCancelClick();
    void SpeedButton1Click();

protected:
    void FormShow() override;

private:
    TfrmMain& m_main;
    bool m_flagShown = false; // the flag as the box showed it on opening
};
