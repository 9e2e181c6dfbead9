/*
 * Picks a goods by barcode from the data module's shared aqyGoods query, which the grid displays.
 * A click on the category tree, a typed name or typed initials each reopen that query with a
 * filter built by Sale. btnPickClick copies the current row's barcode into BarcodeText and closes;
 * btnExit clears it and closes. Because the query is shared, the last filter stays applied after
 * the dialog closes.
 */
#include "TfrmGoodsFind.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Sale.h"
#include "Tdmm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

TfrmGoodsFind::TfrmGoodsFind(Tdmm& dmm, QWidget* parent) : TModalForm(parent), m_dmm(dmm) {
    setObjectName(QStringLiteral("frmGoodsFind"));
    setWindowTitle(QStringLiteral("查找商品"));
    m_tree = new QStandardItemModel(this);
    ClientList = Named(new QTreeView, "ClientList");
    ClientList->setModel(m_tree);
    ClientList->setHeaderHidden(true);
    dgGoods = Named(new DataGrid, "dgGoods");
    // The grid reads straight from the shared query, so each reopen below refreshes it without
    // touching the grid itself.
    dgGoods->setSourceModel(dmm.aqyGoods);
    dgGoods->setColumns({
        GridColumn(QStringLiteral("barcode"), QStringLiteral("编码")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("goodsname"), QStringLiteral("产品名称")),
        GridColumn(QStringLiteral("unit"), QStringLiteral("单位")),
        GridColumn(QStringLiteral("price"), QStringLiteral("普通价格"))
            .format(QStringLiteral("0.00")),
    });
    dgGoods->setReadOnly(true);
    edtName = Named(new QLineEdit, "edtName");
    edtSzm = Named(new QLineEdit, "edtSzm");
    btnPick = Named(new QPushButton(QStringLiteral("确定选择")), "btnPick");
    // Neither button is auto-default, so pressing Enter in a search box triggers neither pick nor
    // exit.
    btnPick->setAutoDefault(false);
    btnExit = Named(new QPushButton(QStringLiteral("退出")), "btnExit");
    btnExit->setAutoDefault(false);

    auto* lists = new QHBoxLayout;
    lists->addWidget(ClientList, 1);
    lists->addWidget(dgGoods, 3);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("名称")));
    search->addWidget(edtName);
    search->addWidget(new QLabel(QStringLiteral("首字母")));
    search->addWidget(edtSzm);
    search->addStretch();
    search->addWidget(btnPick);
    search->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(search);

    connect(ClientList, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { RunGuarded([&] { ClientListClick(index); }); });
    connect(edtName, &QLineEdit::textChanged, this, Guarded([this] { edtNameChange(); }));
    connect(edtSzm, &QLineEdit::textChanged, this, Guarded([this] { edtSzmChange(); }));
    // Double-clicking a row picks it, the same as the pick button.
    connect(dgGoods, &DataGrid::rowDoubleClicked, this, Guarded([this] { btnPickClick(); }));
    connect(btnPick, &QPushButton::clicked, this, Guarded([this] { btnPickClick(); }));
    connect(btnExit, &QPushButton::clicked, this, Guarded([this] { btnExitClick(); }));
}

// The goods query keeps its last condition: all goods after the sale page's set-up, or the last
// filter chosen here during the same visit of the page.
void TfrmGoodsFind::FormShow() {
    // The category tree is rebuilt on every show, and only its first top-level item is expanded.
    m_dmm.FillProKindTree(m_tree);
    if (m_tree->rowCount() > 0) {
        ClientList->expand(m_tree->index(0, 0));
    }
    m_dmm.aqyGoods->open();
}

namespace {
void Show(Tdmm& dmm, const Sale::GoodsFilter& filter) {
    dmm.aqyGoods->open(filter.sql, filter.params);
}
} // namespace

void TfrmGoodsFind::ClientListClick(const QModelIndex& index) {
    // The category is chosen by the selfid stored under ProKindSelfIdRole; typing in either search
    // box later replaces this filter.
    Show(m_dmm, Sale::GoodsOfKind(index.data(ProKindSelfIdRole).toString()));
}

void TfrmGoodsFind::edtNameChange() {
    // Runs on every keystroke, so each character reopens the query; an emptied box passes an empty
    // name on to Sale.
    Show(m_dmm, Sale::GoodsNamed(edtName->text()));
}

void TfrmGoodsFind::edtSzmChange() {
    Show(m_dmm, Sale::GoodsWithInitials(edtSzm->text()));
}

void TfrmGoodsFind::btnPickClick() {
    const int row = dgGoods->currentRow();
    // An empty grid or no current row shows Sale's message and keeps the dialog open.
    if (dgGoods->rowCount() == 0 || row < 0) {
        ShowMessage(Sale::NothingPickedText());
        return;
    }
    BarcodeText = dgGoods->value(row, u"barcode").toString();
    // close() is used rather than done(), so the opener tells a pick by BarcodeText and not by the
    // dialog result.
    close();
}

void TfrmGoodsFind::btnExitClick() {
    BarcodeText.clear();
    close();
}
