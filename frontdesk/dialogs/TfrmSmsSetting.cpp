/*
 * Edits the SMS settings kept in the main window's ini under its CipherKey. FormShow loads
 * SmsSettings::ReadValues into the device list, the account boxes and the four switches and texts,
 * then enables the account fields only for the web service. Verification is held in one piece of
 * widget state: Button1Click disables Button1 after a positive balance query through u_sms, and
 * any edit of the account or change of device enables it again. Button2Click passes that state
 * with the values to SmsSettings::Save, which may refuse. Button4 sends a test message with the
 * typed account, and Button3 cancels.
 */
#include "TfrmSmsSetting.h"

#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "SmsSettings.h"
#include "TfrmMain.h"
#include "u_sms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One group of an automatic message: an example of the program's own text, the switch and the
// text appended to it.
QGroupBox* messageGroup(const QString& title, const QString& example, QCheckBox* check,
                        QLineEdit* edit) {
    // The example text wraps, and the edit takes the row's spare width beside its check box.
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    auto* exampleLabel = new QLabel(example);
    exampleLabel->setWordWrap(true);
    layout->addWidget(exampleLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(check);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    return group;
}

} // namespace

TfrmSmsSetting::TfrmSmsSetting(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmSmsSetting"));
    setWindowTitle(QStringLiteral("短信设置"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(603, 590);

    auto* login = new QGroupBox(QStringLiteral("登录信息设置"));
    cboSMStype = Named(new QComboBox, "cboSMStype");
    // The item order is the device number: indexes are compared with SmsSettings::WebService and
    // Modem and saved as device, so reordering the items changes what is stored.
    cboSMStype->addItems({QStringLiteral("不发短信"), QStringLiteral("通过网络发送短信"),
                          QStringLiteral("通过短信猫硬件")});
    edtName = Named(new QLineEdit, "edtName");
    edtPwd = Named(new QLineEdit, "edtPwd");
    edtPwd->setEchoMode(QLineEdit::Password);
    edtYu = Named(new QLineEdit, "edtYu");
    // Read-only, because it only shows the result of a balance query.
    edtYu->setReadOnly(true);
    Button1 = Named(new QPushButton(QStringLiteral("获取余额")), "Button1");
    edtTest = Named(new QLineEdit(QStringLiteral("请在此输入你要测试的文字")), "edtTest");
    edtTel = Named(new QLineEdit(QStringLiteral("137")), "edtTel");
    Button4 = Named(new QPushButton(QStringLiteral("发送测试短信")), "Button4");
    auto* grid = new QGridLayout(login);
    grid->addWidget(new QLabel(QStringLiteral("短信设备")), 0, 0);
    grid->addWidget(cboSMStype, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(通过短信猫还要在服务器上运行发短信服务程序)")), 0,
                    2, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("帐号")), 1, 0);
    grid->addWidget(edtName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码")), 1, 2);
    grid->addWidget(edtPwd, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("余额")), 2, 0);
    grid->addWidget(edtYu, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("条")), 2, 2);
    grid->addWidget(Button1, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("测试内容")), 3, 0);
    grid->addWidget(edtTest, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("手机号")), 3, 2);
    grid->addWidget(edtTel, 3, 3);
    grid->addWidget(Button4, 3, 4);

    cbSale = Named(new QCheckBox(QStringLiteral("扣费时发短信")), "cbSale");
    edtSale = Named(new QLineEdit, "edtSale");
    cbGua = Named(new QCheckBox(QStringLiteral("该业务发送时发短信")), "cbGua");
    edtGua = Named(new QLineEdit, "edtGua");
    cbZZ = Named(new QCheckBox(QStringLiteral("重置密码时发短信")), "cbZZ");
    edtZZ = Named(new QLineEdit, "edtZZ");
    cbboday = Named(new QCheckBox(QStringLiteral("会员生日发送短信")), "cbboday");
    edtboday = Named(new QLineEdit, "edtboday");
    // The sample greeting shared by three of the four examples; the birthday example has its own
    // text.
    const QString member =
        QStringLiteral("张三你好!你的会员卡号:3054211，于日期2008-08-08 12:00:00");

    Button2 = Named(new QPushButton(QStringLiteral("保存(&S)")), "Button2");
    Button3 = Named(new QPushButton(QStringLiteral("取消(&C)")), "Button3");
    for (QPushButton* b : {Button1, Button4, Button2, Button3}) {
        b->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        new QLabel(QStringLiteral("(获取余额成功才保存帐号和密码\n"
                                  "建议把发送的内容复制到测试那里测一下能否通过.)")));
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(login);
    layout->addWidget(messageGroup(
        QStringLiteral("消费扣费发的短信"),
        member + QStringLiteral(" 发送一笔消费,消费金额:50元,还有余额:100.00元 + 下面的内容"),
        cbSale, edtSale));
    layout->addWidget(messageGroup(QStringLiteral("挂失\\停卡\\恢复使用"),
                                   member + QStringLiteral(" 进行了\"挂失\"操作 + 下面的内容"),
                                   cbGua, edtGua));
    layout->addWidget(messageGroup(
        QStringLiteral("会员重置密码"),
        member + QStringLiteral(" 进行了\"密码重置\"操作 + 加下面的内容"), cbZZ, edtZZ));
    layout->addWidget(messageGroup(
        QStringLiteral("会员生日提醒祝福语句"),
        QStringLiteral("亲爱的张三今天是你生日,祝你生日快乐 + 下面的内容"), cbboday, edtboday));
    auto* note = new QLabel(QStringLiteral(
        "说明: 上面的内容加在程序自带的短信内容后面。一条短信最多70个汉字，程序自带的内容占20到30"
        "个汉字，加的内容太长时会分成两条短信发送，按两条计费。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addLayout(buttons);

    // Switching device reruns cboSMStypeChange, which enables Button1 for the web service and so
    // also drops any earlier verification.
    connect(cboSMStype, &QComboBox::currentIndexChanged, this,
            Guarded([this] { cboSMStypeChange(); }));
    // An edited account is not the one verified: it must be queried again before it is saved.
    for (QLineEdit* account : {edtName, edtPwd}) {
        connect(account, &QLineEdit::textChanged, this, [this] {
            // The button is re-enabled only while the web service is selected; with another device
            // it stays disabled.
            Button1->setEnabled(cboSMStype->currentIndex() == SmsSettings::WebService);
        });
    }
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
}

SmsServiceSetting TfrmSmsSetting::serviceSetting() const {
    SmsServiceSetting setting = SmsServiceSetting::Read(m_main.Ini());
    // The timeout is taken from CallTimeoutMs at each call, so a value set after construction
    // still applies; the rest is read from the file each time.
    setting.timeoutMs = CallTimeoutMs;
    return setting;
}

void TfrmSmsSetting::FormShow() {
    const SmsSettings::Values v = SmsSettings::ReadValues(m_main.Ini(), m_main.CipherKey);
    cboSMStype->setCurrentIndex(v.device);
    edtName->setText(v.userName);
    edtPwd->setText(v.password);
    edtSale->setText(v.sale);
    edtGua->setText(v.gua);
    edtZZ->setText(v.zz);
    edtboday->setText(v.bosday);
    cbSale->setChecked(v.isSale);
    cbGua->setChecked(v.isGua);
    cbZZ->setChecked(v.isZZ);
    cbboday->setChecked(v.isBosday);
    // Called directly because setCurrentIndex emits nothing when the index is unchanged. It also
    // enables Button1 for the web service, so an account loaded from the file counts as unverified
    // until it is queried again.
    cboSMStypeChange();
}

void TfrmSmsSetting::cboSMStypeChange() {
    // Account fields are usable only for the web service; with no SMS or with the modem they are
    // disabled.
    const bool web = cboSMStype->currentIndex() == SmsSettings::WebService;
    edtName->setEnabled(web);
    edtPwd->setEnabled(web);
    Button1->setEnabled(web);
}

void TfrmSmsSetting::Button1Click() {
    u_sms client(serviceSetting());
    const int left = client.of_connect(edtName->text(), edtPwd->text());
    // A result of zero or less counts as failure: the box shows the failure text and Button1 stays
    // enabled, so saving treats the account as unverified. Example: a result of 120 puts "120" in
    // the box and disables the button.
    if (left <= 0) {
        edtYu->setText(QStringLiteral("连接失败."));
        return;
    }
    edtYu->setText(QString::number(left));
    Button1->setEnabled(false); // the mark that this account was verified
}

void TfrmSmsSetting::Button4Click() {
    switch (cboSMStype->currentIndex()) {
    case SmsSettings::WebService: {
        u_sms client(serviceSetting());
        // The test connects again with the typed account, whether or not it was verified.
        const int left = client.of_connect(edtName->text(), edtPwd->text());
        if (left <= 0) {
            ShowMessage(QStringLiteral("无法连接,错误代码:") + QString::number(left));
            return;
        }
        QString error;
        const int charged = client.of_sendtext(edtTel->text(), edtTest->text(), error);
        // A positive return is the number of messages charged; otherwise the error text filled in
        // by of_sendtext is shown.
        if (charged > 0) {
            ShowMessage(QStringLiteral("发送成功，扣减：") + QString::number(charged) +
                        QStringLiteral("条短信"));
        } else {
            ShowMessage(QStringLiteral("错误提示:") + error);
        }
        return;
    }
    case SmsSettings::Modem:
        ShowMessage(QStringLiteral("通过硬件猫客户端不能测试，请在服务端的短信服务程序测试短信."));
        return;
    // With no SMS device chosen, the test does nothing.
    default:
        return;
    }
}

void TfrmSmsSetting::Button2Click() {
    SmsSettings::Values v;
    v.device = cboSMStype->currentIndex();
    v.userName = edtName->text();
    v.password = edtPwd->text();
    v.sale = edtSale->text();
    v.gua = edtGua->text();
    v.zz = edtZZ->text();
    v.bosday = edtboday->text();
    v.isSale = cbSale->isChecked();
    v.isGua = cbGua->isChecked();
    v.isZZ = cbZZ->isChecked();
    v.isBosday = cbboday->isChecked();
    // Example: the web service with Button1 disabled gives true; the modem or no SMS gives false
    // whatever the button shows.
    const bool verified = v.device == SmsSettings::WebService && !Button1->isEnabled();
    switch (SmsSettings::Save(m_main.Ini(), m_main.CipherKey, *m_main.dmmOt, v, verified)) {
    // NoModem keeps the dialog open with an error, and CipherFailed keeps it open with no message
    // here; only Saved goes on to confirm and close.
    case SmsSettings::SaveResult::NoModem:
        MessageBox(QStringLiteral("没检测到服务器上短信猫硬件设备!"), QStringLiteral("错误"),
                   MessageIcon::Error);
        return;
    case SmsSettings::SaveResult::CipherFailed:
        return; // the cipher has said why
    case SmsSettings::SaveResult::Saved:
        break;
    }
    ShowMessage(QStringLiteral("保存成功."));
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmSmsSetting::Button3Click() {
    // Cancel closes with "Cancel" and saves nothing.
    ResultText = QStringLiteral("Cancel");
    close();
}
