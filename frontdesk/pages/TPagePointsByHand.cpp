/*
 * Runs the manual points page as a two-step flow: a member is looked up by card number, then one
 * add or subtract operation is applied to that member. Button3Click fills the read-only member
 * boxes from Points::FindMember and disables the card box. Button4Click treats that disabled box
 * as proof of a confirmed member, checks the typed value, asks for confirmation, calls
 * Points::ApplyByHand and shows the returned total. SetUp and Button5Click put the page back at
 * the look-up step, and every signal handler runs through Guarded.
 */
#include "TPagePointsByHand.h"

#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "Points.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Member data is shown here for reading only and is filled solely by Button3Click.
QLineEdit* shownBox(const char* name) {
    auto* e = Named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

// With autoDefault off, none of the page's buttons becomes a default button that Return would
// press.
QPushButton* button(const char* name, const QString& caption) {
    auto* b = Named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPagePointsByHand::TPagePointsByHand(TfrmMain& main) : TPage(main, QStringLiteral("a23")) {
    edtmNo = Named(new QLineEdit, "edtmNo");
    Button3 = button("Button3", QStringLiteral("确定"));
    edtmName = shownBox("edtmName");
    edtmTel = shownBox("edtmTel");
    edtmJifen = shownBox("edtmJifen");
    edtmJifenOld = shownBox("edtmJifenOld");
    ComboBox1 = Named(new QComboBox, "ComboBox1");
    // Button4Click maps index 0 to Add and any other index to Subtract, so the order of these two
    // items must stay as it is.
    ComboBox1->addItems({Points::OperationWord(Points::Operation::Add),
                         Points::OperationWord(Points::Operation::Subtract)});
    ComboBox1->setCurrentIndex(0);
    edtmValue = Named(new QLineEdit, "edtmValue");
    Button4 = button("Button4", QStringLiteral("操作"));
    Button5 = button("Button5", QStringLiteral("清空"));

    auto* card = new QHBoxLayout;
    card->addWidget(edtmNo, 1);
    card->addWidget(Button3);
    card->addWidget(Button5);
    auto* operation = new QHBoxLayout;
    operation->addWidget(ComboBox1);
    operation->addWidget(edtmValue, 1);
    operation->addWidget(Button4);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员号"), card);
    form->addRow(QStringLiteral("姓名"), edtmName);
    form->addRow(QStringLiteral("电话"), edtmTel);
    form->addRow(QStringLiteral("积分"), edtmJifen);
    form->addRow(QStringLiteral("原积分"), edtmJifenOld);
    form->addRow(QStringLiteral("操作"), operation);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();

    // Return in the card box and a click on 确定 both run the same look-up.
    connect(edtmNo, &QLineEdit::returnPressed, this, Guarded([this] { Button3Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(); }));
    // The operation stays off until a look-up has found a member.
    Button4->setEnabled(false);
}

void TPagePointsByHand::SetUp(const QString& button) {
    Q_UNUSED(button);
    // The page switch has emptied the boxes; the operation chosen last stays.
    edtmNo->setEnabled(true);
    Button3->setEnabled(true);
    Button4->setEnabled(false);
    // EmptyMember clears only the four member boxes, so the card number and the points value stay.
    EmptyMember();
    edtmNo->setFocus();
}

void TPagePointsByHand::EmptyMember() {
    for (QLineEdit* e : {edtmName, edtmTel, edtmJifen, edtmJifenOld}) {
        e->clear();
    }
}

void TPagePointsByHand::Button3Click() {
    const std::optional<Points::Member> m = Points::FindMember(*m_main.dmm, edtmNo->text());
    // When no member is found, the typed card number stays for correction and the operation is
    // locked.
    if (!m) {
        EmptyMember();
        Button4->setEnabled(false);
        return;
    }
    edtmNo->setText(m->CardNo);
    edtmName->setText(m->Pname);
    edtmTel->setText(m->Tel);
    // Both boxes start with the same points; later only edtmJifen takes the new total, while
    // edtmJifenOld keeps the value from the look-up.
    edtmJifen->setText(m->points.toString());
    edtmJifenOld->setText(m->points.toString());
    // Every later step acts on the confirmed card.
    edtmNo->setEnabled(false);
    Button3->setEnabled(false);
    Button4->setEnabled(true);
    edtmValue->setFocus();
}

void TPagePointsByHand::Button4Click() {
    // An enabled card box means no member was confirmed, because only a successful Button3Click
    // disables it. An index of -1 means no operation is chosen.
    if (edtmNo->text().isEmpty() || edtmNo->isEnabled() || ComboBox1->currentIndex() < 0) {
        return;
    }
    const QString typed = edtmValue->text().trimmed();
    if (typed.isEmpty()) {
        MessageBox(Points::NoValueText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // An empty value and a value that does not parse get different messages; only the parse
    // failure sends focus back to the value box.
    const std::optional<Money> value = Points::ParseValue(typed);
    if (!value) {
        MessageBox(Points::ValueErrorText(QStringLiteral("积分数")), QStringLiteral("错误"),
                   MessageIcon::Error);
        edtmValue->setFocus();
        return;
    }
    const Points::Operation op =
        ComboBox1->currentIndex() == 0 ? Points::Operation::Add : Points::Operation::Subtract;
    // The question shows the trimmed text as typed, not the parsed Money value.
    if (!AskYesNo(Points::ByHandQuestion(edtmName->text(), op, typed), QStringLiteral("确定"),
                  MessageIcon::None)) {
        return;
    }
    Points::ByHand request;
    request.cardNo = edtmNo->text();
    request.op = op;
    request.value = *value;
    request.userNo = m_main.CurUserNo;
    request.shopNo = m_main.CurShopNo;
    // No total comes back as an error message. Button4 stays enabled, so the operation can be
    // tried again.
    const std::optional<Money> total = Points::ApplyByHand(*m_main.dmm, request);
    if (!total) {
        MessageBox(Points::CardGoneText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    edtmJifen->setText(total->toString());
    Button4->setEnabled(false); // one operation per look-up
    // The log entry takes the server's time, not the local clock.
    m_main.WriteAppLog(m_main.CurUserNo, Points::DoneLog(), m_main.dmm->ServerNow());
    MessageBox(Points::DoneText(), QStringLiteral("提示"), MessageIcon::Warning);
}

void TPagePointsByHand::Button5Click() {
    // The card number and the points value stay, so that "确定" starts again at once.
    edtmNo->setEnabled(true);
    Button3->setEnabled(true);
    Button4->setEnabled(false);
    EmptyMember();
    edtmNo->setFocus();
}
