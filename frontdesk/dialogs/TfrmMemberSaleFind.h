#pragma once

#include "ModalForm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TfrmMain;

// "查找": the range and the member of the member-sales and member-points pages. The member is
// given by card number, typed or chosen by name in the list of every member; the reports then
// narrow to that member's name.
class TfrmMemberSaleFind : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmMemberSaleFind(TfrmMain& main, QWidget* parent = nullptr);

    // Set by "确定(&O)": "yyyy-MM-dd HH:mm:ss" each, and the card's member name (empty for a
    // member without one). ResultText is "OK" then, empty otherwise.
    QString StartText;
    QString EndText;
    QString MemberText;

    QDateEdit* dtpSt1 = nullptr; // start date
    QTimeEdit* dtpSt2 = nullptr; // start time
    QDateEdit* dtpEd1 = nullptr; // end date
    QTimeEdit* dtpEd2 = nullptr; // end time
    QLineEdit* edtCardNo = nullptr;
    // The members by Pname, keyed by CardNo: a view over the data module's aqyCardList.
    QComboBox* dblMember = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 确定(&O)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    void SpeedButton1Click();
    void SpeedButton2Click();
    // Puts the card number of the member at that row of the list into the card box.
    void dblMemberChange(int row);

protected:
    void FormShow() override;

private:
    TfrmMain& m_main;
};
