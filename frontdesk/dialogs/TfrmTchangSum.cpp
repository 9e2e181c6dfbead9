/*
 * A window that totals commission per staff member over a chosen range, showing the shared
 * aqyTcSum query in a read-only grid. The grid shows an Employee column and a tc column formatted
 * "0.00" with a sum. FormShow sets the pickers to the whole of today and calls reload. "确定" calls
 * reload again with whatever the pickers hold. reload closes the query, sets its "st" and "et"
 * parameters from a DateRange and reopens it, and only then records StartText and EndText. Print
 * uses those recorded texts in its title lines, and export writes the grid to a file name the
 * operator picks.
 */
#include "TfrmTchangSum.h"

#include "Clock.h"
#include "DataGrid.h"
#include "DateRange.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "SaveFileDialog.h"
#include "Tdmm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TfrmTchangSum::TfrmTchangSum(Tdmm& dmm, QWidget* parent) : TFrm_Base(parent), m_dmm(dmm) {
    setObjectName(QStringLiteral("frmTchangSum"));
    setWindowTitle(QStringLiteral("员工提成汇总"));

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
    btnQuery = Named(new QPushButton(QStringLiteral("确定")), "btnQuery");
    btnPrint = Named(new QPushButton(QStringLiteral("打印")), "btnPrint");
    btnExport = Named(new QPushButton(QStringLiteral("导出")), "btnExport");
    btnExit = Named(new QPushButton(QStringLiteral("退出")), "btnExit");

    DBGridEh1 = Named(new DataGrid, "DBGridEh1");
    // The grid reads aqyTcSum directly, so each reload that reopens the query also refreshes the
    // grid.
    DBGridEh1->setSourceModel(m_dmm.aqyTcSum);
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("Employee"), QStringLiteral("姓名")),
        GridColumn(QStringLiteral("tc"), QStringLiteral("提成金额"))
            .format(QStringLiteral("0.00"))
            .sum(),
    });
    DBGridEh1->setReadOnly(true);
    // One row at a time can be selected.
    DBGridEh1->setMultiSelect(false);

    auto* range = new QGridLayout;
    range->addWidget(new QLabel(QStringLiteral("开始日期")), 0, 0);
    range->addWidget(dtpSt1, 0, 1);
    range->addWidget(dtpSt2, 0, 2);
    range->addWidget(new QLabel(QStringLiteral("结束日期")), 1, 0);
    range->addWidget(dtpEd1, 1, 1);
    range->addWidget(dtpEd2, 1, 2);
    range->addWidget(btnQuery, 0, 3, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnPrint, btnExport, btnExit}) {
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
    resize(480, 420);

    connect(btnQuery, &QPushButton::clicked, this, Guarded([this] { btnQueryClick(); }));
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { btnPrintClick(); }));
    connect(btnExport, &QPushButton::clicked, this, Guarded([this] { btnExportClick(); }));
    connect(btnExit, &QPushButton::clicked, this, Guarded([this] { btnExitClick(); }));
}

void TfrmTchangSum::FormShow() {
    const QDate today = Clock::Now().date();
    dtpSt1->setDate(today);
    dtpEd1->setDate(today);
    // Together with today's date, 00:00:00 and 23:59:59 cover the whole of today.
    dtpSt2->setTime(QTime(0, 0, 0));
    dtpEd2->setTime(QTime(23, 59, 59));
    reload();
}

void TfrmTchangSum::reload() {
    const DateRange range = DateRange::Between(QDateTime(dtpSt1->date(), dtpSt2->time()),
                                               QDateTime(dtpEd1->date(), dtpEd2->time()));
    StoreQuery* sums = m_dmm.aqyTcSum;
    // The query is closed before its parameters change, and it is reopened only once both are set.
    sums->close();
    // The totals on screen cover no range until the new ones are read.
    StartText.clear();
    EndText.clear();
    sums->setParameter(QStringLiteral("st"), range.start);
    sums->setParameter(QStringLiteral("et"), range.end);
    sums->open();
    // From here the texts name the range that the grid now shows, even if the pickers later change
    // without a reload.
    StartText = range.start;
    EndText = range.end;
}

QStringList TfrmTchangSum::PrintTitleLines() const {
    // The second line reads "开始时间:" + start + " ,结束时间:" + end, with the texts in "yyyy-MM-dd
    // HH:mm:ss" form, or empty before the first reload.
    return {QStringLiteral("提成汇总表"),
            QStringLiteral("开始时间:") + StartText + QStringLiteral(" ,结束时间:") + EndText};
}

void TfrmTchangSum::btnQueryClick() {
    reload();
}

void TfrmTchangSum::btnPrintClick() {
    // The preview prints the grid's rows beneath the two title lines.
    DBGridEh1->showPrintPreview(PrintTitleLines(), this);
}

void TfrmTchangSum::btnExportClick() {
    const QString name = ChooseSaveFileName(this);
    // An empty name writes no file.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh1->exportToXls(name);
}

void TfrmTchangSum::btnExitClick() {
    // Exit rejects the dialog.
    done(QDialog::Rejected);
}
