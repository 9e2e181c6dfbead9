/*
 * Edits the two extra items the sale receipt may print, kept in the OptionIni the opener passes by
 * reference, which must outlive the form. FormShow copies both stored switches into the check
 * boxes. Button1Click writes both back together, confirms, sets ResultText to "OK" and closes.
 * Button2Click closes and leaves ResultText as it was.
 */
#include "TfrmSaleOption.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "WorkstationOptions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSaleOption::TfrmSaleOption(const OptionIni& ini, QWidget* parent)
    : TModalForm(parent), m_ini(ini) {
    setObjectName(QStringLiteral("frmSaleOption"));
    setWindowTitle(QStringLiteral("可打印选项"));
    CheckBox1 = Named(new QCheckBox(QStringLiteral("打印会员积分")), "CheckBox1");
    CheckBox2 = Named(new QCheckBox(QStringLiteral("打印消费项目")), "CheckBox2");
    Button1 = Named(new QPushButton(QStringLiteral("保存")), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("退出")), "Button2");
    // With auto-default off, pressing Enter does not press Save or Exit.
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
}

void TfrmSaleOption::FormShow() {
    const WorkstationOptions::SalePrint options = WorkstationOptions::ReadSalePrint(m_ini);
    CheckBox1->setChecked(options.PrintJifen);
    CheckBox2->setChecked(options.PrintItem);
}

void TfrmSaleOption::Button1Click() {
    // The pair goes in the order FormShow reads it, points first and goods lines second; the brace
    // list must follow SalePrint's field order.
    WorkstationOptions::SaveSalePrint(m_ini, {CheckBox1->isChecked(), CheckBox2->isChecked()});
    ShowMessage(QStringLiteral("保存成功."));
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmSaleOption::Button2Click() {
    close();
}
