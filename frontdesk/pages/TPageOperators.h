#pragma once

#include "OperatorRights.h"
#include "TPage.h"

#include <array>

class DataGrid;
class QCheckBox;
class QGroupBox;
class QToolButton;

// Page "a15": the operators and the rights panel beside them.
class TPageOperators : public TPage {
    Q_OBJECT

public:
    explicit TPageOperators(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh5 = nullptr;
    QGroupBox* gbPowerPanel = nullptr;
    std::array<QCheckBox*, OperatorRights::Count> CheckBoxes{}; // CheckBox1 .. CheckBox29
    QToolButton* sbtnSelectAll = nullptr;                       // 全选
    QToolButton* sbtnPowerCancel = nullptr;                     // 全消
    QToolButton* SpeedButton17 = nullptr;                       // 店权限
    QToolButton* ToolButton22 = nullptr;                        // 新增操作员
    QToolButton* ToolButton24 = nullptr;                        // 修改
    QToolButton* ToolButton26 = nullptr;                        // 删除
    QToolButton* ToolButton28 = nullptr;                        // 保存

    // The rights boxes as a rights text, and the reverse.
    QString JoinRights() const;
    void ShowRights(const QString& powerStr);

    // Shows the rights of the operator in a row of the grid.
    void DBGridEh5CellClick(int row);
    void ToolButton28Click();

    // Add, edit and delete an operator; the list is read again afterwards.
    void ToolButton22Click();
    void ToolButton24Click();
    void ToolButton26Click();

    // The operator whose rights the panel shows (-1: none).
    int ShownUserNo() const { return m_shownUserNo; }

private:
    void setPanelEnabled(bool on);
    void setAll(bool checked);
    // Reads the operators again and stands on the row of that operator, or else on that row
    // (the last one when fewer remain); the rights panel shows the row stood on.
    void reloadOperators(int userNo, int row);

    int m_shownUserNo = -1;
};
