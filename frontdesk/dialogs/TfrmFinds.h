#pragma once

#include "CardFileFind.h"
#include "ModalForm.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// "查找": one condition on the card file, a field of the fixed list and the value to look for.
class TfrmFinds : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmFinds(QWidget* parent = nullptr);

    // The condition chosen on "确定(&O)"; empty after "取消(&C)" or the close box.
    CardFileFind::Condition ConditionText;

    QComboBox* cbbCondition = nullptr;      // 条件：
    QLineEdit* edtConditionValue = nullptr; // 条件值：
    QPushButton* SpeedButton1 = nullptr;    // 确定(&O)
    QPushButton* SpeedButton2 = nullptr;    // 取消(&C)

    void SpeedButton1Click();
    void SpeedButton2Click();
};
