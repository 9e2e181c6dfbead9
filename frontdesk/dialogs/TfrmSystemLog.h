#pragma once

#include "ModalForm.h"

class DataGrid;
class QAction;
class QToolButton;
class TfrmMain;

// "日志管理": the operation log in the data module's query aqyLog, with a filter, a text search
// (the grid's pop-up "模糊查询") and an export. aqyLog stays open after the viewer closes.
class TfrmSystemLog : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmSystemLog(TfrmMain& main, QWidget* parent = nullptr);

    QToolButton* ToolButton5 = nullptr; // 筛选
    QToolButton* ToolButton1 = nullptr; // 导出日志
    QToolButton* ToolButton3 = nullptr; // 退出
    DataGrid* DBGridEh1 = nullptr;
    QAction* N1 = nullptr; // 模糊查询

    void FormCreate();
    void ToolButton5Click();
    void ToolButton1Click();
    void ToolButton3Click();
    void N1Click();

private:
    TfrmMain& m_main;
};

// Opens the log viewer modally over its owner (the options dialog, whose "查看日志" calls it) and
// returns when the viewer has closed.
void OpenSystemLog(QWidget* owner);
