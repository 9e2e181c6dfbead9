#pragma once

#include "ModalForm.h"

class QLineEdit;
class QPushButton;
class TfrmMain;

// One operator, added or edited. The opener sets the caption, which is the mode: "新增" adds,
// "修改" edits the operator whose number and name it put into DBEdit1 (disabled) and DBEdit2.
// The password boxes always open empty: when editing, an empty box keeps the stored password.
// After a save ResultText is "OK" and SavedUserNo holds the operator's number.
class TfrmUserEdit : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmUserEdit(TfrmMain& main);

    QLineEdit* DBEdit1 = nullptr;        // 编号, up to four digits
    QLineEdit* DBEdit2 = nullptr;        // 姓名
    QLineEdit* edtpaw1 = nullptr;        // 密码
    QLineEdit* edtPaw2 = nullptr;        // 经理密码
    QPushButton* SpeedButton1 = nullptr; // 存盘(&S)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    int SavedUserNo = -1;

    bool IsAdding() const;

    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    TfrmMain& m_main;
};
