/*
 * Shows the gift history from the shared aqyZengsonglishi query in a read-only grid. The
 * constructor opens the query for the given card before the dialog is shown. "全部会员" reopens the
 * query with EveryCard(), and "退出" closes the dialog. Each Show closes the query, clears its
 * parameters, sets "Cno" and reopens it, so every showing depends only on the card passed.
 */
#include "TfrmZengsongLishi.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Tdmm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmZengsongLishi::TfrmZengsongLishi(Tdmm& dmm, const QString& cardNo, QWidget* parent)
    : TModalForm(parent), m_dmm(dmm) {
    setObjectName(QStringLiteral("frmZengsongLishi"));
    setWindowTitle(QStringLiteral("历史记录"));
    DBGridEh1 = Named(new DataGrid, "DBGridEh1");
    DBGridEh1->setSourceModel(dmm.aqyZengsonglishi);
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("jfDate"), QStringLiteral("日期")),
        GridColumn(QStringLiteral("CardNo"), QStringLiteral("会员号")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("jiFenShu"), QStringLiteral("积分数"))
            .format(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("GoodsName"), QStringLiteral("赠送的物品")),
        GridColumn(QStringLiteral("Qty"), QStringLiteral("数量")),
        GridColumn(QStringLiteral("Price"), QStringLiteral("价格")).format(QStringLiteral("0.00")),
    });
    DBGridEh1->setReadOnly(true);
    Button2 = Named(new QPushButton(QStringLiteral("全部会员")), "Button2");
    Button1 = Named(new QPushButton(QStringLiteral("退出")), "Button1");
    for (QPushButton* b : {Button2, Button1}) {
        b->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { close(); }));
    // The query is open before exec, so the grid has its rows on first paint.
    Show(cardNo);
}

void TfrmZengsongLishi::Show(const QString& cardNo) {
    StoreQuery& q = *m_dmm.aqyZengsonglishi;
    q.close();
    // Parameters are cleared first so nothing from an earlier open carries over beside the new
    // "Cno".
    q.clearParameters();
    q.setParameter(QStringLiteral("Cno"), cardNo);
    q.open();
}

void TfrmZengsongLishi::Button2Click() {
    // This reruns the same query with "-1" as the card.
    Show(EveryCard());
}
