#pragma once

#include "TPage.h"

class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// Page "a30": one message to one number that the operator types, in the workstation's sending
// mode.
class TPageSingleSms : public TPage {
    Q_OBJECT

public:
    explicit TPageSingleSms(TfrmMain& main);

    void SetUp(const QString& button) override;

    QLineEdit* edtSmsTel = nullptr;       // 手机号码
    QPlainTextEdit* meoSmsText = nullptr; // 发送内容
    QToolButton* SpeedButton40 = nullptr; // 发送短信

    void SpeedButton40Click();
};
