#pragma once

#include "TPage.h"

class DataGrid;
class QToolButton;

// Page "a22": the points journal of members (subtractions negative), on entry today's of every
// member, narrowed by the find dialog to a range and the members of one name; export and print
// preview.
class TPageMemberPoints : public TPage {
    Q_OBJECT

public:
    explicit TPageMemberPoints(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh10 = nullptr;
    QToolButton* ToolButton67 = nullptr; // 查询
    QToolButton* ToolButton73 = nullptr; // 导出
    QToolButton* ToolButton75 = nullptr; // 打印

    void fbtnMemberJifenClick();
    void ToolButton67Click();
    void ToolButton73Click();
    void ToolButton75Click();
};
