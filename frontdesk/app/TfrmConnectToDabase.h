#pragma once

#include "FirstRunSetup.h"
#include "ModalForm.h"

#include <brovo/Brovo_OCX.h>
#include <memory>

class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrmMain;

// The first run of a workstation: choose the store's server, create the store where this
// computer holds it, record section DATABASE. The program ends however the window closes.
class TfrmConnectToDabase : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmConnectToDabase(TfrmMain& main);

    QRadioButton* RadioButton1 = nullptr; // SQL 密码验证
    QRadioButton* RadioButton2 = nullptr; // Windows NT集成
    QLineEdit* ComputerEdit = nullptr;
    QLineEdit* DataEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QPushButton* FlatButton3 = nullptr; // 测试(&T)
    QPushButton* FlatButton1 = nullptr; // 确定(&O)
    QPushButton* FlatButton2 = nullptr; // 取消(&C)
    // The card-terminal control, created hidden with the window and never called.
    std::unique_ptr<brovo::Brovo_OCX> Brovo_OCX1;

    // The computer's own name as it was when the window opened.
    const QString& ComputerName() const { return m_computerName; }

    void FlatButton3Click();
    void FlatButton1Click();
    void FlatButton2Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showSecurityChoice();
    FirstRunSetup::Entries entries() const;

    TfrmMain& m_main;
    QString m_computerName;
};
