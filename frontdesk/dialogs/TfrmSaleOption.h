#pragma once

#include "ModalForm.h"

class OptionIni;
class QCheckBox;
class QPushButton;

// What the sale receipt prints besides the sale: the member's points and the goods lines.
class TfrmSaleOption : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmSaleOption(const OptionIni& ini, QWidget* parent = nullptr);

    QCheckBox* CheckBox1 = nullptr; // 打印会员积分
    QCheckBox* CheckBox2 = nullptr; // 打印消费项目
    QPushButton* Button1 = nullptr; // 保存
    QPushButton* Button2 = nullptr; // 退出

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    const OptionIni& m_ini;
};
