/*
 * Builds the member points page: three tool buttons above a read-only grid over aqyMemberJifen.
 * MemberReports::OpenPoints fills the query. On entry it covers today with no member filter; after
 * the find dialog it covers the dialog's range and member text. Export writes the grid to a
 * spreadsheet file the operator chooses, and print shows a titled preview.
 */
#include "TPageMemberPoints.h"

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

TPageMemberPoints::TPageMemberPoints(TfrmMain& main) : TPage(main, QStringLiteral("a22")) {
    ToolButton67 = toolButton("ToolButton67", QStringLiteral("  查询  "));
    ToolButton73 = toolButton("ToolButton73", QStringLiteral("导出"));
    ToolButton75 = toolButton("ToolButton75", QStringLiteral("打印"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton67, ToolButton73, ToolButton75}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh10 = Named(new DataGrid, "DBGridEh10");
    DBGridEh10->setSourceModel(m_main.dmm->aqyMemberJifen);
    DBGridEh10->setColumns({
        GridColumn(QStringLiteral("jfDate"), QStringLiteral("日期")),
        GridColumn(QStringLiteral("Pname"), QStringLiteral("会员姓名")).kind(ColumnKind::Text),
        // The net points of the rows listed: subtractions are negative.
        GridColumn(QStringLiteral("jiFenShu"), QStringLiteral("积分")).sum(),
        GridColumn(QStringLiteral("Beizhu"), QStringLiteral("备注")).kind(ColumnKind::Text),
    });
    // The journal is only viewed here, so its cells cannot be edited.
    DBGridEh10->setReadOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh10, 1);

    connect(ToolButton67, &QToolButton::clicked, this, Guarded([this] { ToolButton67Click(); }));
    connect(ToolButton73, &QToolButton::clicked, this, Guarded([this] { ToolButton73Click(); }));
    connect(ToolButton75, &QToolButton::clicked, this, Guarded([this] { ToolButton75Click(); }));
}

void TPageMemberPoints::SetUp(const QString& button) {
    Q_UNUSED(button);
    fbtnMemberJifenClick();
}

void TPageMemberPoints::fbtnMemberJifenClick() {
    // std::nullopt leaves the member filter off, so today's rows of all members are listed.
    MemberReports::OpenPoints(*m_main.dmm, DateRange::Today(), std::nullopt);
}

void TPageMemberPoints::ToolButton67Click() {
    TfrmMemberSaleFind find(m_main, this);
    find.RunModal();
    // Unless the dialog ends with "OK", the grid keeps what it shows.
    if (find.ResultText != QLatin1String("OK")) {
        return;
    }
    // The dialog's start and end texts form the range, and its member text narrows the rows.
    MemberReports::OpenPoints(*m_main.dmm, {find.StartText, find.EndText}, find.MemberText);
}

void TPageMemberPoints::ToolButton73Click() {
    const QString name = ChooseSaveFileName(this);
    // An empty name means the save dialog was cancelled.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh10->exportToXls(name);
}

void TPageMemberPoints::ToolButton75Click() {
    // The preview carries the report title "会员积分明细表".
    DBGridEh10->showPrintPreview({QStringLiteral("会员积分明细表")}, this);
}
