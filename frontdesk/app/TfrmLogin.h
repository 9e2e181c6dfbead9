#pragma once

#include "ModalForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TMulticolComboBox;
class TfrmMain;

// The sign-in window: connects to the store and signs an operator in. It refuses to close until
// an operator has signed in or the program is ending.
class TfrmLogin : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmLogin(TfrmMain& main);

    QLineEdit* edtLogNo = nullptr;
    QLineEdit* edtPassWord = nullptr;
    TMulticolComboBox* MulticolComboBox1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 登录(&O)
    QPushButton* SpeedButton2 = nullptr; // 退出(&Q)
    QLabel* lblHint = nullptr;
    QLabel* Label4 = nullptr; // SET

    void SpeedButton1Click();
    void SpeedButton2Click();
    void Label4Click();
    void ListView1Click();

protected:
    void FormShow() override;
    bool CanClose() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillOperatorList();

    TfrmMain& m_main;
};
