#pragma once

#include "ModalForm.h"

#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

// Asks for the manager password of an operator before a large top-up. The opener sets
// CheckUserNo, runs the window and reads ResultText: "OK" when the password matched, else empty.
class TfrmInputManagePw : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmInputManagePw(QSqlDatabase db, QWidget* parent = nullptr);

    QString CheckUserNo; // the operator number, as text

    QLineEdit* edtManagePw = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 确定(&O)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    QSqlDatabase m_db;
};
