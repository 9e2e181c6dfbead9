#pragma once

#include "TPage.h"

class DataGrid;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTableView;
class QToolButton;
class TelList;

// Page "a29": a group message. The numbers come from the members of one shop or of all shops,
// from a spreadsheet file, or both; three filters trim them; one message goes to every listed
// number, through the provider's web service in one call or as one queue row per number.
class TPageGroupSms : public TPage {
    Q_OBJECT

public:
    explicit TPageGroupSms(TfrmMain& main);

    void SetUp(const QString& button) override;

    DataGrid* DBGridEh13 = nullptr;       // shops
    DataGrid* DBGridEh14 = nullptr;       // candidate members
    QToolButton* SpeedButton35 = nullptr; // >>
    QToolButton* SpeedButton36 = nullptr; // >
    QTableView* lvTelList = nullptr;      // the numbers to send to
    QMenu* ppmQFDel = nullptr;            // the three filters
    QAction* N61 = nullptr;               // 删除<7尾数电话
    QAction* N111 = nullptr;              // 删除<11位数电话
    QAction* N1351371 = nullptr;          // 删除非手机开头的号码(137,135等)
    QToolButton* SpeedButton37 = nullptr; // 清除选中
    QToolButton* SpeedButton38 = nullptr; // 全部清除
    QToolButton* SpeedButton41 = nullptr; // Excel导入
    QLabel* lblqfCount = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton43 = nullptr; // 保存内容
    QToolButton* SpeedButton39 = nullptr; // 开始群发
    QToolButton* SpeedButton42 = nullptr; // 短信选项设置

    // The list of numbers, and what the page asks of it.
    TelList& telList() const { return *m_telList; }
    bool TelListed(const QString& tel) const;
    void RenumberTelList();
    // The "编号" that the next row added gets, less one.
    int GroupSmsNo() const;

    void DBGridEh13CellClick(int row);
    void SpeedButton35Click();
    void SpeedButton36Click();
    void SpeedButton37Click();
    void SpeedButton38Click();
    void SpeedButton41Click();
    void SpeedButton43Click();
    void SpeedButton39Click();
    void SpeedButton42Click();
    void N61Click();
    void N111Click();
    void N1351371Click();

private:
    void showCount(int count);

    TelList* m_telList = nullptr;
};
