/*
 * Adds or edits one shop. The constructor caps each text box at its ShopInfo column width, fills
 * the boxes from the given record and disables the number box when a shop number was given.
 * SpeedButton1Click builds a record from the boxes and sends it to Shops::Edit or Shops::Add over
 * the main window's dmm connection. Any problem is shown with Shops::ProblemText; only a success
 * logs, confirms and ends the dialog accepted.
 */
#include "TfrmShopEdit.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "StoreSchema.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QLineEdit* shopEdit(const char* name, const char* column) {
    auto* edit = Named(new QLineEdit, name);
    const int width = StoreSchema::TextWidth(QStringLiteral("ShopInfo"), QLatin1String(column));
    // A width of zero or less sets no limit, leaving QLineEdit's default maximum length.
    if (width > 0) {
        edit->setMaxLength(width);
    }
    return edit;
}

} // namespace

TfrmShopEdit::TfrmShopEdit(TfrmMain& main, const Shops::Record& record,
                           std::optional<int> editedShopNo)
    : TModalForm(&main), m_main(main), m_editedShopNo(editedShopNo) {
    setObjectName(QStringLiteral("frmShopEdit"));
    setWindowTitle(editedShopNo ? QStringLiteral("修改") : QStringLiteral("新增"));
    edtShopName = shopEdit("edtShopName", "ShopName");
    edtShopNo = Named(new QLineEdit, "edtShopNo");
    edtShopNo->setMaxLength(4);
    edtShopNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    // The box is disabled when editing, yet its text is still read into the record on save; Edit
    // also receives the number given to the constructor.
    edtShopNo->setEnabled(!editedShopNo);
    edtOwnerName = shopEdit("edtOwnerName", "OwnerName");
    edtShopAddr = shopEdit("edtShopAddr", "ShopAddr");
    edtRemark = shopEdit("edtRemark", "Remark");
    SpeedButton1 = Named(new QPushButton(QStringLiteral("存盘(&S)")), "SpeedButton1");
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    edtShopName->setText(record.ShopName);
    edtShopNo->setText(record.ShopNo);
    edtOwnerName->setText(record.OwnerName);
    edtShopAddr->setText(record.ShopAddr);
    edtRemark->setText(record.Remark);

    auto* number = new QHBoxLayout;
    number->addWidget(edtShopNo);
    number->addWidget(new QLabel(QStringLiteral("(4位数字,比如:1001)")));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("店名："), edtShopName);
    form->addRow(QStringLiteral("登记编号："), number);
    form->addRow(QStringLiteral("负责人："), edtOwnerName);
    form->addRow(QStringLiteral("地址："), edtShopAddr);
    form->addRow(QStringLiteral("备注："), edtRemark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    // Cancel rejects directly, leaving ResultText unchanged.
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmShopEdit::SpeedButton1Click() {
    // The brace order, shop number first, must follow the field order of Shops::Record.
    const Shops::Record record{edtShopNo->text(), edtShopName->text(), edtOwnerName->text(),
                               edtShopAddr->text(), edtRemark->text()};
    // When editing, Shops::Edit gets the number from the constructor, not from the box.
    const Shops::Problem problem = m_editedShopNo
                                       ? Shops::Edit(m_main.dmm->cnn, *m_editedShopNo, record)
                                       : Shops::Add(m_main.dmm->cnn, record);
    // Any result other than None shows its text and returns before the log row and ResultText are
    // touched.
    if (problem != Shops::Problem::None) {
        MessageBox(Shops::ProblemText(problem), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // The log row follows the saved row: a failed save leaves none.
    m_main.WriteAppLog(m_main.CurUserNo,
                       m_editedShopNo ? QStringLiteral("修改一个分店档案成功")
                                      : QStringLiteral("新增一个分店档案成功"),
                       Clock::Now());
    MessageBox(QStringLiteral("保存成功!"), QStringLiteral("提示"), MessageIcon::Warning);
    ResultText = QStringLiteral("OK");
    // done(Accepted) ends the dialog with the accepted result code as well as ResultText.
    done(QDialog::Accepted);
}
