#pragma once

#include "ModalForm.h"

class GsmModem;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Sends one message typed by hand, on the service's modem connection when the service runs,
// else on a connection of its own that it closes again.
class TfrmTest : public TModalForm {
    Q_OBJECT

public:
    // port, baud: the agent's saved settings (Com, Rate); serviceRunning: the modem is connected.
    TfrmTest(GsmModem& modem, QString port, QString baud, bool serviceRunning,
             QWidget* parent = nullptr);
    ~TfrmTest() override;

    QLineEdit* edtTel;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QLabel* Label3;
    QString ConnectResult; // "OK" once this dialog has connected the modem itself

    void Button1Click();
    void Button2Click();

protected:
    void done(int r) override;

private:
    void disconnectOwn();

    GsmModem& m_modem;
    QString m_port;
    QString m_baud;
};
