/*
 * A dialog that tests and saves the modem's port and baud rate. FormShow fills both fields from
 * section SMS of Option.ini, or with 1 and 9600. Button3Click opens the modem with the typed
 * values, and only a successful test enables saving. Any later edit disables saving again.
 * Button1Click adds the modem flag row to OptionTable on the named store connection, then writes
 * both texts to the file.
 */
#include "TfrmSetting.h"

#include "ErrorGuard.h"
#include "GsmModem.h"
#include "Messages.h"
#include "ModemSettings.h"
#include "Named.h"
#include "SmsQueue.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>

TfrmSetting::TfrmSetting(OptionIni ini, QString connectionName, GsmModem& modem, QWidget* parent)
    : TModalForm(parent), m_ini(std::move(ini)), m_connectionName(std::move(connectionName)),
      m_modem(modem) {
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("设置硬件选项"));
    resize(348, 182);

    cboType = Named(new QComboBox(this), "cboType");
    cboType->addItem(QStringLiteral("WMOD2"));
    cboType->setCurrentIndex(0);
    edtCom = Named(new QLineEdit(QStringLiteral("1"), this), "edtCom");
    edtRate = Named(new QLineEdit(QStringLiteral("9600"), this), "edtRate");
    Button3 = Named(new QPushButton(QStringLiteral("测试硬件"), this), "Button3");
    Button1 = Named(new QPushButton(QStringLiteral("确定"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("取消"), this), "Button2");
    // Disabled until a test succeeds. The textChanged hooks below keep it disabled after any edit,
    // including the setText calls in FormShow.
    Button1->setEnabled(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("短信猫型号"), this), 0, 0);
    grid->addWidget(cboType, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("端口号(COM)"), this), 1, 0);
    grid->addWidget(edtCom, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("(填写数字:比如1、2、3、4等)"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("波特率"), this), 2, 0);
    grid->addWidget(edtRate, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("(一般是：9600)"), this), 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    // Cancel touches neither the modem nor the store: it only records the result text and rejects.
    connect(Button2, &QPushButton::clicked, this, [this] {
        ResultText = QStringLiteral("Cancel");
        reject();
    });
    // Only values that the latest test found working may be saved.
    for (QLineEdit* edit : {edtCom, edtRate}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { Button1->setEnabled(false); });
    }
}

void TfrmSetting::FormShow() {
    const QString com = ModemSettings::ReadCom(m_ini);
    const QString rate = ModemSettings::ReadRate(m_ini);
    // An empty key, as on a first run, shows the default; for example, an empty Rate shows 9600.
    edtCom->setText(com.isEmpty() ? QStringLiteral("1") : com);
    edtRate->setText(rate.isEmpty() ? QStringLiteral("9600") : rate);
}

void TfrmSetting::Button3Click() {
    // Both texts must be whole numbers. For example, "COM2" throws AppError here before the modem
    // is opened, and the save button keeps its state.
    const int rate = ModemSettings::WholeNumber(edtRate->text());
    const int port = ModemSettings::WholeNumber(edtCom->text());
    if (m_modem.Sms_Connection(port, rate)) {
        ShowMessage(QStringLiteral("测试成功."));
        Button1->setEnabled(true);
    } else {
        ShowMessage(QStringLiteral("检测不到短信猫硬件，请检查填写参数是否正确."));
        Button1->setEnabled(false);
    }
}

void TfrmSetting::Button1Click() {
    // The results are discarded: these calls only check both texts, so a field that is not a whole
    // number throws before the flag or the file is written.
    ModemSettings::WholeNumber(edtCom->text());
    ModemSettings::WholeNumber(edtRate->text());
    SmsQueue::AddModemFlag(QSqlDatabase::database(m_connectionName, false));
    // The texts are stored exactly as typed. For example, " 2" keeps its space, because
    // WholeNumber trims it only when the value is read.
    ModemSettings::Write(m_ini, edtCom->text(), edtRate->text());
    ShowMessage(QStringLiteral("保存成功."));
    ResultText = QStringLiteral("OK");
    accept();
}
