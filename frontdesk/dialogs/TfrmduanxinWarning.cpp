/*
 * A confirmation shown before a group message is sent. The opener fills RecipientCount and
 * MessageLength. FormShow writes those two values and the unit count from SmsText::Units into
 * three read-only boxes. It shows the red warning only when the length exceeds
 * SmsText::UnitLength, then sizes the dialog and centres it on its screen. "确定发送" sets ResultText
 * to "OK" and accepts, and "取消发送" clears it and rejects.
 */
#include "TfrmduanxinWarning.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "SmsText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmduanxinWarning::TfrmduanxinWarning(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmduanxinWarning"));
    setWindowTitle(QStringLiteral("短信发送"));

    Edit1 = Named(new QLineEdit, "Edit1");
    Edit2 = Named(new QLineEdit, "Edit2");
    Edit3 = Named(new QLineEdit, "Edit3");
    auto* numbers = new QGridLayout;
    const QString captions[3] = {QStringLiteral("本次总共发送的手机号码数量是："),
                                 QStringLiteral("每条短信的字数是："),
                                 QStringLiteral("要扣除的短信条数：")};
    QLineEdit* edits[3] = {Edit1, Edit2, Edit3};
    // Captions and boxes pair by index, so row i shows captions[i] beside edits[i].
    for (int i = 0; i < 3; ++i) {
        edits[i]->setReadOnly(true);
        numbers->addWidget(new QLabel(captions[i]), i, 0);
        numbers->addWidget(edits[i], i, 1);
    }

    lblWarning = Named(new QLabel(QStringLiteral("警告超字数,产生双倍费用!!!")), "lblWarning");
    lblWarning->setStyleSheet(QStringLiteral("color: red;"));
    // Hidden until FormShow decides from the length.
    lblWarning->setVisible(false);

    Button1 = Named(new QPushButton(QStringLiteral("确定发送")), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("取消发送")), "Button2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(numbers);
    layout->addWidget(
        new QLabel(QStringLiteral("提示：移动手机每条只能发送66个汉字，如果超过分拆2条以上发送.")));
    layout->addWidget(new QLabel(
        QStringLiteral("提示：小灵通等手机每条只能发送52个汉字，如果超过分拆2条以上发送.")));
    layout->addWidget(lblWarning);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
}

void TfrmduanxinWarning::FormShow() {
    Edit1->setText(QString::number(RecipientCount));
    Edit2->setText(QString::number(MessageLength));
    // The units count comes from both the length and the number of recipients.
    Edit3->setText(QString::number(SmsText::Units(MessageLength, RecipientCount)));
    // A length equal to UnitLength gives no warning; one character more shows it.
    lblWarning->setVisible(MessageLength > SmsText::UnitLength);
    // Without a screen the dialog is neither resized nor moved.
    if (QScreen* s = screen()) {
        // Sized first so the centring uses the height with the warning shown or hidden.
        adjustSize();
        // For example, an available area of 1920×1040 at the origin and a 400×200 dialog put its
        // corner near (760, 420).
        move(s->availableGeometry().center() - rect().center());
    }
}

void TfrmduanxinWarning::Button1Click() {
    ResultText = QStringLiteral("OK");
    accept();
}

void TfrmduanxinWarning::Button2Click() {
    ResultText.clear();
    reject();
}
