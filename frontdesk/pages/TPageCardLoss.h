#pragma once

#include "CardStates.h"
#include "TPage.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Page "a24": a member found by his phone, name or identity number; his card is reported lost,
// returned or restored to normal use.
class TPageCardLoss : public TPage {
    Q_OBJECT

public:
    explicit TPageCardLoss(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* edtGuaShiInput = nullptr; // search text
    QComboBox* cboGuaShiFilter = nullptr;
    QLineEdit* edtgsNo = nullptr;
    QLineEdit* edtgsName = nullptr;
    QLineEdit* edtgsTel = nullptr;
    QLineEdit* edtgsJifen = nullptr;
    QLineEdit* edtgsYu = nullptr;
    QLineEdit* edtgsState = nullptr;
    QPushButton* SpeedButton32 = nullptr; // 查询
    QPushButton* SpeedButton13 = nullptr; // 挂失
    QPushButton* SpeedButton26 = nullptr; // 退卡
    QPushButton* SpeedButton27 = nullptr; // 恢复正常
    QPushButton* SpeedButton28 = nullptr; // 清屏

    void SpeedButton32Click(); // find the member
    void SpeedButton13Click(); // loss
    void SpeedButton26Click(); // return
    void SpeedButton27Click(); // restore
    void SpeedButton28Click(); // clear

private:
    void runAction(CardStates::Action action);
    void allowSearch(bool searching);
};
