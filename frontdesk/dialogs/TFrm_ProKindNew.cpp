/*
 * Builds the one-line category-name dialog. The edit is capped at the stored width of
 * Prokind.Nameinfo, and FormShow fills it from CategoryName. OK writes the trimmed text back and
 * accepts; Close rejects and leaves CategoryName as the opener set it.
 */
#include "TFrm_ProKindNew.h"

#include "Named.h"
#include "StoreSchema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_ProKindNew::TFrm_ProKindNew(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("Frm_ProKindNew"));
    setWindowTitle(QStringLiteral("输入名称"));
    edtName = Named(new QLineEdit, "edtName");
    edtName->setMaxLength(
        StoreSchema::TextWidth(QStringLiteral("Prokind"), QStringLiteral("Nameinfo")));
    btnOk = Named(new QPushButton(QStringLiteral("确定")), "btnOk");
    // Default button, so Enter in the edit acts as OK.
    btnOk->setDefault(true);
    btnClose = Named(new QPushButton(QStringLiteral("关闭")), "btnClose");

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("类别名称")));
    row->addWidget(edtName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrm_ProKindNew::FormShow() {
    edtName->setText(CategoryName);
}

void TFrm_ProKindNew::btnOkClick() {
    // The text is trimmed, so a name of only spaces comes back empty; nothing here refuses it.
    CategoryName = edtName->text().trimmed();
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}
