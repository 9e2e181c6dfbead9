#pragma once

#include "TPage.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Page "a23": points added to one member, or taken from him, by hand; one operation per look-up.
class TPagePointsByHand : public TPage {
    Q_OBJECT

public:
    explicit TPagePointsByHand(TfrmMain& main);

    void SetUp(const QString& button) override; // fbtnJifenChuLiClick

    QLineEdit* edtmNo = nullptr;       // card number
    QPushButton* Button3 = nullptr;    // 确定
    QLineEdit* edtmName = nullptr;     // member name
    QLineEdit* edtmTel = nullptr;      // phone
    QLineEdit* edtmJifen = nullptr;    // points now
    QLineEdit* edtmJifenOld = nullptr; // 原积分: points at the look-up
    QComboBox* ComboBox1 = nullptr;    // 增加 / 减少
    QLineEdit* edtmValue = nullptr;    // the points to add or take
    QPushButton* Button4 = nullptr;    // 操作
    QPushButton* Button5 = nullptr;    // 清空

    void Button3Click(); // member look-up
    void Button4Click(); // add or subtract
    void Button5Click(); // clear the member

private:
    void EmptyMember();
};
