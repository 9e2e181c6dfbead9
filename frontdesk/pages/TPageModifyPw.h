#pragma once

#include "OperatorAccounts.h"
#include "TPage.h"

class QLineEdit;
class QPushButton;

// Page "a16": the signed-in operator changes his own two passwords. The new one holds from his
// next sign-in; the lock window keeps asking for the one he signed in with.
class TPageModifyPw : public TPage {
    Q_OBJECT

public:
    explicit TPageModifyPw(TfrmMain& main);

    // 修改普通密码
    QLineEdit* edtOldPassword = nullptr;
    QLineEdit* edtNewPassword1 = nullptr;
    QLineEdit* edtNewPassword2 = nullptr;
    QPushButton* SpeedButton18 = nullptr; // 修改密码
    // 修改经理密码
    QLineEdit* edtManageOldPw = nullptr;
    QLineEdit* edtManageNew1 = nullptr;
    QLineEdit* edtManageNew2 = nullptr;
    QPushButton* SpeedButton19 = nullptr; // 修改密码

    void SpeedButton18Click();
    void SpeedButton19Click();

private:
    void changePassword(OperatorAccounts::PasswordKind kind, QLineEdit* oldBox, QLineEdit* newBox,
                        QLineEdit* repeatBox);
};
