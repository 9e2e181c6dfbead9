#pragma once

#include "ModalForm.h"
#include "Staff.h"

class DateBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TfrmMain;

// "新增" / "修改" (the opener sets the caption): one staff member. "保存" saves him and closes
// with ResultText "OK".
class TfrmEmployee : public TModalForm {
    Q_OBJECT

public:
    TfrmEmployee(TfrmMain& main, const Staff::Record& record);

    // The staff member as saved (a new one with his Auid) once ResultText is "OK".
    Staff::Record Record;

    QLineEdit* edtmpNo = nullptr;
    QLineEdit* edtmpName = nullptr;
    QComboBox* cbbSex = nullptr;
    QLineEdit* edtAge = nullptr;
    QLineEdit* edtTel = nullptr;
    DateBox* dtpWorkDate = nullptr;
    QLineEdit* edtmpLevel = nullptr;
    QComboBox* cbbmpState = nullptr;
    QLineEdit* edtShenfenzheng = nullptr;
    QLineEdit* edtAddr = nullptr;
    QLineEdit* edtmpMemo = nullptr;
    QPushButton* btnSave = nullptr;   // 保存
    QPushButton* btnCancel = nullptr; // 取消

    void btnSaveClick();

protected:
    void FormShow() override;

private:
    TfrmMain& m_main;
};
