#pragma once

#include "Birthdays.h"
#include "TFrm_Base.h"

class DataGrid;
class QCheckBox;
class QPushButton;
class QTabWidget;
class QTimer;
class TfrmMain;

// "会员生日提醒": the members whose birthday is today or within the next week, two weeks or
// month, by the workstation's clock, and the greeting to today's members.
class TFrmMemberBirthday : public TFrm_Base {
    Q_OBJECT

public:
    explicit TFrmMemberBirthday(TfrmMain& main);

    // Opened by the start-up reminder: the window closes at once when nobody has a birthday today.
    bool AutoMode = false;

    QTabWidget* PageControl1 = nullptr;
    // One grid per tab: today, the next week, two weeks, a month.
    DataGrid* DBGridEh1 = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    DataGrid* DBGridEh3 = nullptr;
    DataGrid* DBGridEh4 = nullptr;
    QPushButton* Button1 = nullptr; // 查看详细信息
    QPushButton* Button3 = nullptr; // 发送祝福短信
    QPushButton* Button2 = nullptr; // 退出
    QCheckBox* CheckBox1 = nullptr; // 启动时要提示
    QTimer* Timer1 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();
    void Timer1Timer();

    // The lists as read when the window was shown.
    const Birthdays::Lists& Lists() const { return m_lists; }

protected:
    void FormShow() override;

private:
    DataGrid* activeGrid() const;

    TfrmMain& m_main;
    Birthdays::Lists m_lists;
};
