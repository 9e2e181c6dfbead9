#pragma once

#include "ModalForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The cost of a group message before it goes: the numbers, the counted length of the message and
// the units that the send will cost, with a warning when one message takes two units or more.
// The opener fills RecipientCount and MessageLength; ResultText is "OK" when the operator chose to
// send, empty otherwise.
class TfrmduanxinWarning : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmduanxinWarning(QWidget* parent = nullptr);

    int RecipientCount = 0;
    int MessageLength = 0;

    QLineEdit* Edit1 = nullptr; // 本次总共发送的手机号码数量
    QLineEdit* Edit2 = nullptr; // 每条短信的字数
    QLineEdit* Edit3 = nullptr; // 要扣除的短信条数
    QLabel* lblWarning = nullptr;
    QPushButton* Button1 = nullptr; // 确定发送
    QPushButton* Button2 = nullptr; // 取消发送

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;
};
