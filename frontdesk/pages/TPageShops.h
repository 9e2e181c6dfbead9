#pragma once

#include "TPage.h"

class DataGrid;
class QToolButton;

// Page "a12": the shops, with add, edit, delete, export and print preview.
class TPageShops : public TPage {
    Q_OBJECT

public:
    explicit TPageShops(TfrmMain& main);

    void SetUp(const QString& button) override;

    QToolButton* ToolButton13 = nullptr; // 新增
    QToolButton* ToolButton15 = nullptr; // 修改
    QToolButton* ToolButton17 = nullptr; // 删除
    QToolButton* ToolButton19 = nullptr; // 导出
    QToolButton* ToolButton21 = nullptr; // 打印
    DataGrid* DBGridEh4 = nullptr;

    void ToolButton13Click();
    void ToolButton15Click();
    void ToolButton17Click();
    void ToolButton19Click();
    void ToolButton21Click();

private:
    void reopen(int shopNo);
};
