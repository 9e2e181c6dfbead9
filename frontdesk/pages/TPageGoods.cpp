/*
 * Shows the goods category tree beside a read-only grid over the data module's aqyGoods query, and
 * handles category and goods edits. SetUp opens every goods row, fills the tree and shows the
 * count. A click on a tree node reopens aqyGoods with that category's listing, and the count label
 * follows. The tree menu actions check the selected node's level and children, then EditCategory
 * writes through GoodsCategories and patches the tree in place; it reloads the whole tree only
 * when a rename finds the row gone. Goods edits run TfrmGoodsEdit modally, then reopen aqyGoods
 * and reselect the saved row by its id.
 */
#include "TPageGoods.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "GoodsCategories.h"
#include "Messages.h"
#include "Named.h"
#include "TFrm_ProKindNew.h"
#include "Tdmm.h"
#include "TfrmGoodsEdit.h"
#include "TfrmGoodsFindname.h"
#include "TfrmMain.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shared builder for the toolbar: a named tool button that carries only a caption.
QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    return b;
}

} // namespace

// Builds the tree with its pop-up menu on the left, and the toolbar, grid and count panel on the
// right, then wires the handlers; most run through Guarded.
TPageGoods::TPageGoods(TfrmMain& main) : TPage(main, QStringLiteral("a17")) {
    ClientListModel = new QStandardItemModel(this);
    ClientList = Named(new QTreeView, "ClientList");
    ClientList->setModel(ClientListModel);
    ClientList->setHeaderHidden(true);
    // Categories change only through the N24 dialog, never by in-place editing of a tree item.
    ClientList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ClientList->setContextMenuPolicy(Qt::CustomContextMenu);

    ppmTree = Named(new QMenu(this), "ppmTree");
    // A disabled title entry: the working actions N23 to N25 follow the separator.
    ppmTree->addAction(QStringLiteral("类别管理"))->setEnabled(false);
    ppmTree->addSeparator();
    N23 = Named(ppmTree->addAction(QStringLiteral("新建")), "N23");
    N24 = Named(ppmTree->addAction(QStringLiteral("修改")), "N24");
    N25 = Named(ppmTree->addAction(QStringLiteral("删除")), "N25");

    ToolButton38 = toolButton("ToolButton38", QStringLiteral("新增"));
    ToolButton40 = toolButton("ToolButton40", QStringLiteral("修改"));
    ToolButton42 = toolButton("ToolButton42", QStringLiteral("删除"));
    ToolButton44 = toolButton("ToolButton44", QStringLiteral("查找"));
    ToolButton46 = toolButton("ToolButton46", QStringLiteral("   打印  "));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton38, ToolButton40, ToolButton42, ToolButton44, ToolButton46}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    dgGoods = Named(new DataGrid, "dgGoods");
    // The grid reads aqyGoods itself, so every reopen of that query (SetUp, tree clicks, after an
    // edit or delete) changes what it shows.
    dgGoods->setSourceModel(m_main.dmm->aqyGoods);
    dgGoods->setColumns({
        GridColumn(QStringLiteral("barcode"), QStringLiteral("编码"))
            .kind(ColumnKind::Text)
            .sortable(),
        GridColumn(QStringLiteral("goodsname"), QStringLiteral("产品名称")).sortable(),
        GridColumn(QStringLiteral("Guige"), QStringLiteral("规格")).sortable(),
        GridColumn(QStringLiteral("unit"), QStringLiteral("单位")).sortable(),
        GridColumn(QStringLiteral("ProKindId"), QStringLiteral("商品类别"))
            .kind(ColumnKind::Text)
            .hidden()
            .sortable(),
        GridColumn(QStringLiteral("Mprice"), QStringLiteral("会员价"))
            .format(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("price"), QStringLiteral("普通价格"))
            .format(QStringLiteral("0.00"))
            .sortable(),
    });
    dgGoods->setReadOnly(true);
    // Multi-select serves ToolButton42, which deletes every selected row; an edit uses only the
    // current row.
    dgGoods->setMultiSelect(true);

    Panel29 = Named(new QFrame, "Panel29");
    Panel29->setFrameShape(QFrame::StyledPanel);
    lblGoodsTotal = Named(new QLabel, "lblGoodsTotal");
    auto* panelLayout = new QHBoxLayout(Panel29);
    panelLayout->addWidget(lblGoodsTotal);
    panelLayout->addStretch();
    // A QFrame has no double-click signal, so eventFilter catches double clicks here to start the
    // initials rebuild.
    Panel29->installEventFilter(this);

    auto* goodsSide = new QWidget;
    auto* goodsLayout = new QVBoxLayout(goodsSide);
    goodsLayout->setContentsMargins(0, 0, 0, 0);
    goodsLayout->addLayout(toolbar);
    goodsLayout->addWidget(dgGoods, 1);
    goodsLayout->addWidget(Panel29);
    auto* splitter = new QSplitter;
    splitter->addWidget(ClientList);
    splitter->addWidget(goodsSide);
    // Stretch on index 1 gives the goods side any extra width, while the tree keeps its size.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // Not guarded: ClientListClick catches StoreError itself, so a failed open still refreshes the
    // count.
    connect(ClientList, &QTreeView::clicked, this, [this] { ClientListClick(); });
    connect(ClientList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmTree->popup(ClientList->viewport()->mapToGlobal(at)); });
    connect(N23, &QAction::triggered, this, Guarded([this] { N23Click(); }));
    connect(N24, &QAction::triggered, this, Guarded([this] { N24Click(); }));
    connect(N25, &QAction::triggered, this, Guarded([this] { N25Click(); }));
    connect(ToolButton38, &QToolButton::clicked, this, Guarded([this] { ToolButton38Click(); }));
    connect(ToolButton40, &QToolButton::clicked, this, Guarded([this] { ToolButton40Click(); }));
    connect(ToolButton42, &QToolButton::clicked, this, Guarded([this] { ToolButton42Click(); }));
    connect(ToolButton44, &QToolButton::clicked, this, Guarded([this] { ToolButton44Click(); }));
    connect(ToolButton46, &QToolButton::clicked, this, Guarded([this] { ToolButton46Click(); }));
    // Double-clicking a goods row runs the same edit as the 修改 button.
    connect(dgGoods, &DataGrid::rowDoubleClicked, this,
            [this](int) { RunGuarded([this] { ToolButton40Click(); }); });
}

// Handles only double clicks on Panel29 and returns true so they go no further; every other event
// goes to the base filter.
bool TPageGoods::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel29 && event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded([this] { Panel29DblClick(); });
        return true;
    }
    return TPage::eventFilter(watched, event);
}

// The order matters: the goods open first so that showGoodsTotal counts the full list. Expanding
// row 0 shows the root's first-level categories.
void TPageGoods::SetUp(const QString& button) {
    Q_UNUSED(button);
    openGoods(Goods::All());
    m_main.dmm->FillProKindTree(ClientListModel);
    if (ClientListModel->rowCount() > 0) {
        ClientList->expand(ClientListModel->index(0, 0));
    }
    showGoodsTotal();
}

void TPageGoods::openGoods(const Goods::Listing& listing) {
    // The listing carries both the statement and its bound parameters; the query keeps them, so a
    // later open() with no arguments repeats the same listing.
    m_main.dmm->aqyGoods->open(listing.sql, listing.params);
}

void TPageGoods::showGoodsTotal() {
    const StoreQuery* goods = m_main.dmm->aqyGoods;
    // A closed query counts as 0 goods rather than asking it for a count.
    lblGoodsTotal->setText(QStringLiteral("商品数：") +
                           QString::number(goods->isOpen() ? goods->recordCount() : 0));
}

QStandardItem* TPageGoods::SelectedNode() const {
    const QModelIndex current = ClientList->currentIndex();
    return current.isValid() ? ClientListModel->itemFromIndex(current) : nullptr;
}

// Counts the parent steps up to a top-level item, which has no parent item: the root gives 0, its
// child 1 and a grandchild 2.
int TPageGoods::LevelOf(const QStandardItem* node) {
    int level = 0;
    for (const QStandardItem* p = node->parent(); p; p = p->parent()) {
        ++level;
    }
    return level;
}

// Opens only the goods whose category is the clicked node's self id, read from ProKindSelfIdRole.
void TPageGoods::ClientListClick() {
    const QStandardItem* node = SelectedNode();
    if (!node) {
        return;
    }
    try {
        openGoods(Goods::OfCategory(node->data(ProKindSelfIdRole).toString()));
    } catch (const StoreError&) {
        // The list stays as the failed statement left it; the count follows it.
    }
    showGoodsTotal();
}

void TPageGoods::N23Click() {
    const QStandardItem* node = SelectedNode();
    if (!node) {
        return;
    }
    // A node deeper than GoodsCategories::DeepestParentLevel may take no child; if that level were
    // 2, a level-2 node could still take one but a level-3 node could not.
    if (LevelOf(node) > GoodsCategories::DeepestParentLevel) {
        ShowMessage(QStringLiteral("对不起，层数太深!,已经不能再加了，请加到上一层"));
        return;
    }
    EditCategory(CategoryEdit::Add);
}

void TPageGoods::N24Click() {
    const QStandardItem* node = SelectedNode();
    if (!node) {
        return;
    }
    // Level 0 is the root, and it keeps its name.
    if (LevelOf(node) == 0) {
        ShowMessage(QStringLiteral("根类不能重命名"));
        return;
    }
    EditCategory(CategoryEdit::Rename);
}

void TPageGoods::N25Click() {
    const QStandardItem* node = SelectedNode();
    if (!node) {
        return;
    }
    if (LevelOf(node) == 0) {
        ShowMessage(QStringLiteral("根类不能删除"));
        return;
    }
    // The check is made on the tree: a node with child items must have them deleted first.
    if (node->hasChildren()) {
        ShowMessage(QStringLiteral("先删除子类"));
        return;
    }
    EditCategory(CategoryEdit::Delete);
}

// Re-reads the selected node rather than trusting the caller. Delete needs a node below the root,
// because it removes the row through node->parent(), which is null for a top-level item.
void TPageGoods::EditCategory(CategoryEdit kind) {
    QStandardItem* node = SelectedNode();
    if (!node) {
        return;
    }
    const QString selfid = node->data(ProKindSelfIdRole).toString();
    Tdmm& dmm = *m_main.dmm;
    if (kind == CategoryEdit::Delete) {
        if (!AskYesNo(QStringLiteral("确定要删除吗？"), QStringLiteral("确定"),
                      MessageIcon::Question)) {
            return;
        }
        const bool deleted = GoodsCategories::DeleteCategory(dmm.cnn, selfid);
        // The tree row goes even when the store reports no deletion; only the log entry depends on
        // the result.
        node->parent()->removeRow(node->row());
        if (deleted) {
            m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("删除了一个类别."),
                               dmm.ServerNow());
        }
        return;
    }

    // Shared by Add and Rename; only Rename prefills the current name, read from
    // ProKindNameInfoRole.
    TFrm_ProKindNew dialog(this);
    if (kind == CategoryEdit::Rename) {
        dialog.CategoryName = node->data(ProKindNameInfoRole).toString();
    }
    dialog.RunModal();
    // A cancelled dialog or an empty name leaves both the store and the tree unchanged.
    if (dialog.ResultText != QLatin1String("OK") || dialog.CategoryName.isEmpty()) {
        return;
    }
    const QString name = dialog.CategoryName;
    if (kind == CategoryEdit::Add) {
        const GoodsCategories::Added added = GoodsCategories::AddCategory(dmm.cnn, selfid, name);
        // usedUp means the store had no free category number under this parent, so no row was
        // added.
        if (added.usedUp) {
            ShowMessage(QStringLiteral("类别编号已用完，不能再加了!"));
            return;
        }
        // The new item carries the same three data roles that the handlers read back, so it can be
        // clicked, renamed or deleted at once without a reload.
        auto* child = new QStandardItem(added.node.caption());
        child->setEditable(false);
        child->setData(added.node.selfid, ProKindSelfIdRole);
        child->setData(added.node.parentid, ProKindParentIdRole);
        child->setData(added.node.Nameinfo, ProKindNameInfoRole);
        node->appendRow(child);
        ClientList->expand(node->index());
        m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("新增了一个类别."), dmm.ServerNow());
        return;
    }
    if (!GoodsCategories::RenameCategory(dmm.cnn, selfid, name)) {
        // Another workstation deleted it: show the tree as it is now.
        dmm.FillProKindTree(ClientListModel);
        ShowMessage(QStringLiteral("该类别已不存在."));
        return;
    }
    // Rebuilds the caption as "(selfid)name"; for example, self id 0102 and name Tea give
    // "(0102)Tea".
    node->setText(QLatin1Char('(') + selfid + QLatin1Char(')') + name);
    node->setData(name, ProKindNameInfoRole);
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("更改了一个类别."), dmm.ServerNow());
}

// Reads the current grid row into a record for the edit dialog. A money cell that cannot be parsed
// becomes a default Money, and a UserMprice of any nonzero value counts as true.
Goods::Record TPageGoods::currentGoods() const {
    Goods::Record record;
    const int row = dgGoods->currentRow();
    if (row < 0) {
        return record; // with no goods listed, an edit starts a new one
    }
    auto text = [&](const char* field) {
        return dgGoods->value(row, QLatin1String(field)).toString();
    };
    auto money = [&](const char* field) {
        return Money::fromVariant(dgGoods->value(row, QLatin1String(field))).value_or(Money());
    };
    record.id = dgGoods->value(row, u"id").toInt();
    record.barcode = text("barcode");
    record.goodsname = text("goodsname");
    record.Guige = text("Guige");
    record.unit = text("unit");
    record.price = money("price");
    record.Mprice = money("Mprice");
    record.UserMprice = dgGoods->value(row, u"UserMprice").toInt() != 0;
    record.ProKindId = text("ProKindId");
    return record;
}

void TPageGoods::editGoods(const Goods::Record& record, const QString& caption) {
    bool saved = false;
    int savedId = -1;
    {
        TfrmGoodsEdit dialog(m_main, record);
        dialog.setWindowTitle(caption);
        dialog.RunModal();
        saved = dialog.ResultText == QLatin1String("OK");
        // A record with no id gives -1, and the scan below then finds no row.
        savedId = dialog.Record.id.value_or(-1);
    }
    if (!saved) {
        return;
    }
    // The list shows the saved goods as stored, with its current statement.
    m_main.dmm->aqyGoods->open();
    // Reselects the saved goods by id. If the current listing no longer holds it, the current row
    // stays where the reopen left it.
    for (int row = 0; row < dgGoods->rowCount(); ++row) {
        if (dgGoods->value(row, u"id").toInt() == savedId) {
            dgGoods->setCurrentRow(row);
            break;
        }
    }
}

void TPageGoods::ToolButton38Click() {
    // An empty record makes the dialog start a new goods entry.
    editGoods(Goods::Record(), QStringLiteral("新增"));
    // The click is recorded whatever the dialog's outcome.
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("点击了，添加一个消费项目."),
                       m_main.dmm->ServerNow());
}

void TPageGoods::ToolButton40Click() {
    editGoods(currentGoods(), QStringLiteral("修改"));
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("点击了，修改一个消费项目."),
                       m_main.dmm->ServerNow());
}

void TPageGoods::ToolButton42Click() {
    const QList<int> rows = dgGoods->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    if (!AskYesNo(QStringLiteral("真的要删除选中行吗？"), QStringLiteral("删除"),
                  MessageIcon::Question)) {
        return;
    }
    // The ids are all read before any delete, while the grid still shows the rows as selected.
    QList<int> ids;
    for (int row : rows) {
        ids.append(dgGoods->value(row, u"id").toInt());
    }
    // One log row per goods, each after its own deletion (none for goods already gone).
    for (int id : ids) {
        if (Goods::Delete(m_main.dmm->cnn, id)) {
            m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("删除了一个消费项目."),
                               m_main.dmm->ServerNow());
        }
    }
    // With rows 3, 4 and 5 selected, n is 6 and k is 3. After the reopen, row min(3, rowCount) - 1
    // = 2 becomes current, which is the row just above the block. Selected rows 0 and 1 give n - k
    // = 0, so the current row is not moved.
    const int n = rows.last() + 1; // the row handled last, counted from 1
    const int k = static_cast<int>(rows.size());
    m_main.dmm->aqyGoods->open();
    if (n - k > 1) {
        dgGoods->setCurrentRow(qMin(n - k, dgGoods->rowCount()) - 1);
    }
}

void TPageGoods::ToolButton44Click() {
    TfrmGoodsFindname find(this);
    // The find dialog gets the page's own goods query, not a separate one.
    find.GoodsDataSet = m_main.dmm->aqyGoods;
    find.RunModal();
}

void TPageGoods::ToolButton46Click() {
    dgGoods->showPrintPreview({QStringLiteral("项目清单")}, this);
}

void TPageGoods::Panel29DblClick() {
    RebuildGoodsPinyin();
}

// The success message appears only after the rebuild returns; if the rebuild throws, the guard in
// eventFilter handles the error and no message shows.
void TPageGoods::RebuildGoodsPinyin() {
    Goods::RebuildGoodsPinyin(m_main.dmm->cnn);
    ShowMessage(QStringLiteral("\"商品名称\"首字母重新整理完成!"));
}
