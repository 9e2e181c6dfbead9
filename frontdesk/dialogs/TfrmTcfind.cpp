/*
 * A modal query dialog that collects a start date and time, an end date and time and, optionally,
 * a staff member. FormShow resets the pickers to the whole of today and clears the results of any
 * earlier use. It then reopens the staff query and leaves the staff list with nothing chosen.
 * "确定(&O)" joins each date picker with its time picker into a DateRange, stores the texts and the
 * staff choice, sets ResultText to "OK" and accepts. "取消(&C)" clears ResultText and rejects, so
 * the opener reads StartText, EndText and Employee() only after an "OK".
 */
#include "TfrmTcfind.h"

#include "Clock.h"
#include "DateRange.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Tdmm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TfrmTcfind::TfrmTcfind(Tdmm& dmm, QWidget* parent) : TModalForm(parent), m_dmm(dmm) {
    setObjectName(QStringLiteral("frmTcfind"));
    setWindowTitle(QStringLiteral("查询"));

    dtpSt1 = Named(new QDateEdit, "dtpSt1");
    dtpSt2 = Named(new QTimeEdit, "dtpSt2");
    dtpEd1 = Named(new QDateEdit, "dtpEd1");
    dtpEd2 = Named(new QTimeEdit, "dtpEd2");
    for (QDateEdit* d : {dtpSt1, dtpEd1}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {dtpSt2, dtpEd2}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    // The list shows the data module's staff query itself.
    cboEmployee = Named(new QComboBox, "cboEmployee");
    // The combo uses the shared aqyEmployee query as its model, so its rows are whatever that
    // query holds when FormShow reopens it.
    cboEmployee->setModel(m_dmm.aqyEmployee);
    SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
    SpeedButton1->setDefault(true);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("开始日期")), 0, 0);
    grid->addWidget(dtpSt1, 0, 1);
    grid->addWidget(dtpSt2, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("结束日期")), 1, 0);
    grid->addWidget(dtpEd1, 1, 1);
    grid->addWidget(dtpEd2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("姓    名")), 2, 0);
    grid->addWidget(cboEmployee, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
}

// Three outcomes: no choice gives nullopt, and a chosen row gives its text, which may be an empty
// name.
std::optional<QString> TfrmTcfind::Employee() const {
    return EmployeeChosen ? std::optional<QString>(EmployeeText) : std::nullopt;
}

void TfrmTcfind::FormShow() {
    const QDate today = Clock::Now().date();
    dtpSt1->setDate(today);
    dtpEd1->setDate(today);
    dtpSt2->setTime(QTime(0, 0, 0));
    dtpEd2->setTime(QTime(23, 59, 59));
    // Cleared on every show so values left by an earlier "OK" are gone until this showing's own
    // "OK".
    ResultText.clear();
    StartText.clear();
    EndText.clear();
    EmployeeText.clear();
    EmployeeChosen = false;
    m_dmm.aqyEmployee->open();
    // qMax turns a negative index from fieldIndex into column 0, so the combo then shows the first
    // column.
    cboEmployee->setModelColumn(qMax(0, m_dmm.aqyEmployee->fieldIndex(QStringLiteral("mpName"))));
    // Index -1 leaves no staff member chosen, which means everybody unless the operator picks one.
    cboEmployee->setCurrentIndex(-1);
}

void TfrmTcfind::SpeedButton1Click() {
    // With the defaults this spans today 00:00:00 to today 23:59:59.
    const DateRange range = DateRange::Between(QDateTime(dtpSt1->date(), dtpSt2->time()),
                                               QDateTime(dtpEd1->date(), dtpEd2->time()));
    StartText = range.start;
    EndText = range.end;
    // A chosen row counts even when its text is empty, unlike an index of -1.
    EmployeeChosen = cboEmployee->currentIndex() >= 0;
    EmployeeText = EmployeeChosen ? cboEmployee->currentText() : QString();
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmTcfind::SpeedButton2Click() {
    ResultText.clear();
    done(QDialog::Rejected);
}
