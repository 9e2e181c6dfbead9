#pragma once

#include "ModalForm.h"

class QLineEdit;
class QPushButton;

// The checkout window: the amount due, the amount the customer hands over and the change. The
// opener sets the due amount, runs the window and reads ResultText ("OK" when confirmed, else
// empty) and the change text of edtzl.
class TfrmPayEnd : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmPayEnd(QWidget* parent = nullptr);

    QLineEdit* edtys = nullptr;       // 应收, read-only
    QLineEdit* edtss = nullptr;       // 实收
    QLineEdit* edtzl = nullptr;       // 找零, read-only
    QPushButton* btnOk = nullptr;     // 确定
    QPushButton* btnCancel = nullptr; // 取消

    // The change rule, run on every change of edtss and on Enter in it: false (after the
    // message "输入金额错误！") when either amount is not one; edtzl then keeps its last text.
    bool edtssChange();
    void edtssKeyEnter();
    void btnOkClick();
    void btnCancelClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
