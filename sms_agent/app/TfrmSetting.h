#pragma once

#include "ModalForm.h"
#include "OptionIni.h"

class GsmModem;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The modem's port and baud rate: tested first, then saved for the agent; saving also tells the
// front desk that a GSM modem is set up on the server (OptionTable row 2).
class TfrmSetting : public TModalForm {
    Q_OBJECT

public:
    TfrmSetting(OptionIni ini, QString connectionName, GsmModem& modem, QWidget* parent = nullptr);

    QComboBox* cboType;
    QLineEdit* edtCom;
    QLineEdit* edtRate;
    QPushButton* Button3;
    QPushButton* Button1;
    QPushButton* Button2;

    void Button3Click();
    void Button1Click();

protected:
    void FormShow() override;

private:
    OptionIni m_ini;
    QString m_connectionName;
    GsmModem& m_modem;
};
