#pragma once

#include "TPageCancelBill.h"

// Page "a5": cancels a deduction (a paid ticket) by its bill number.
class TPageCancelDeduction : public TPageCancelBill {
    Q_OBJECT

public:
    explicit TPageCancelDeduction(TfrmMain& main);

    QLineEdit* const edtUndo2No;      // 原单号
    QLineEdit* const edtUndo2CardNo;  // 卡号, masked until the card check
    QLineEdit* const edtUndo2value;   // 金额
    QLineEdit* const edtCheckCardNo2; // 核对卡号
    QLineEdit* const edtOldYu2;       // 原余额
    QLineEdit* const edtNewYu2;       // 现余额
    QPushButton* const Button2;       // 读卡核对卡号
    QPushButton* const SpeedButton9;  // 确定撤销

    void edtUndo2NoChange() { billChanged(); }
    void edtUndo2NoKeyPress() { billEntered(); } // Enter
    void Button2Click() { checkCard(); }
    void SpeedButton9Click() { cancelBill(); }
};
