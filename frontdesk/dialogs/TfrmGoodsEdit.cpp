/*
 * Edits one goods record. The constructor builds the boxes and caps them at Base_table widths, and
 * FormShow fills the category list from the shared aqyLb query before copying Record into the
 * boxes. btnOkClick checks both prices, builds a record from a copy of Record and saves it with
 * Goods::Save. A price error, or a problem reported by the save, shows a message, moves the focus
 * and keeps the dialog open with Record unchanged. Only a clean save replaces Record and accepts.
 */
#include "TfrmGoodsEdit.h"

#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "StoreSchema.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a named line edit capped at the Base_table column's text width, setting no cap when the
// reported width is zero or less.
QLineEdit* goodsEdit(const char* name, const char* column) {
    auto* edit = Named(new QLineEdit, name);
    const int width = StoreSchema::TextWidth(QStringLiteral("Base_table"), QLatin1String(column));
    if (width > 0) {
        edit->setMaxLength(width);
    }
    return edit;
}

// A price as typed: empty is 0.00; nothing for text that is no amount or is below zero.
std::optional<Money> priceOf(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    const std::optional<Money> price = text.isEmpty() ? Money() : Money::parse(text);
    // A failed parse and a negative amount both end as nullopt, which btnOkClick reports as a
    // typing error.
    return price && *price >= Money() ? price : std::nullopt;
}

} // namespace

TfrmGoodsEdit::TfrmGoodsEdit(TfrmMain& main, const Goods::Record& record)
    : TModalForm(&main), Record(record), m_main(main) {
    setObjectName(QStringLiteral("frmGoodsEdit"));
    edtBarcode = goodsEdit("edtBarcode", "barcode");
    edtGoodsName = goodsEdit("edtGoodsName", "goodsname");
    edtGuige = goodsEdit("edtGuige", "Guige");
    dblcProKind = Named(new QComboBox, "dblcProKind");
    edtUnit = goodsEdit("edtUnit", "unit");
    edtPrice = goodsEdit("edtPrice", "price");
    // The fixed 16-character limit replaces whatever schema width goodsEdit applied to the price
    // column.
    edtPrice->setMaxLength(16);
    chkUserMprice =
        Named(new QCheckBox(QStringLiteral("不使用打折，直接调用该,会员价")), "chkUserMprice");
    edtMprice = goodsEdit("edtMprice", "Mprice");
    edtMprice->setMaxLength(16);
    btnOk = Named(new QPushButton(QStringLiteral("确定")), "btnOk");
    btnCancel = Named(new QPushButton(QStringLiteral("取消")), "btnCancel");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编号"), edtBarcode);
    form->addRow(QStringLiteral("名称"), edtGoodsName);
    form->addRow(QStringLiteral("规格"), edtGuige);
    form->addRow(QStringLiteral("类别"), dblcProKind);
    form->addRow(QStringLiteral("单位"), edtUnit);
    form->addRow(QStringLiteral("普通价格"), edtPrice);
    form->addRow(chkUserMprice, edtMprice);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmGoodsEdit::FormShow() {
    StoreQuery* kinds = m_main.dmm->aqyLb;
    // The category query is opened on every show and its rows are appended; each item holds the
    // trimmed selfid, so the findData below can match a trimmed ProKindId.
    kinds->open();
    for (int row = 0; row < kinds->recordCount(); ++row) {
        dblcProKind->addItem(kinds->text(row, QStringLiteral("Nameinfo")),
                             kinds->text(row, QStringLiteral("selfid")).trimmed());
    }
    // The root category's id is empty: a goods without a category shows it.
    dblcProKind->setCurrentIndex(dblcProKind->findData(Record.ProKindId.trimmed()));
    edtBarcode->setText(Record.barcode);
    edtGoodsName->setText(Record.goodsname);
    edtGuige->setText(Record.Guige);
    edtUnit->setText(Record.unit);
    edtPrice->setText(Record.price.toString());
    chkUserMprice->setChecked(Record.UserMprice);
    edtMprice->setText(Record.Mprice.toString());
}

void TfrmGoodsEdit::btnOkClick() {
    const std::optional<Money> price = priceOf(edtPrice);
    const std::optional<Money> memberPrice = priceOf(edtMprice);
    if (!price || !memberPrice) {
        MessageBox(QStringLiteral("价格输入错误!"), QStringLiteral("错误"), MessageIcon::Error);
        (price ? edtMprice : edtPrice)->setFocus();
        return;
    }
    Goods::Record record = Record;
    record.barcode = edtBarcode->text().trimmed();
    record.goodsname = edtGoodsName->text().trimmed();
    record.Guige = edtGuige->text().trimmed();
    record.unit = edtUnit->text().trimmed();
    record.price = *price;
    record.Mprice = *memberPrice;
    record.UserMprice = chkUserMprice->isChecked();
    // With no category selected the id is saved empty; otherwise it is the selfid held as item
    // data.
    record.ProKindId =
        dblcProKind->currentIndex() < 0 ? QString() : dblcProKind->currentData().toString();
    // Refusals come back as a Problem; its text is shown, the focus goes to the barcode box and
    // the dialog stays open.
    const Goods::Problem problem = Goods::Save(m_main.dmm->cnn, record);
    if (problem != Goods::Problem::None) {
        MessageBox(Goods::ProblemText(problem), QStringLiteral("错误"), MessageIcon::Error);
        edtBarcode->setFocus();
        return;
    }
    // Record is replaced only after a clean save, so a refusal leaves the opener's copy as it was.
    Record = record;
    ShowMessage(QStringLiteral("保存成功."));
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}
