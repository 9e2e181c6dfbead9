#pragma once

#include "CardTaker.h"
#include "Receipts.h"
#include "TPage.h"

#include <optional>

class QLineEdit;
class QPushButton;

// Page "a1": a member's card is looked up by its number or phone, then topped up; the last
// top-up of this session can be printed again.
class TPageTopUp : public TPage, public CardTaker {
    Q_OBJECT

public:
    explicit TPageTopUp(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* cardBox() const override { return edtCarNo; }
    QAbstractButton* confirmButton() const override;

    QLineEdit* edtCarNo = nullptr;        // 卡号: card number or phone
    QLineEdit* edtName = nullptr;         // 姓名
    QLineEdit* edtOldYuE = nullptr;       // 余额
    QLineEdit* edtzzTel = nullptr;        // 电话
    QLineEdit* edtChongJinE = nullptr;    // 充值金额
    QLineEdit* edtNewYuE = nullptr;       // 现在余额
    QPushButton* SpeedButton20 = nullptr; // 确定(&R)
    QPushButton* SpeedButton1 = nullptr;  // 充值(&A)
    QPushButton* SpeedButton2 = nullptr;  // 重打小票(&P)
    QPushButton* SpeedButton3 = nullptr;  // 清屏(&C)

    void SpeedButton20Click(); // member look-up
    void SpeedButton1Click();  // top-up
    void SpeedButton2Click();  // reprint of the last top-up
    void SpeedButton3Click();  // clear

    // The receipt of the last top-up made on this page since the program started; kept across
    // page changes, set only once the top-up's row is confirmed.
    const std::optional<RechargeReceipt>& LastTopUpReceipt() const { return m_lastTopUp; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<RechargeReceipt> m_lastTopUp;
};
