/*
 * Finds one member through a filter combo and a search text, then fills read-only boxes with his
 * card, name, phone, state, points and balance. It then offers loss, return and restore actions on
 * that card. allowSearch switches between two modes: searching enables the search controls, and
 * acting enables only the three action buttons. A single, non-retail find switches to acting, and
 * clearing switches back. runAction acts only in acting mode: it asks for confirmation, writes the
 * new state through CardStates::SetState, logs it and tries a text message whose failure cannot
 * undo the change.
 */
#include "TPageCardLoss.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "MemberNotice.h"
#include "MemberSearch.h"
#include "Messages.h"
#include "StoreQuery.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPageCardLoss::TPageCardLoss(TfrmMain& main) : TPage(main, QStringLiteral("a24")) {
    auto edit = [](const char* name, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    edtGuaShiInput = edit("edtGuaShiInput", false);
    cboGuaShiFilter = new QComboBox;
    cboGuaShiFilter->setObjectName(QStringLiteral("cboGuaShiFilter"));
    cboGuaShiFilter->addItems(MemberSearch::FilterItems());
    // Index -1 starts the combo with no item selected, so currentText() is empty until the user
    // picks a filter.
    cboGuaShiFilter->setCurrentIndex(-1);
    edtgsNo = edit("edtgsNo", true);
    edtgsName = edit("edtgsName", true);
    edtgsTel = edit("edtgsTel", true);
    edtgsJifen = edit("edtgsJifen", true);
    edtgsYu = edit("edtgsYu", true);
    edtgsState = edit("edtgsState", true);
    SpeedButton32 = button("SpeedButton32", QStringLiteral("查询"));
    // Action captions come from the same CardStates texts that runAction uses, so each caption
    // stays paired with its action.
    SpeedButton13 = button("SpeedButton13", CardStates::TextsOf(CardStates::Action::Loss).button);
    SpeedButton26 = button("SpeedButton26", CardStates::TextsOf(CardStates::Action::Return).button);
    SpeedButton27 =
        button("SpeedButton27", CardStates::TextsOf(CardStates::Action::Restore).button);
    SpeedButton28 = button("SpeedButton28", QStringLiteral("清屏"));

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(cboGuaShiFilter);
    searchRow->addWidget(edtGuaShiInput, 1);
    searchRow->addWidget(SpeedButton32);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("查询"), searchRow);
    form->addRow(QStringLiteral("卡号"), edtgsNo);
    form->addRow(QStringLiteral("姓名"), edtgsName);
    form->addRow(QStringLiteral("电话"), edtgsTel);
    form->addRow(QStringLiteral("积分"), edtgsJifen);
    form->addRow(QStringLiteral("余额"), edtgsYu);
    form->addRow(QStringLiteral("状态"), edtgsState);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {SpeedButton13, SpeedButton26, SpeedButton27, SpeedButton28}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();

    // Enter in the search text and the query button both run the same search.
    connect(edtGuaShiInput, &QLineEdit::returnPressed, this,
            Guarded([this] { SpeedButton32Click(); }));
    connect(SpeedButton32, &QPushButton::clicked, this, Guarded([this] { SpeedButton32Click(); }));
    connect(SpeedButton13, &QPushButton::clicked, this, Guarded([this] { SpeedButton13Click(); }));
    connect(SpeedButton26, &QPushButton::clicked, this, Guarded([this] { SpeedButton26Click(); }));
    connect(SpeedButton27, &QPushButton::clicked, this, Guarded([this] { SpeedButton27Click(); }));
    connect(SpeedButton28, &QPushButton::clicked, this, Guarded([this] { SpeedButton28Click(); }));
}

void TPageCardLoss::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Each visit starts in search mode with the action buttons off; the boxes keep whatever text
    // they held.
    allowSearch(true);
    edtgsNo->setFocus();
}

// Searching and acting on a found member exclude each other.
void TPageCardLoss::allowSearch(bool searching) {
    for (QPushButton* b : {SpeedButton13, SpeedButton26, SpeedButton27}) {
        b->setEnabled(!searching);
    }
    SpeedButton32->setEnabled(searching);
    // Whether edtgsNo is enabled doubles as the mode flag that runAction checks.
    edtgsNo->setEnabled(searching);
    edtGuaShiInput->setEnabled(searching);
    cboGuaShiFilter->setEnabled(searching);
}

void TPageCardLoss::SpeedButton28Click() {
    // Clearing also ends acting mode, so no action can run against an emptied card box.
    allowSearch(true);
    for (QLineEdit* e :
         {edtgsNo, edtgsName, edtgsState, edtgsTel, edtgsJifen, edtgsYu, edtGuaShiInput}) {
        e->clear();
    }
    edtGuaShiInput->setFocus();
}

void TPageCardLoss::SpeedButton32Click() {
    Tdmm& dmm = *m_main.dmm;
    const MemberSearch::Result found = MemberSearch::Find(
        dmm.cnn, MemberSearch::FilterOf(cboGuaShiFilter->currentText()), edtGuaShiInput->text());
    // Nothing returns silently and keeps the display. NoFilter only prompts. None and Several
    // clear the member boxes and return to search mode while keeping the search text. Only One
    // falls through to fill the boxes.
    switch (found.found) {
    case MemberSearch::Found::Nothing:
        return;
    case MemberSearch::Found::NoFilter:
        MessageBox(MemberSearch::NoFilterText(), QStringLiteral("提示"), MessageIcon::Information);
        return;
    case MemberSearch::Found::None:
    case MemberSearch::Found::Several:
        allowSearch(true);
        for (QLineEdit* e : {edtgsNo, edtgsName, edtgsTel, edtgsState, edtgsJifen, edtgsYu}) {
            e->clear();
        }
        if (found.found == MemberSearch::Found::None) {
            MessageBox(MemberSearch::NoMemberText(), QStringLiteral("错误"), MessageIcon::Error);
        } else {
            ShowMessage(MemberSearch::SeveralText());
        }
        return;
    case MemberSearch::Found::One:
        break;
    }
    edtgsNo->setText(found.cardNo);
    // The retail customer's number is shown but no details are loaded. The page stays in search
    // mode, so no action can target that number.
    if (found.cardNo == MemberSearch::RetailCustomer()) {
        return;
    }
    // A card whose level is missing shows nothing more.
    if (!dmm.OpenCheckMember(found.cardNo) ||
        dmm.aqyCheckMember->text(0, QStringLiteral("CardNo")) != found.cardNo) {
        // Closing on this path too keeps aqyCheckMember closed on every exit from the look-up.
        dmm.aqyCheckMember->close();
        return;
    }
    edtgsName->setText(dmm.aqyCheckMember->text(0, QStringLiteral("Pname")));
    edtgsTel->setText(dmm.aqyCheckMember->text(0, QStringLiteral("Tel")));
    edtgsState->setText(dmm.aqyCheckMember->text(0, QStringLiteral("CardState")));
    dmm.aqyCheckMember->close();
    // Missing points or balance show as a default Money. Both sum queries are closed once both
    // values have been read.
    edtgsJifen->setText(dmm.Points(found.cardNo).value_or(Money()).toString());
    edtgsYu->setText(dmm.Balance(found.cardNo).value_or(Money()).toString());
    dmm.aqySumYue->close();
    dmm.aqySumJIfen->close();
    // Only a single, non-retail member whose check row matched switches the page to acting mode.
    allowSearch(false);
}

void TPageCardLoss::SpeedButton13Click() {
    runAction(CardStates::Action::Loss);
}
void TPageCardLoss::SpeedButton26Click() {
    runAction(CardStates::Action::Return);
}
void TPageCardLoss::SpeedButton27Click() {
    runAction(CardStates::Action::Restore);
}

void TPageCardLoss::runAction(CardStates::Action action) {
    const QString cardNo = edtgsNo->text();
    // An empty card box, or enabled search controls, mean the last search accepted no member, so
    // nothing is changed.
    if (cardNo.isEmpty() || edtgsNo->isEnabled() || SpeedButton32->isEnabled()) {
        return;
    }
    const CardStates::Texts& t = CardStates::TextsOf(action);
    if (!AskYesNo(t.question, QStringLiteral("确定"), MessageIcon::None)) {
        return;
    }
    // A false result shows the card-gone text and leaves the displayed state and the log
    // untouched.
    if (!CardStates::SetState(m_main.dmm->cnn, cardNo, t.state)) {
        MessageBox(CardStates::CardGoneText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    edtgsState->setText(t.state);
    m_main.WriteAppLog(m_main.CurUserNo, t.log, Clock::Now());
    // The state stands whatever becomes of its message.
    RunGuarded([&] {
        // Compose gets the SMS switch, the settings and the IsGua/Gua keys. An empty result sends
        // no message.
        const std::optional<QString> text = MemberNotice::Compose(
            m_main.SmsEnabled, m_main.Ini(), QStringLiteral("IsGua"), QStringLiteral("Gua"),
            edtgsName->text(), cardNo, m_main.dmm->ServerNow(), t.button);
        if (text) {
            m_main.SendSmsText(*text, edtgsTel->text());
        }
    });
    // The success box shows after the guarded block whether or not the message was sent.
    MessageBox(t.success, QStringLiteral("提示"), MessageIcon::Warning);
}
