#pragma once

#include "TPage.h"

class DataGrid;
class QLineEdit;
class QPushButton;

// Page "a11": every money journal row of one card; the footer is the card's balance.
class TPageCardFlow : public TPage {
    Q_OBJECT

public:
    explicit TPageCardFlow(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* edtLiushuizhangNo = nullptr; // 卡号：
    QPushButton* SpeedButton16 = nullptr;   // 查询
    DataGrid* DBGridEh3 = nullptr;

    void SpeedButton16Click();
};
