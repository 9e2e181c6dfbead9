#pragma once

#include "ModalForm.h"
#include "OptionIni.h"

class QLineEdit;
class QPushButton;

// Edits server, catalog, login and password of section DATABASE; takes effect at the next start.
class TfrmSetDataBase : public TModalForm {
    Q_OBJECT

public:
    TfrmSetDataBase(const OptionIni& ini, QString cipherKey, QWidget* parent = nullptr);

    QLineEdit* edtServerIp = nullptr;
    QLineEdit* edtDatabaseName = nullptr;
    QLineEdit* edtLogin = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOkClick();

protected:
    void FormShow() override;

private:
    OptionIni m_ini;
    QString m_cipherKey;
};
