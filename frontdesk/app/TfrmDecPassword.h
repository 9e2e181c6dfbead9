#pragma once

#include "ModalForm.h"

class QLineEdit;
class QPushButton;

// The screen lock: stays until the password typed at sign-in is typed again.
class TfrmDecPassword : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmDecPassword(QWidget* parent = nullptr);

    QString ExpectedPassword;

    QLineEdit* edtPw = nullptr;
    QPushButton* btnUnlock = nullptr;

    void btnUnlockClick();

protected:
    bool CanClose() const override { return ResultText == QLatin1String("OK"); }
};
