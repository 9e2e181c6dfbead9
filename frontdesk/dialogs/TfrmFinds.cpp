/*
 * Asks for one search condition on the card file: a field from CardFileFind::Fields() and a value
 * for it. "确定(&O)" stores the chosen field's index and the trimmed value in ConditionText, with
 * ResultText "OK". "取消(&C)" empties ConditionText and sets ResultText to "Cancel".
 */
#include "TfrmFinds.h"

#include "Named.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmFinds::TfrmFinds(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmFinds"));
    setWindowTitle(QStringLiteral("查找"));

    cbbCondition = new QComboBox;
    cbbCondition->setObjectName(QStringLiteral("cbbCondition"));
    // A field is always chosen: the list starts on the first.
    for (const CardFileFind::Field& f : CardFileFind::Fields()) {
        // Items are added in the order of Fields(), so a combo index equals that field's position
        // in the list, which is what ConditionText carries.
        cbbCondition->addItem(QString::fromUtf8(f.name));
    }
    edtConditionValue = new QLineEdit;
    edtConditionValue->setObjectName(QStringLiteral("edtConditionValue"));
    SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
    SpeedButton1->setDefault(true);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("条件："), cbbCondition);
    form->addRow(QStringLiteral("条件值："), edtConditionValue);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
}

void TfrmFinds::SpeedButton1Click() {
    // An empty value is not refused here; it is stored trimmed, just like any other value.
    ConditionText = {cbbCondition->currentIndex(), edtConditionValue->text().trimmed()};
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmFinds::SpeedButton2Click() {
    ConditionText = {};
    ResultText = QStringLiteral("Cancel");
    done(QDialog::Rejected);
}
