#pragma once

#include "Goods.h"
#include "TPage.h"

class DataGrid;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;

// Page "a17": the category tree beside the goods list, with the goods' and the categories' edits
// and the rebuild of all goods initials.
class TPageGoods : public TPage {
    Q_OBJECT

public:
    explicit TPageGoods(TfrmMain& main);

    void SetUp(const QString& button) override;

    enum class CategoryEdit { Add, Rename, Delete };

    QTreeView* ClientList = nullptr;
    QStandardItemModel* ClientListModel = nullptr;
    QMenu* ppmTree = nullptr;
    QAction* N23 = nullptr;              // 新建
    QAction* N24 = nullptr;              // 修改
    QAction* N25 = nullptr;              // 删除
    QToolButton* ToolButton38 = nullptr; // 新增
    QToolButton* ToolButton40 = nullptr; // 修改
    QToolButton* ToolButton42 = nullptr; // 删除
    QToolButton* ToolButton44 = nullptr; // 查找
    QToolButton* ToolButton46 = nullptr; // 打印
    DataGrid* dgGoods = nullptr;
    QFrame* Panel29 = nullptr;
    QLabel* lblGoodsTotal = nullptr;

    void ClientListClick();
    void N23Click();
    void N24Click();
    void N25Click();
    void ToolButton38Click();
    void ToolButton40Click();
    void ToolButton42Click();
    void ToolButton44Click();
    void ToolButton46Click();
    void Panel29DblClick();

    void EditCategory(CategoryEdit kind);
    void RebuildGoodsPinyin();

    // The selected node of the tree (nullptr when none) and its level (the root is 0).
    QStandardItem* SelectedNode() const;
    static int LevelOf(const QStandardItem* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showGoodsTotal();
    void openGoods(const Goods::Listing& listing);
    void editGoods(const Goods::Record& record, const QString& caption);
    Goods::Record currentGoods() const;
};
