#pragma once

#include "TPage.h"

#include <optional>

class DataGrid;
class QToolButton;
struct DateRange;

// Page "a20": the sale lines of deductions with the commission credited to each staff member, on
// entry today's of everybody, narrowed by a range and a staff member; the per-staff summary,
// export and print preview.
class TPageCommission : public TPage {
    Q_OBJECT

public:
    explicit TPageCommission(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh7 = nullptr;
    QToolButton* ToolButton37 = nullptr; // 查询
    QToolButton* ToolButton58 = nullptr; // 汇总表
    QToolButton* ToolButton61 = nullptr; // 导出
    QToolButton* ToolButton65 = nullptr; // 打印

    void fbtnTiChengClick();
    void ToolButton37Click();
    void ToolButton58Click();
    void ToolButton61Click();
    void ToolButton65Click();

private:
    // Reopens the lines of the range; nullopt lists every staff member.
    void reopen(const DateRange& range, const std::optional<QString>& employee);
};
