/*
 * Shows the money journal rows of one typed card number in a read-only grid with the amount column
 * summed in the footer. The grid is bound to the dmm's shared aqyLiushui query. The query button
 * binds the trimmed card number as the CNo parameter and opens that query, so the grid shows the
 * store's rows. An empty result and a blacklisted card each raise their own error box,
 * independently of each other.
 */
#include "TPageCardFlow.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "MemberRegistration.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPageCardFlow::TPageCardFlow(TfrmMain& main) : TPage(main, QStringLiteral("a11")) {
    edtLiushuizhangNo = Named(new QLineEdit, "edtLiushuizhangNo");
    SpeedButton16 = Named(new QPushButton(QStringLiteral("查询")), "SpeedButton16");
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("卡号：")));
    top->addWidget(edtLiushuizhangNo);
    top->addWidget(SpeedButton16);
    top->addStretch();

    DBGridEh3 = Named(new DataGrid, "DBGridEh3");
    // The grid reads the dmm's own query object, so opening that query with a new parameter is
    // what refreshes the grid.
    DBGridEh3->setSourceModel(m_main.dmm->aqyLiushui);
    DBGridEh3->setColumns({
        GridColumn(QStringLiteral("Rdate"), QStringLiteral("日期"))
            .sortable()
            .footerText(QStringLiteral("总计")),
        GridColumn(QStringLiteral("Rsn"), QStringLiteral("单号")).kind(ColumnKind::Text).sortable(),
        GridColumn(QStringLiteral("type1"), QStringLiteral("类型")).sortable(),
        GridColumn(QStringLiteral("Rvalue"), QStringLiteral("金额"))
            .format(QStringLiteral("0.00"))
            .sortable()
            .sum(),
    });
    DBGridEh3->setReadOnly(true);
    DBGridEh3->setMultiSelect(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh3, 1);

    connect(SpeedButton16, &QPushButton::clicked, this, Guarded([this] { SpeedButton16Click(); }));
}

void TPageCardFlow::SetUp(const QString& button) {
    Q_UNUSED(button);
    edtLiushuizhangNo->setFocus();
}

void TPageCardFlow::SpeedButton16Click() {
    const QString cardNo = edtLiushuizhangNo->text().trimmed();
    // A blank or all-space entry returns early and leaves the grid showing the previous result.
    if (cardNo.isEmpty()) {
        return;
    }
    StoreQuery* journal = m_main.dmm->aqyLiushui;
    journal->setParameter(QStringLiteral("CNo"), cardNo);
    journal->open();
    if (journal->isEmpty()) {
        MessageBox(QStringLiteral("没有找到此卡相关信息!"), QStringLiteral("错误"),
                   MessageIcon::Error);
    }
    // The blacklist check runs even when no journal rows were found, so both error boxes can
    // appear one after the other.
    if (MemberRegistration::IsBlackListed(m_main.dmm->cnn, cardNo)) {
        MessageBox(QStringLiteral("次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!"),
                   QStringLiteral("错误"), MessageIcon::Error);
    }
}
