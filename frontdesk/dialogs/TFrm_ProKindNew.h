#pragma once

#include "ModalForm.h"

class QLineEdit;
class QPushButton;

// "输入名称": the name of a category being added or renamed. OK copies the edit into
// CategoryName and closes with ResultText "OK"; any other close changes nothing.
class TFrm_ProKindNew : public TModalForm {
    Q_OBJECT

public:
    explicit TFrm_ProKindNew(QWidget* parent = nullptr);

    // Set by the opener for a rename (shown in the edit); the name typed after OK.
    QString CategoryName;

    QLineEdit* edtName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;

    void btnOkClick();

protected:
    void FormShow() override;
};
