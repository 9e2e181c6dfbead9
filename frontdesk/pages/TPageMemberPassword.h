#pragma once

#include "TPage.h"

class QLineEdit;
class QPushButton;

// Page "a25": a member's consumption password is set anew once his card and the phone given
// at registration match; every later sale then asks for it.
class TPageMemberPassword : public TPage {
    Q_OBJECT

public:
    explicit TPageMemberPassword(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* edtczNo = nullptr;
    QLineEdit* edtczTel = nullptr;
    QLineEdit* edtczName = nullptr;         // read-only
    QLineEdit* edtczShenfenzheng = nullptr; // read-only
    QLineEdit* edtczNewpwd1 = nullptr;
    QLineEdit* edtczNewpwd2 = nullptr;
    QPushButton* Button7 = nullptr;       // 检查确认
    QPushButton* SpeedButton29 = nullptr; // 密码更改
    QPushButton* SpeedButton30 = nullptr; // 重新输入

    void Button7Click();       // check card and phone
    void SpeedButton29Click(); // set the password
    void SpeedButton30Click(); // start again
};
