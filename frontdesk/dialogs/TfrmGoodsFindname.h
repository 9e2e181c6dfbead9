#pragma once

#include "ModalForm.h"

class QLineEdit;
class QPushButton;
class StoreQuery;

// "以名称查找": narrows GoodsDataSet by initials at every keystroke, or by a part of the name on
// "查找". What it found stays listed after it closes.
class TfrmGoodsFindname : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmGoodsFindname(QWidget* parent = nullptr);

    StoreQuery* GoodsDataSet = nullptr;

    QLineEdit* edtpinyin = nullptr;   // 拼音首字母
    QLineEdit* edtmohe = nullptr;     // 模糊查询
    QPushButton* btnFind = nullptr;   // 查找
    QPushButton* btnCancel = nullptr; // 取消

    void edtpinyinChange();
    void btnFindClick();
};
