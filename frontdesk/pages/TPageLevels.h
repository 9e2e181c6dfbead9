#pragma once

#include "TPage.h"

class DataGrid;
class QPushButton;

// Page "a26": the member levels, edited in place in a grid over aqySetLevel. A row being added or
// edited is stored when the operator moves to another row or presses "保存", never before; leaving
// the page discards it.
class TPageLevels : public TPage {
    Q_OBJECT

public:
    explicit TPageLevels(TfrmMain& main);

    void SetUp(const QString& button) override; // fbtnJinLevelClick

    DataGrid* DBGridEh5 = nullptr;   // the levels
    QPushButton* Button12 = nullptr; // 新增
    QPushButton* Button8 = nullptr;  // 修改
    QPushButton* Button13 = nullptr; // 删除
    QPushButton* Button14 = nullptr; // 保存

    void Button12Click();
    void Button8Click();
    void Button13Click();
    void Button14Click();

    // The row being added or edited, -1 while the rows are browsed.
    int pendingRow() const { return m_pending; }

private:
    // Stores the row being added or edited; false (with its message) when it is refused, and the
    // row stays in edit.
    bool StorePending();
    void RowMoved(int row);
    // Makes the row of that level current; its row in the query, -1 when it is not there.
    int SelectLevel(int auid);
    void Forget();

    int m_pending = -1;
    bool m_storing = false;
};
