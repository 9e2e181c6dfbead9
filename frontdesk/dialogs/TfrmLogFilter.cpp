/*
 * Filters the operation log by a span of days and an optional operator number. FormShow resets
 * both dates to today. 确定(&O) hands the two dates and the operator text to
 * OperationLog::OpenFiltered, and only after that call returns does it accept and close.
 */
#include "TfrmLogFilter.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "OperationLog.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both date fields share this setup: a calendar popup and the yyyy-MM-dd display.
QDateEdit* datePicker(const char* name) {
    auto* picker = Named(new QDateEdit, name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

} // namespace

TfrmLogFilter::TfrmLogFilter(Tdmm& dmm, QWidget* parent) : TModalForm(parent), m_dmm(dmm) {
    setObjectName(QStringLiteral("frmLogFilter"));
    setWindowTitle(QStringLiteral("过滤"));

    dtp1 = datePicker("dtp1");
    dtp2 = datePicker("dtp2");
    edtUserNo = Named(new QLineEdit, "edtUserNo");
    Button1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "Button2");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("开始日期"), dtp1);
    form->addRow(QStringLiteral("结束日期"), dtp2);
    form->addRow(QStringLiteral("操作员"), edtUserNo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TfrmLogFilter::FormShow() {
    // Only the dates are reset on each show. The operator box keeps its text from an earlier use.
    const QDate today = Clock::Now().date();
    dtp1->setDate(today);
    dtp2->setDate(today);
}

void TfrmLogFilter::Button1Click() {
    // The query runs before ResultText and done. If OpenFiltered throws, neither is reached, and
    // the dialog stays open with the user's entries.
    OperationLog::OpenFiltered(m_dmm, dtp1->date(), dtp2->date(), edtUserNo->text());
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmLogFilter::Button2Click() {
    // Cancelling does not touch the data module, so aqyLog keeps whatever it last listed.
    ResultText = QStringLiteral("Cancel");
    done(QDialog::Rejected);
}
