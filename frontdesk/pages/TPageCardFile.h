#pragma once

#include "CardFileFind.h"
#include "TPage.h"

class DataGrid;
class QToolButton;

// Page "a8": the card file, every member with his balance and points, with find, edit, export,
// print preview and delete.
class TPageCardFile : public TPage {
    Q_OBJECT

public:
    explicit TPageCardFile(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh1 = nullptr;
    QToolButton* ToolButton1 = nullptr;  // 查询 (find)
    QToolButton* ToolButton3 = nullptr;  // 编辑
    QToolButton* ToolButton5 = nullptr;  // 导出
    QToolButton* ToolButton29 = nullptr; // 删除
    QToolButton* ToolButton7 = nullptr;  // 打印
    QToolButton* ToolButton9 = nullptr;  // 生日提醒

    void ToolButton1Click();
    void ToolButton3Click();
    void ToolButton5Click();
    void ToolButton29Click();
    void ToolButton7Click();
    // The birthday window, opened by the operator.
    void ToolButton9Click();

    // The find condition in force (empty: every card).
    const CardFileFind::Condition& Condition() const { return m_condition; }

private:
    // Reads the listed set again: every card in card-number order, or the found ones.
    void reopen();
    QString currentCardNo() const;

    CardFileFind::Condition m_condition;
};
