/*
 * Edits the workstation options and one store flag. The constructor builds the device, footer,
 * printer, password and flag sections. FormShow fills them from WorkstationOptions::Read with the
 * main window's Ini and CipherKey, reloads the printer lists, reopens aqyOption1 to read the flag
 * and then reports any read errors. btnOkClick gathers every field into a fresh Options and saves
 * it with the same key, writes the flag only when the box differs from what FormShow showed, then
 * logs and closes with "OK". Cancel closes with "Cancel", and the log button opens the system log
 * viewer over this form.
 */
#include "TfrmSetOption.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "ReceiptPrint.h"
#include "TdmmOt.h"
#include "TfrmMain.h"
#include "TfrmSystemLog.h"
#include "WorkstationOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Each call makes a new list of the same port entries. It is not editable, so in FormShow a stored
// port missing from PortEntries leaves the selection where it was.
QComboBox* portList(const char* name) {
    auto* list = Named(new QComboBox, name);
    list->addItems(WorkstationOptions::PortEntries());
    return list;
}

QComboBox* printerList(const char* name) {
    auto* list = Named(new QComboBox, name);
    // Editable so that setCurrentText in FormShow can show a stored printer name even when that
    // printer is not installed on this machine.
    list->setEditable(true);
    return list;
}

QLineEdit* copiesBox(const char* name) {
    auto* box = Named(new QLineEdit, name);
    // The pattern \d* takes digits only but also accepts the empty string, so a copies box can be
    // saved empty.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), box));
    return box;
}

QLineEdit* passwordBox(const char* name) {
    auto* box = Named(new QLineEdit, name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

// A printer drop-down's line: the list and the copies box beside it.
QHBoxLayout* printerRow(QComboBox* printers, QLineEdit* copies) {
    auto* row = new QHBoxLayout;
    row->addWidget(printers, 1);
    row->addWidget(new QLabel(QStringLiteral("份数")));
    row->addWidget(copies);
    return row;
}

} // namespace

TfrmSetOption::TfrmSetOption(TfrmMain& main, QWidget* parent) : TModalForm(parent), m_main(main) {
    setObjectName(QStringLiteral("frmSetOption"));
    setWindowTitle(QStringLiteral("选项设置"));
    // Only the title, system menu and close button are requested, so no minimize, maximize or help
    // button appears.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    cboCardPort = portList("cboCardPort");
    cboBrovoPort = portList("cboBrovoPort");
    edtBrovoAddr = Named(new QLineEdit, "edtBrovoAddr");
    auto* devices = new QFormLayout;
    devices->addRow(QStringLiteral("发卡器端口号："), cboCardPort);
    devices->addRow(QStringLiteral("消费机端口号："), cboBrovoPort);
    devices->addRow(QStringLiteral("消费机出厂号："), edtBrovoAddr);

    edtRemark1 = Named(new QLineEdit, "edtRemark1");
    edtRemark2 = Named(new QLineEdit, "edtRemark2");
    auto* footers = new QGroupBox(QStringLiteral("小票页注"));
    auto* footerLayout = new QFormLayout(footers);
    footerLayout->addRow(QStringLiteral("页脚1："), edtRemark1);
    footerLayout->addRow(QStringLiteral("页脚2："), edtRemark2);

    cboRechargePinter = printerList("cboRechargePinter");
    edtPrintQty1 = copiesBox("edtPrintQty1");
    cboSalePrinter = printerList("cboSalePrinter");
    edtPrintQty2 = copiesBox("edtPrintQty2");
    auto* printing = new QGroupBox(QStringLiteral("打印"));
    auto* printingLayout = new QFormLayout(printing);
    printingLayout->addRow(QStringLiteral("充值打印："),
                           printerRow(cboRechargePinter, edtPrintQty1));
    printingLayout->addRow(QStringLiteral("消费打印："), printerRow(cboSalePrinter, edtPrintQty2));

    edtUnitPasswd = passwordBox("edtUnitPasswd");
    edtIcPasswd = passwordBox("edtIcPasswd");
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(edtUnitPasswd);
    unitRow->addWidget(new QLabel(QStringLiteral("6位16进制")));
    auto* icRow = new QHBoxLayout;
    icRow->addWidget(edtIcPasswd);
    icRow->addWidget(new QLabel(QStringLiteral("12位16进制")));
    auto* passwords = new QFormLayout;
    passwords->addRow(QStringLiteral("单位密码："), unitRow);
    passwords->addRow(QStringLiteral("读写IC卡密码："), icRow);

    DBCheckBox1 = Named(new QCheckBox(QStringLiteral("允许不充值直接消费，可负值消费(单纯积分)")),
                        "DBCheckBox1");

    btnOk = Named(new QPushButton(QStringLiteral("保存(&S)")), "btnOk");
    btnCancel = Named(new QPushButton(QStringLiteral("取消(&C)")), "btnCancel");
    SpeedButton1 = Named(new QPushButton(QStringLiteral("查看日志")), "SpeedButton1");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    for (QPushButton* b : {btnOk, btnCancel, SpeedButton1}) {
        b->setAutoDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(devices);
    layout->addWidget(footers);
    layout->addWidget(printing);
    layout->addLayout(passwords);
    layout->addWidget(DBCheckBox1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
}

void TfrmSetOption::FormShow() {
    QStringList errors;
    const WorkstationOptions::Options o =
        WorkstationOptions::Read(m_main.Ini(), m_main.CipherKey, &errors);
    cboCardPort->setCurrentText(o.CardPort);
    cboBrovoPort->setCurrentText(o.BrovoPort);
    edtBrovoAddr->setText(o.BrovoAddr);
    edtRemark1->setText(o.Remark1);
    edtRemark2->setText(o.Remark2);
    // The no-receipt entry is appended after the installed printers. Clearing first keeps a second
    // FormShow from listing every name twice.
    const QStringList printers = InstalledPrinterNames() << NoReceiptPrinter();
    for (QComboBox* list : {cboRechargePinter, cboSalePrinter}) {
        list->clear();
        list->addItems(printers);
    }
    cboRechargePinter->setCurrentText(o.Printer1);
    cboSalePrinter->setCurrentText(o.Printer2);
    edtPrintQty1->setText(o.Copies1);
    edtPrintQty2->setText(o.Copies2);
    edtUnitPasswd->setText(o.Unitpw);
    edtIcPasswd->setText(o.Icpw);

    // The flag as the store holds it now; the box shows unchecked while row 1 is missing.
    m_main.dmmOt->aqyOption1->close();
    m_main.dmmOt->aqyOption1->open();
    // Kept as the baseline btnOkClick compares against, so only a change made in this dialog is
    // written back.
    m_flagShown = !m_main.dmmOt->aqyOption1->isEmpty() &&
                  m_main.dmmOt->aqyOption1->value(QStringLiteral("boolValue")).toBool();
    DBCheckBox1->setChecked(m_flagShown);

    // Read problems are shown only after every field is filled, one message each, so the form
    // behind them is already complete.
    for (const QString& error : errors) {
        ShowMessage(error);
    }
}

void TfrmSetOption::btnOkClick() {
    WorkstationOptions::Options o;
    o.CardPort = cboCardPort->currentText();
    o.BrovoPort = cboBrovoPort->currentText();
    o.BrovoAddr = edtBrovoAddr->text();
    o.Remark1 = edtRemark1->text();
    o.Remark2 = edtRemark2->text();
    o.Printer1 = cboRechargePinter->currentText();
    o.Copies1 = edtPrintQty1->text();
    o.Printer2 = cboSalePrinter->currentText();
    o.Copies2 = edtPrintQty2->text();
    o.Unitpw = edtUnitPasswd->text();
    o.Icpw = edtIcPasswd->text();
    // On failure the dialog stays open with what was typed, and neither the flag nor the log row
    // is written.
    if (!WorkstationOptions::Save(m_main.Ini(), o, m_main.CipherKey)) {
        return; // the cipher has said why; nothing was written
    }
    // Example: opened checked and saved unchecked writes false to row 1; opened unchecked and left
    // unchecked writes nothing.
    if (DBCheckBox1->isChecked() != m_flagShown) {
        m_main.dmmOt->WriteOptionFlag(1, DBCheckBox1->isChecked());
    }
    ShowMessage(QStringLiteral("保存成功!"));
    // The log row is written only after the file was saved and any flag change was written.
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("修改并保存了选项设置."), Clock::Now());
    // ResultText is set before close, so the opener reads "OK" once the window is gone.
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmSetOption::btnCancelClick() {
    ResultText = QStringLiteral("Cancel");
    close();
}

void TfrmSetOption::SpeedButton1Click() {
    // The viewer finds the main window by walking up the parents from this form.
    OpenSystemLog(this);
}
