/*
 * Shows the goods lines of one paid ticket. The constructor reopens the data module's
 * aqySaleDetail query with the given GUID, then binds a read-only grid to it. Because the query
 * belongs to dmm rather than to the form, each new detail window reloads it for its own GUID.
 */
#include "TfrmShowSaleDetail.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Tdmm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmShowSaleDetail::TfrmShowSaleDetail(Tdmm& dmm, const QString& guid, QWidget* parent)
    : TModalForm(parent) {
    setObjectName(QStringLiteral("frmShowSaleDetail"));
    setWindowTitle(QStringLiteral("消费物品明细"));
    dmm.aqySaleDetail->close();
    // Parameters are cleared before Guid is set, so none left from an earlier open stay bound.
    dmm.aqySaleDetail->clearParameters();
    dmm.aqySaleDetail->setParameter(QStringLiteral("Guid"), guid);
    dmm.aqySaleDetail->open();

    DBGridEh1 = Named(new DataGrid, "DBGridEh1");
    DBGridEh1->setSourceModel(dmm.aqySaleDetail);
    // Price and amount show two decimals; only the amount column gets a sum footer.
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("Goodsname"), QStringLiteral("物品名称")),
        GridColumn(QStringLiteral("Qty"), QStringLiteral("数量")),
        GridColumn(QStringLiteral("Danwei"), QStringLiteral("单位")),
        GridColumn(QStringLiteral("Price"), QStringLiteral("价格")).format(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("Amt"), QStringLiteral("金额"))
            .format(QStringLiteral("0.00"))
            .sum(QStringLiteral("0.00")),
    });
    DBGridEh1->setReadOnly(true);
    btnExit = Named(new QPushButton(QStringLiteral("退出")), "btnExit");
    btnExit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
    connect(btnExit, &QPushButton::clicked, this, Guarded([this] { close(); }));
}
