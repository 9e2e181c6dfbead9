#pragma once

#include "ModalForm.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class Tdmm;

// "过滤": the log viewer's filter, a span of days and optionally one operator. "确定(&O)" lists
// the matching rows in aqyLog and closes; a filter that fails shows why and the dialog stays.
class TfrmLogFilter : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmLogFilter(Tdmm& dmm, QWidget* parent = nullptr);

    QDateEdit* dtp1 = nullptr;      // 开始日期
    QDateEdit* dtp2 = nullptr;      // 结束日期
    QLineEdit* edtUserNo = nullptr; // 操作员 (empty: every operator)
    QPushButton* Button1 = nullptr; // 确定(&O)
    QPushButton* Button2 = nullptr; // 取消(&C)

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    Tdmm& m_dmm;
};
