#pragma once

#include "DataMaintenance.h"
#include "TPage.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Page "a13": data maintenance, four irreversible actions, each behind the confirmation code
// and a Yes/No question. The right to the page guards it; the code, shown in the hint, guards
// against a slip.
class TPageDataMaintenance : public TPage {
    Q_OBJECT

public:
    explicit TPageDataMaintenance(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* edtAskcode = nullptr;      // year-end carry-forward
    QPushButton* SpeedButton14 = nullptr; // 删除并结存
    QLineEdit* edtaskcodelog = nullptr;   // the log
    QPushButton* SpeedButton25 = nullptr; // 删除所有日志
    QLineEdit* edtaskCodeCZ = nullptr;    // the money journal
    QPushButton* SpeedButton33 = nullptr; // 删除所有充值和消费记录
    QLineEdit* edtaskCodeJf = nullptr;    // the points journal and the sale lines
    QPushButton* SpeedButton34 = nullptr; // 所有积分删除，清零
    QLabel* lblCodeHint = nullptr; // (确认码:<code>,建议每一年年底做一次年结存)

    void SpeedButton14Click();
    void SpeedButton25Click();
    void SpeedButton33Click();
    void SpeedButton34Click();

private:
    void runAction(const QLineEdit* codeBox, DataMaintenance::Action action);
    void showCodeHint();
};
