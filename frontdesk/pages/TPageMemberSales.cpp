/*
 * Builds the member sales page: three tool buttons above a read-only grid over aqyMemberSale. The
 * grid shows date, member, item, quantity, unit, unit price and amount, with the amounts totalled.
 * MemberReports::OpenSales fills the query. On entry it covers today with no member filter; after
 * the find dialog it covers the dialog's range and member text. Export writes the grid to a
 * spreadsheet file the operator chooses, and print shows a titled preview.
 */
#include "TPageMemberSales.h"

#include "DataGrid.h"
#include "DateRange.h"
#include "ErrorGuard.h"
#include "MemberReports.h"
#include "Named.h"
#include "SaveFileDialog.h"
#include "Tdmm.h"
#include "TfrmMain.h"
#include "TfrmMemberSaleFind.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a named tool button with a caption.
QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    return b;
}

} // namespace

TPageMemberSales::TPageMemberSales(TfrmMain& main) : TPage(main, QStringLiteral("a21")) {
    ToolButton63 = toolButton("ToolButton63", QStringLiteral("  查询  "));
    ToolButton69 = toolButton("ToolButton69", QStringLiteral("导出"));
    ToolButton71 = toolButton("ToolButton71", QStringLiteral("打印"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton63, ToolButton69, ToolButton71}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh9 = Named(new DataGrid, "DBGridEh9");
    DBGridEh9->setSourceModel(m_main.dmm->aqyMemberSale);
    DBGridEh9->setColumns({
        GridColumn(QStringLiteral("Rdate"), QStringLiteral("日期")),
        GridColumn(QStringLiteral("Pname"), QStringLiteral("会员姓名")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("Goodsname"), QStringLiteral("消费物品")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("Qty"), QStringLiteral("数量")),
        GridColumn(QStringLiteral("Danwei"), QStringLiteral("单位")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("Price"), QStringLiteral("单价")).format(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("Amt"), QStringLiteral("金额"))
            .format(QStringLiteral("0.00"))
            .sum(),
    });
    // The sale lines are only viewed here, so no cell can be edited.
    DBGridEh9->setReadOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh9, 1);

    connect(ToolButton63, &QToolButton::clicked, this, Guarded([this] { ToolButton63Click(); }));
    connect(ToolButton69, &QToolButton::clicked, this, Guarded([this] { ToolButton69Click(); }));
    connect(ToolButton71, &QToolButton::clicked, this, Guarded([this] { ToolButton71Click(); }));
}

void TPageMemberSales::SetUp(const QString& button) {
    Q_UNUSED(button);
    fbtnMemberSaleClick();
}

void TPageMemberSales::fbtnMemberSaleClick() {
    // std::nullopt leaves the member filter off, so the sales of all members for today are listed.
    MemberReports::OpenSales(*m_main.dmm, DateRange::Today(), std::nullopt);
}

void TPageMemberSales::ToolButton63Click() {
    TfrmMemberSaleFind find(m_main, this);
    find.RunModal();
    // Unless the dialog ends with "OK", the grid keeps what it shows.
    if (find.ResultText != QLatin1String("OK")) {
        return;
    }
    // The dialog's start and end texts form the range, and its member text narrows the rows.
    MemberReports::OpenSales(*m_main.dmm, {find.StartText, find.EndText}, find.MemberText);
}

void TPageMemberSales::ToolButton69Click() {
    const QString name = ChooseSaveFileName(this);
    // An empty name means the save dialog was cancelled.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh9->exportToXls(name);
}

void TPageMemberSales::ToolButton71Click() {
    // The preview carries the report title "会员销售明细表".
    DBGridEh9->showPrintPreview({QStringLiteral("会员销售明细表")}, this);
}
