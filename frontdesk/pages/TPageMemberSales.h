#pragma once

#include "TPage.h"

class DataGrid;
class QToolButton;

// Page "a21": the sale lines of members, on entry today's of every member, narrowed by the
// find dialog to a range and the members of one name; export and print preview.
class TPageMemberSales : public TPage {
    Q_OBJECT

public:
    explicit TPageMemberSales(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh9 = nullptr;
    QToolButton* ToolButton63 = nullptr; // 查询
    QToolButton* ToolButton69 = nullptr; // 导出
    QToolButton* ToolButton71 = nullptr; // 打印

    void fbtnMemberSaleClick();
    void ToolButton63Click();
    void ToolButton69Click();
    void ToolButton71Click();
};
