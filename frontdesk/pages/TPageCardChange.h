#pragma once

#include "CardTaker.h"
#include "TPage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Page "a6": a member found by his phone, name or identity number gets a new card number in
// place of his old one; the card reader writes the new number while "核对卡" is enabled.
class TPageCardChange : public TPage, public CardTaker {
    Q_OBJECT

public:
    explicit TPageCardChange(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* cardBox() const override { return edtChangeNewNo; }
    QAbstractButton* confirmButton() const override;

    QLineEdit* edtChangCardName = nullptr; // search text
    QComboBox* cboChangFilter = nullptr;   // "电话", "姓名", "身份证"
    QLineEdit* edtchangOldNo = nullptr;    // read-only
    QLineEdit* edtChangeNewNo = nullptr;
    QLabel* lblChangName = nullptr;
    QLabel* lblChangTel = nullptr;
    QLabel* lblChangYuE = nullptr;
    QLabel* lblChang111Yue = nullptr;     // hidden: the balance found, "0" without money rows
    QPushButton* SpeedButton23 = nullptr; // 查询
    QPushButton* SpeedButton22 = nullptr; // 核对卡
    QPushButton* SpeedButton10 = nullptr; // 确定换卡
    QPushButton* SpeedButton6 = nullptr;  // 重输

    void SpeedButton23Click(); // find the member
    void SpeedButton22Click(); // check the new number
    void SpeedButton10Click(); // change the card
    void SpeedButton6Click();  // start again

private:
    void clearMember();
};
