#pragma once

#include "ModalForm.h"
#include "Shops.h"

class QLineEdit;
class QPushButton;
class TfrmMain;

// "新增" / "修改": one shop. "存盘(&S)" checks and saves it, writes the log row after the save,
// and closes with ResultText "OK"; a refusal keeps the dialog open with what was typed. The
// number of a shop being edited never changes.
class TfrmShopEdit : public TModalForm {
    Q_OBJECT

public:
    // Adding when `editedShopNo` is empty, else editing that shop (the record holds its values).
    TfrmShopEdit(TfrmMain& main, const Shops::Record& record, std::optional<int> editedShopNo);

    QLineEdit* edtShopName = nullptr; // 店名：
    QLineEdit* edtShopNo = nullptr;   // 登记编号：, digits only
    QLineEdit* edtOwnerName = nullptr;
    QLineEdit* edtShopAddr = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 存盘(&S)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    void SpeedButton1Click();

private:
    TfrmMain& m_main;
    std::optional<int> m_editedShopNo;
};
