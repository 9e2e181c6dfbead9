#pragma once

#include "ModalForm.h"
#include "ServiceSoap.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TfrmMain;

// The SMS settings of the workstation: the device, the web-service account verified by a balance
// query, a test message, and the texts and switches of the automatic messages (section SMS of
// Option.ini). Its effect is the settings file; it hands nothing back to the opener.
class TfrmSmsSetting : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmSmsSetting(TfrmMain& main);

    // How long one call of the provider may take.
    int CallTimeoutMs = SmsServiceSetting::DefaultTimeoutMs;

    QComboBox* cboSMStype = nullptr; // 短信设备
    QLineEdit* edtName = nullptr;    // 帐号
    QLineEdit* edtPwd = nullptr;     // 密码
    QLineEdit* edtYu = nullptr;      // 余额
    QPushButton* Button1 = nullptr;  // 获取余额
    QLineEdit* edtTest = nullptr;    // 测试内容
    QLineEdit* edtTel = nullptr;     // 手机号
    QPushButton* Button4 = nullptr;  // 发送测试短信
    QCheckBox* cbSale = nullptr;
    QLineEdit* edtSale = nullptr;
    QCheckBox* cbGua = nullptr;
    QLineEdit* edtGua = nullptr;
    QCheckBox* cbZZ = nullptr;
    QLineEdit* edtZZ = nullptr;
    QCheckBox* cbboday = nullptr;
    QLineEdit* edtboday = nullptr;
    QPushButton* Button2 = nullptr; // 保存(&S)
    QPushButton* Button3 = nullptr; // 取消(&C)

    void cboSMStypeChange();
    void Button1Click();
    void Button4Click();
    void Button2Click();
    void Button3Click();

protected:
    void FormShow() override;

private:
    SmsServiceSetting serviceSetting() const;

    TfrmMain& m_main;
};
