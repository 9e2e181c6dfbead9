/*
 * Lists commission lines from the shared aqyTiChangDetail query in a read-only grid with
 * commission and amount totals. Entering the page shows today's lines for every staff member. The
 * query dialog supplies a date range and an optional staff member. Both paths go through reopen,
 * which closes the query, binds st, et and empy, and opens it again. The other toolbar buttons
 * open a summary dialog, export the grid to a file and show a print preview.
 */
#include "TPageCommission.h"

#include "DataGrid.h"
#include "DateRange.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "SaveFileDialog.h"
#include "Tdmm.h"
#include "TfrmMain.h"
#include "TfrmTcfind.h"
#include "TfrmTchangSum.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    return b;
}

} // namespace

TPageCommission::TPageCommission(TfrmMain& main) : TPage(main, QStringLiteral("a20")) {
    ToolButton37 = toolButton("ToolButton37", QStringLiteral("  查询  "));
    ToolButton58 = toolButton("ToolButton58", QStringLiteral("汇总表"));
    ToolButton61 = toolButton("ToolButton61", QStringLiteral("导出"));
    ToolButton65 = toolButton("ToolButton65", QStringLiteral("打印"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton37, ToolButton58, ToolButton61, ToolButton65}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh7 = Named(new DataGrid, "DBGridEh7");
    DBGridEh7->setSourceModel(m_main.dmm->aqyTiChangDetail);
    DBGridEh7->setColumns({
        GridColumn(QStringLiteral("Rdate"), QStringLiteral("日期")),
        GridColumn(QStringLiteral("Employee"), QStringLiteral("姓名")),
        GridColumn(QStringLiteral("Ticheng"), QStringLiteral("提成"))
            .format(QStringLiteral("0.00"))
            .sum(),
        GridColumn(QStringLiteral("Goodsname"), QStringLiteral("物品名称")),
        GridColumn(QStringLiteral("Qty"), QStringLiteral("数量")),
        GridColumn(QStringLiteral("Danwei"), QStringLiteral("单位")),
        GridColumn(QStringLiteral("Price"), QStringLiteral("单价")).format(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("Amt"), QStringLiteral("金额"))
            .format(QStringLiteral("0.00"))
            .sum(),
    });
    DBGridEh7->setReadOnly(true);
    DBGridEh7->setMultiSelect(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh7, 1);

    connect(ToolButton37, &QToolButton::clicked, this, Guarded([this] { ToolButton37Click(); }));
    connect(ToolButton58, &QToolButton::clicked, this, Guarded([this] { ToolButton58Click(); }));
    connect(ToolButton61, &QToolButton::clicked, this, Guarded([this] { ToolButton61Click(); }));
    connect(ToolButton65, &QToolButton::clicked, this, Guarded([this] { ToolButton65Click(); }));
}

void TPageCommission::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Every visit reloads today's lines for everyone, replacing any range chosen earlier.
    fbtnTiChengClick();
}

void TPageCommission::fbtnTiChengClick() {
    reopen(DateRange::Today(), std::nullopt);
}

void TPageCommission::ToolButton37Click() {
    TfrmTcfind find(*m_main.dmm, this);
    find.RunModal();
    // Only the dialog's "OK" result text reloads; any other close leaves the grid as it was.
    if (find.ResultText != QLatin1String("OK")) {
        return;
    }
    reopen({find.StartText, find.EndText}, find.Employee());
}

void TPageCommission::reopen(const DateRange& range, const std::optional<QString>& employee) {
    StoreQuery* lines = m_main.dmm->aqyTiChangDetail;
    // The parameters are set while the query is closed, and a single open() then runs with all
    // three.
    lines->close();
    lines->setParameter(QStringLiteral("st"), range.start);
    lines->setParameter(QStringLiteral("et"), range.end);
    // The optional staff member goes to BindReportName for the empy parameter; a nullopt lists
    // every staff member.
    Tdmm::BindReportName(*lines, QStringLiteral("empy"), employee);
    lines->open();
}

void TPageCommission::ToolButton58Click() {
    TfrmTchangSum sum(*m_main.dmm, this);
    sum.RunModal();
}

void TPageCommission::ToolButton61Click() {
    const QString name = ChooseSaveFileName(this);
    // An empty name exports nothing.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh7->exportToXls(name);
}

void TPageCommission::ToolButton65Click() {
    // The single title string is passed to the grid's print preview.
    DBGridEh7->showPrintPreview({QStringLiteral("员工提成数据表")}, this);
}
