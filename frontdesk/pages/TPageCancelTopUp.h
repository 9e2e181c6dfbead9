#pragma once

#include "TPageCancelBill.h"

// Page "a4": cancels a top-up by its bill number.
class TPageCancelTopUp : public TPageCancelBill {
    Q_OBJECT

public:
    explicit TPageCancelTopUp(TfrmMain& main);

    QLineEdit* const edtUndo1No;      // 原单号
    QLineEdit* const edtUndo1CardNo;  // 卡号, masked until the card check
    QLineEdit* const edtUndo1Value;   // 金额
    QLineEdit* const edtCheckCardNo;  // 输入卡号
    QLineEdit* const edtOldYu1;       // 原余额
    QLineEdit* const edtNewYu1;       // 现余额
    QPushButton* const SpeedButton21; // 读卡核对卡号
    QPushButton* const SpeedButton8;  // 确定撤销

    void edtUndo1NoChange() { billChanged(); }
    void edtUndo1NoKeyPress() { billEntered(); } // Enter
    void SpeedButton21Click() { checkCard(); }
    void SpeedButton8Click() { cancelBill(); }
};
