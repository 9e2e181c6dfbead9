#pragma once

#include "Goods.h"
#include "ModalForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TfrmMain;

// "新增" / "修改" (the opener sets the caption): one goods. "确定" saves it with the initials of
// its name and closes with ResultText "OK"; a refusal keeps the dialog open and saves nothing.
class TfrmGoodsEdit : public TModalForm {
    Q_OBJECT

public:
    TfrmGoodsEdit(TfrmMain& main, const Goods::Record& record);

    // The goods as saved (a new one with its id) once ResultText is "OK".
    Goods::Record Record;

    QLineEdit* edtBarcode = nullptr;   // 编号
    QLineEdit* edtGoodsName = nullptr; // 名称
    QLineEdit* edtGuige = nullptr;     // 规格
    QComboBox* dblcProKind = nullptr;  // 类别: every category's name, holding its selfid
    QLineEdit* edtUnit = nullptr;      // 单位
    QLineEdit* edtPrice = nullptr;     // 普通价格
    QCheckBox* chkUserMprice = nullptr;
    QLineEdit* edtMprice = nullptr;
    QPushButton* btnOk = nullptr;     // 确定
    QPushButton* btnCancel = nullptr; // 取消

    void btnOkClick();

protected:
    void FormShow() override;

private:
    TfrmMain& m_main;
};
