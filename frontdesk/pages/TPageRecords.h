#pragma once

#include "MoneyRecords.h"
#include "TPage.h"

class DataGrid;
class QLabel;
class QToolButton;

// Page "a9": the money records of one kind (top-ups or deductions) with their cancellations, on
// entry today's, narrowed by a range of dates (and a shop) or by a list of conditions; export,
// print preview and the totals receipt of the chosen range.
class TPageRecords : public TPage {
    Q_OBJECT

public:
    explicit TPageRecords(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh2 = nullptr;
    QToolButton* ToolButton31 = nullptr; // 日期
    QToolButton* ToolButton11 = nullptr; // 查询
    QToolButton* ToolButton8 = nullptr;  // 导出
    QToolButton* ToolButton10 = nullptr; // 打印1
    QToolButton* ToolButton34 = nullptr; // 打印总计
    QLabel* lblPrintdate = nullptr;

    // The kind listed, as the title of the amount column tells it.
    MoneyRecords::Mode Mode() const;

    void fbtnRechargeQueryClick();
    void fbtnUnRechargeQueryClick();
    void ToolButton31Click();
    void ToolButton11Click();
    void ToolButton8Click();
    void ToolButton10Click();
    void ToolButton34Click();

private:
    void enter(MoneyRecords::Mode mode);
    // Opens the listing; a statement that the store refuses leaves the list empty with a message.
    void reopen(const MoneyRecords::Statement& statement);
    void refuse();
};
