#pragma once

#include "ModalForm.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class TfrmMain;

// "日期时间查询": the range of the records page, a start and an end date and time, and on a
// client workstation of a remote store a shop.
class TfrmKoufeiRiQiQueryFind : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmKoufeiRiQiQueryFind(TfrmMain& main, QWidget* parent = nullptr);

    // Set by "确定(&O)": "yyyy-MM-dd HH:mm:ss" each; both empty unless confirmed.
    QString StartText;
    QString EndText;
    // The shop chosen, when one was.
    std::optional<int> ChosenShopNo;

    QDateEdit* dtpSt1 = nullptr; // start date
    QTimeEdit* dtpSt2 = nullptr; // start time
    QDateEdit* dtpEd1 = nullptr; // end date
    QTimeEdit* dtpEd2 = nullptr; // end time
    QLabel* lblShop = nullptr;   // 分 店 名
    QComboBox* dcbShopNo = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 确定(&O)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void FormShow() override;

private:
    TfrmMain& m_main;
};
