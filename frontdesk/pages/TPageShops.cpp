/*
 * Builds the shop list page: five tool buttons over a read-only grid that shows the shared aqyShop
 * query of the data module. SetUp loads every shop into that query, ordered by ShopNo. Add and
 * edit run TfrmShopEdit modally; when it reports OK, reopen refreshes the query and moves the grid
 * to the saved shop. Delete asks first, logs only a delete that succeeded, then refreshes and
 * keeps the cursor near the old row. Export and print hand the grid itself to a file or a preview,
 * and each click runs through Guarded.
 */
#include "TPageShops.h"

#include "Clock.h"
#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "SaveFileDialog.h"
#include "Shops.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "TfrmMain.h"
#include "TfrmShopEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a tool button with its object name set through Named and its caption; the page keeps the
// pointer, and the button gets its parent when the layouts are installed on the page.
QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    return b;
}

} // namespace

TPageShops::TPageShops(TfrmMain& main) : TPage(main, QStringLiteral("a12")) {
    ToolButton13 = toolButton("ToolButton13", QStringLiteral("  新增  "));
    ToolButton15 = toolButton("ToolButton15", QStringLiteral("修改"));
    ToolButton17 = toolButton("ToolButton17", QStringLiteral("删除"));
    ToolButton19 = toolButton("ToolButton19", QStringLiteral("导出"));
    ToolButton21 = toolButton("ToolButton21", QStringLiteral("打印"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton13, ToolButton15, ToolButton17, ToolButton19, ToolButton21}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh4 = Named(new DataGrid, "DBGridEh4");
    // The grid reads the data module's aqyShop query, so the page refreshes the list by reopening
    // that query, not the grid.
    DBGridEh4->setSourceModel(m_main.dmm->aqyShop);
    DBGridEh4->setColumns({
        GridColumn(QStringLiteral("ShopName"), QStringLiteral("店名")).sortable(),
        GridColumn(QStringLiteral("ShopNo"), QStringLiteral("登记编码")).sortable(),
        GridColumn(QStringLiteral("OwnerName"), QStringLiteral("负责人")).sortable(),
        GridColumn(QStringLiteral("ShopAddr"), QStringLiteral("所在地址")).sortable(),
        GridColumn(QStringLiteral("Remark"), QStringLiteral("备注")).sortable(),
    });
    // Shops are changed only through the dialog; single selection gives edit and delete one
    // current row to act on.
    DBGridEh4->setReadOnly(true);
    DBGridEh4->setMultiSelect(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh4, 1);

    connect(ToolButton13, &QToolButton::clicked, this, Guarded([this] { ToolButton13Click(); }));
    connect(ToolButton15, &QToolButton::clicked, this, Guarded([this] { ToolButton15Click(); }));
    connect(ToolButton17, &QToolButton::clicked, this, Guarded([this] { ToolButton17Click(); }));
    connect(ToolButton19, &QToolButton::clicked, this, Guarded([this] { ToolButton19Click(); }));
    connect(ToolButton21, &QToolButton::clicked, this, Guarded([this] { ToolButton21Click(); }));
}

void TPageShops::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Every shop, whatever statement another page left on the query.
    m_main.dmm->aqyShop->open(QStringLiteral("SELECT * FROM ShopInfo ORDER BY ShopNo"), {});
}

// Reopens aqyShop without a new statement, then scans for the first row whose ShopNo equals
// shopNo. With no match, for example -1, the cursor stays where the reopen left it.
void TPageShops::reopen(int shopNo) {
    m_main.dmm->aqyShop->open();
    for (int row = 0; row < DBGridEh4->rowCount(); ++row) {
        if (DBGridEh4->value(row, u"ShopNo").toInt() == shopNo) {
            DBGridEh4->setCurrentRow(row);
            return;
        }
    }
}

void TPageShops::ToolButton13Click() {
    // A new shop starts from an empty record and no existing shop number.
    TfrmShopEdit dialog(m_main, Shops::Record(), std::nullopt);
    dialog.RunModal();
    if (dialog.ResultText == QLatin1String("OK")) {
        // Reads the number typed in the dialog through Shops::ShopNumber; if it is not a number,
        // -1 is passed and no row is selected.
        reopen(Shops::ShopNumber(dialog.edtShopNo->text()).value_or(-1));
    }
}

void TPageShops::ToolButton15Click() {
    const int row = DBGridEh4->currentRow();
    if (row < 0) {
        return;
    }
    auto text = [&](const char* field) {
        return StoreText(DBGridEh4->value(row, QLatin1String(field)));
    };
    // The record carries ShopNo as text; the same field read as an int goes to the dialog as the
    // shop being edited and is used to find the row again after OK.
    const int shopNo = DBGridEh4->value(row, u"ShopNo").toInt();
    const Shops::Record record{text("ShopNo"), text("ShopName"), text("OwnerName"),
                               text("ShopAddr"), text("Remark")};
    TfrmShopEdit dialog(m_main, record, shopNo);
    dialog.RunModal();
    if (dialog.ResultText == QLatin1String("OK")) {
        reopen(shopNo);
    }
}

void TPageShops::ToolButton17Click() {
    const int row = DBGridEh4->currentRow();
    if (row < 0) {
        return;
    }
    if (!AskYesNo(QStringLiteral("你确定要删除？"), QStringLiteral("删除"),
                  MessageIcon::Question)) {
        return;
    }
    // The log entry is written only when Shops::Delete reports success; the query is reopened
    // either way.
    if (Shops::Delete(m_main.dmm->cnn, DBGridEh4->value(row, u"ShopNo").toInt())) {
        m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("删除了一个分店档案"), Clock::Now());
    }
    m_main.dmm->aqyShop->open();
    // Keeps the same index, or the new last row: deleting row 4 of 5 leaves 4 rows and qMin(4, 3)
    // selects row 3. With no rows left, -1 is passed.
    DBGridEh4->setCurrentRow(qMin(row, DBGridEh4->rowCount() - 1));
}

void TPageShops::ToolButton19Click() {
    const QString name = ChooseSaveFileName(this);
    // An empty name exports nothing.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh4->exportToXls(name);
}

void TPageShops::ToolButton21Click() {
    DBGridEh4->showPrintPreview({}, this);
}
