#pragma once

#include "ModalForm.h"
#include "MoneyRecords.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "查找": a list of conditions on the records page's listing, comparisons joined by "And" or
// "Or".
class TfrmLiuShuiFind : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmLiuShuiFind(QWidget* parent = nullptr);

    // The list handed back by "确定(&O)"; empty after "取消(&C)" or the close box.
    QList<MoneyRecords::ConditionItem> ConditionItems;

    QComboBox* cboFilter1 = nullptr; // 条件: the column
    QComboBox* cboFilter2 = nullptr; // the comparison or connective
    QLineEdit* edtValue = nullptr;   // 条件值
    QPlainTextEdit* meoFilter = nullptr;
    QPushButton* btnAdd = nullptr;       // 添加
    QPushButton* btnClear = nullptr;     // 清除
    QPushButton* SpeedButton1 = nullptr; // 确定(&O)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    void cboFilter2Change();
    void btnAddClick();
    void btnClearClick();
    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    QList<MoneyRecords::ConditionItem> m_items;
};
