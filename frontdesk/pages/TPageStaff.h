#pragma once

#include "Staff.h"
#include "TPage.h"

class DataGrid;
class QToolButton;

// Page "a18": the waiters and technicians, with add, edit and delete.
class TPageStaff : public TPage {
    Q_OBJECT

public:
    explicit TPageStaff(TfrmMain& main);

    void SetUp(const QString& button) override;

    QToolButton* ToolButton49 = nullptr; // 新增
    QToolButton* ToolButton51 = nullptr; // 编辑
    QToolButton* ToolButton53 = nullptr; // 删除
    DataGrid* DBGridEh6 = nullptr;

    void ToolButton49Click();
    void ToolButton51Click();
    void ToolButton53Click();

private:
    // Shows the dialog on the record; afterwards the list stands on the saved row.
    void editStaff(const Staff::Record& record, const QString& caption);
    Staff::Record currentStaff() const;
};
