/*
 * Narrows the opener's GoodsDataSet query by goods name. Each change in the initials box reopens
 * it through Goods::WithInitials. "查找" reopens it through Goods::WithName when the fuzzy box is
 * not empty, then accepts. While GoodsDataSet is null, both handlers leave it alone, and "查找"
 * still accepts.
 */
#include "TfrmGoodsFindname.h"

#include "ErrorGuard.h"
#include "Goods.h"
#include "Named.h"
#include "StoreQuery.h"
#include "StoreSchema.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGoodsFindname::TfrmGoodsFindname(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmGoodsFindname"));
    setWindowTitle(QStringLiteral("以名称查找"));
    edtpinyin = Named(new QLineEdit, "edtpinyin");
    // Each box is capped at the Base_table width of the column it searches.
    edtpinyin->setMaxLength(
        StoreSchema::TextWidth(QStringLiteral("Base_table"), QStringLiteral("pinyin")));
    edtmohe = Named(new QLineEdit, "edtmohe");
    edtmohe->setMaxLength(
        StoreSchema::TextWidth(QStringLiteral("Base_table"), QStringLiteral("goodsname")));
    btnFind = Named(new QPushButton(QStringLiteral("查找")), "btnFind");
    btnCancel = Named(new QPushButton(QStringLiteral("取消")), "btnCancel");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("拼音首字母"), edtpinyin);
    form->addRow(QStringLiteral("模糊查询"), edtmohe);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnFind);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(edtpinyin, &QLineEdit::textChanged, this, Guarded([this] { edtpinyinChange(); }));
    connect(btnFind, &QPushButton::clicked, this, Guarded([this] { btnFindClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmGoodsFindname::edtpinyinChange() {
    // GoodsDataSet is set by the opener after construction; while it is null there is nothing to
    // narrow.
    if (GoodsDataSet) {
        const Goods::Listing found = Goods::WithInitials(edtpinyin->text().trimmed());
        GoodsDataSet->open(found.sql, found.params);
    }
}

void TfrmGoodsFindname::btnFindClick() {
    const QString name = edtmohe->text().trimmed();
    // An empty name leaves the query as the initials box last set it, yet the dialog still closes
    // with "OK".
    if (GoodsDataSet && !name.isEmpty()) {
        const Goods::Listing found = Goods::WithName(name);
        GoodsDataSet->open(found.sql, found.params);
    }
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}
