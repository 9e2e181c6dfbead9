#pragma once

#include "ModalForm.h"

class QLineEdit;
class QPushButton;

// Asks for the member's consumption password before his card pays. The opener sets
// ExpectedPassword to the card's stored one-way hash, runs the window and reads ResultText
// ("OK" when the typed password matched, "Cancel" when the operator gave up). The window stays
// open until one of the two.
class TfrmSaleMemberPwd : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmSaleMemberPwd(QWidget* parent = nullptr);

    QString ExpectedPassword; // the stored hash; the clear password is never read

    QLineEdit* edtPw = nullptr;       // masked entry
    QPushButton* btnOk = nullptr;     // 确定
    QPushButton* btnCancel = nullptr; // 取消

    void btnOkClick();
    void btnCancelClick();

protected:
    void FormShow() override;
    bool CanClose() const override { return !ResultText.isEmpty(); }
};
