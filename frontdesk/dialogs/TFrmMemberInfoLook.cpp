/*
 * Shows one member's number, name, sex, address, telephone and birthday in locked boxes on a
 * single tab. SetDataSet fills them from a StoreQuery row, and SetFields fills them from a field
 * lookup. Both write the same six controls, so the last call wins. The exit button accepts with
 * ResultText "OK".
 */
#include "TFrmMemberInfoLook.h"

#include "DateBox.h"
#include "Named.h"
#include "StoreQuery.h"
#include "StoreSql.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmMemberInfoLook::TFrmMemberInfoLook(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("FrmMemberInfoLook"));
    setWindowTitle(QStringLiteral("查看"));

    // Each text box is both read-only and disabled, so the operator can neither edit nor focus it.
    auto box = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setEnabled(false);
        return edit;
    };
    edtCardNO = box("edtCardNO");
    edtPname = box("edtPname");
    edtPsex = box("edtPsex");
    edtPaddr = box("edtPaddr");
    edttel = box("edttel");
    dtpBirthday = new DateBox(false);
    dtpBirthday->setObjectName(QStringLiteral("dtpBirthday"));
    dtpBirthday->setReadOnly(true);
    dtpBirthday->setEnabled(false);

    auto* general = new QWidget;
    auto* form = new QFormLayout(general);
    form->addRow(QStringLiteral("会员号"), edtCardNO);
    form->addRow(QStringLiteral("会员名称"), edtPname);
    form->addRow(QStringLiteral("姓别"), edtPsex);
    form->addRow(QStringLiteral("住址"), edtPaddr);
    form->addRow(QStringLiteral("联系电话"), edttel);
    form->addRow(QStringLiteral("出生年月"), dtpBirthday);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(general, QStringLiteral("常规"));

    SpeedButton2 = Named(new QPushButton(QStringLiteral("退出")), "SpeedButton2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
}

void TFrmMemberInfoLook::SetDataSet(const StoreQuery* dataSet, int row) {
    // A null data set, or a field the set lacks, gives an empty text instead of a failed lookup,
    // so a partial query still opens the window.
    auto text = [&](const char* field) {
        const QString name = QLatin1String(field);
        return dataSet && dataSet->hasField(name) ? dataSet->text(row, name) : QString();
    };
    edtCardNO->setText(text("CardNO"));
    edtPname->setText(text("Pname"));
    edtPsex->setText(text("Psex"));
    edtPaddr->setText(text("Paddr"));
    edttel->setText(text("tel"));
    // The birthday is passed as the stored QVariant, null when absent, and DateBox decides how an
    // empty date looks.
    dtpBirthday->setStoredValue(dataSet && dataSet->hasField(QStringLiteral("Birthday"))
                                    ? dataSet->value(row, QStringLiteral("Birthday"))
                                    : QVariant());
}

void TFrmMemberInfoLook::SetFields(const Fields& field) {
    auto text = [&](const char* name) {
        // A null value (no such field in the row, or a NULL column) shows empty; any other value
        // is turned into text by StoreText.
        const QVariant v = field(QLatin1String(name));
        return v.isNull() ? QString() : StoreText(v);
    };
    edtCardNO->setText(text("CardNO"));
    edtPname->setText(text("Pname"));
    edtPsex->setText(text("Psex"));
    edtPaddr->setText(text("Paddr"));
    edttel->setText(text("tel"));
    dtpBirthday->setStoredValue(field(QStringLiteral("Birthday")));
}

void TFrmMemberInfoLook::SpeedButton2Click() {
    // ResultText is set before done() so the opener can read it after RunModal returns.
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}
