/*
 * Page "a6" moves a member to a new card number in three steps. 查询 finds one member through
 * MemberSearch and shows his details. 核对卡 checks the new number with CardChange::CheckNewNumber.
 * 确定换卡 runs CardChange::Change, logs the change and may send a text message. Each step enables
 * only the controls of the next one, and 重输, which SetUp also runs, goes back to the first. The
 * hidden lblChang111Yue keeps the balance text found by the search, for the negative-balance check
 * before the change.
 */
#include "TPageCardChange.h"

#include "CardChange.h"
#include "Clock.h"
#include "ErrorGuard.h"
#include "MemberNotice.h"
#include "MemberSearch.h"
#include "Messages.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString nameCaption = QStringLiteral("姓名: ");
const QString telCaption = QStringLiteral("电话: ");
const QString balanceCaption = QStringLiteral("余额：");

} // namespace

TPageCardChange::TPageCardChange(TfrmMain& main) : TPage(main, QStringLiteral("a6")) {
    auto edit = [](const char* name, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto label = [](const char* name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    edtChangCardName = edit("edtChangCardName", false);
    cboChangFilter = new QComboBox;
    cboChangFilter->setObjectName(QStringLiteral("cboChangFilter"));
    cboChangFilter->addItems(MemberSearch::FilterItems());
    // No filter is selected at start, so currentText() is empty until the operator picks one.
    cboChangFilter->setCurrentIndex(-1);
    edtchangOldNo = edit("edtchangOldNo", true);
    edtChangeNewNo = edit("edtChangeNewNo", false);
    lblChangName = label("lblChangName", nameCaption);
    lblChangTel = label("lblChangTel", telCaption);
    lblChangYuE = label("lblChangYuE", balanceCaption);
    // This label is hidden and holds the raw balance text that 确定换卡 parses. It stays "0" when the
    // member has no balance.
    lblChang111Yue = label("lblChang111Yue", QStringLiteral("0"));
    lblChang111Yue->setVisible(false);
    SpeedButton23 = button("SpeedButton23", QStringLiteral("查询"));
    SpeedButton22 = button("SpeedButton22", QStringLiteral("核对卡"));
    SpeedButton10 = button("SpeedButton10", QStringLiteral("确定换卡"));
    SpeedButton6 = button("SpeedButton6", QStringLiteral("重输"));

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(cboChangFilter);
    searchRow->addWidget(edtChangCardName, 1);
    searchRow->addWidget(SpeedButton23);
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(edtChangeNewNo, 1);
    newRow->addWidget(SpeedButton22);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("查询"), searchRow);
    form->addRow(QStringLiteral("原卡号"), edtchangOldNo);
    form->addRow(lblChangName);
    form->addRow(lblChangTel);
    form->addRow(lblChangYuE);
    form->addRow(QStringLiteral("新卡号"), newRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton10);
    buttons->addWidget(SpeedButton6);
    buttons->addStretch();
    auto* guide =
        new QLabel(QStringLiteral("换卡流程：\n1、先点 查询\n2、后点 核对卡\n3、再点 确定换卡"));
    auto* note = new QLabel(QStringLiteral("(需要身份证原件核对姓名,以免弄错卡)"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(guide);
    layout->addWidget(note);
    layout->addWidget(lblChang111Yue);
    layout->addStretch();

    connect(SpeedButton23, &QPushButton::clicked, this, Guarded([this] { SpeedButton23Click(); }));
    connect(SpeedButton22, &QPushButton::clicked, this, Guarded([this] { SpeedButton22Click(); }));
    connect(SpeedButton10, &QPushButton::clicked, this, Guarded([this] { SpeedButton10Click(); }));
    connect(SpeedButton6, &QPushButton::clicked, this, Guarded([this] { SpeedButton6Click(); }));
}

// CardTaker's confirm button is 核对卡, the step that checks the number in cardBox().
QAbstractButton* TPageCardChange::confirmButton() const {
    return SpeedButton22;
}

// Each visit starts from the 重输 state. The search text and filter are kept.
void TPageCardChange::SetUp(const QString& button) {
    Q_UNUSED(button);
    SpeedButton6Click();
}

// Puts back the bare captions and the hidden balance "0".
void TPageCardChange::clearMember() {
    lblChangName->setText(nameCaption);
    lblChangTel->setText(telCaption);
    lblChangYuE->setText(balanceCaption);
    lblChang111Yue->setText(QStringLiteral("0"));
}

// Only 查询 stays enabled, and the new-number box is locked until a member is found. 重输 itself is
// never disabled, so it is always the way back.
void TPageCardChange::SpeedButton6Click() {
    SpeedButton10->setEnabled(false);
    SpeedButton22->setEnabled(false);
    SpeedButton23->setEnabled(true);
    edtChangeNewNo->setEnabled(false);
    edtchangOldNo->clear();
    edtChangeNewNo->clear();
    clearMember();
}

void TPageCardChange::SpeedButton23Click() {
    const QSqlDatabase& db = m_main.dmm->cnn;
    const MemberSearch::Result found = MemberSearch::Find(
        db, MemberSearch::FilterOf(cboChangFilter->currentText()), edtChangCardName->text());
    // Only a single match goes on. "None" also clears any member shown before, while "Several"
    // leaves the page as it was.
    switch (found.found) {
    case MemberSearch::Found::Nothing:
        return;
    case MemberSearch::Found::NoFilter:
        MessageBox(MemberSearch::NoFilterText(), QStringLiteral("提示"), MessageIcon::Information);
        return;
    case MemberSearch::Found::None:
        edtchangOldNo->clear();
        clearMember();
        MessageBox(MemberSearch::NoMemberText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case MemberSearch::Found::Several:
        ShowMessage(MemberSearch::SeveralText());
        return;
    case MemberSearch::Found::One:
        break;
    }
    // The retail customer's number is shown, but the steps stop here: 核对卡 stays disabled, so that
    // card cannot be changed.
    edtchangOldNo->setText(found.cardNo);
    if (found.cardNo == MemberSearch::RetailCustomer()) {
        return;
    }
    const std::optional<CardChange::Member> member = CardChange::FindMember(db, found.cardNo);
    if (!member) {
        return; // deleted since the search
    }
    // A retired card's number is cleared, so 确定换卡 would return at its empty-number guard.
    if (member->retired) {
        MessageBox(CardChange::RetiredOldText(), QStringLiteral("错误"), MessageIcon::Error);
        edtchangOldNo->clear();
        return;
    }
    lblChangName->setText(nameCaption + member->Pname);
    lblChangTel->setText(telCaption + member->Tel);
    // The visible label shows zero when there is no balance. The hidden one gets the balance text
    // or "0".
    lblChangYuE->setText(balanceCaption + member->balance.value_or(Money()).toString());
    lblChang111Yue->setText(member->balance ? member->balance->toString() : QStringLiteral("0"));
    SpeedButton22->setEnabled(true);
    edtChangeNewNo->setEnabled(true);
    // 查询 is locked so the member cannot be swapped while his card is being changed.
    SpeedButton23->setEnabled(false);
}

void TPageCardChange::SpeedButton22Click() {
    // The normalised number is written back, so the box shows exactly what was checked. On a
    // problem the box stays open for another try.
    const QString newNo = CardChange::NewNumber(edtChangeNewNo->text());
    edtChangeNewNo->setText(newNo);
    const CardChange::Problem problem =
        CardChange::CheckNewNumber(m_main.dmm->cnn, edtchangOldNo->text(), newNo);
    if (problem != CardChange::Problem::None) {
        const CardChange::Notice n = CardChange::NoticeOf(problem, newNo);
        MessageBox(n.text, n.caption, n.icon);
        return;
    }
    // After a good check, only 确定换卡 is open and the number is frozen.
    SpeedButton10->setEnabled(true);
    edtChangeNewNo->setEnabled(false);
    SpeedButton22->setEnabled(false);
}

void TPageCardChange::SpeedButton10Click() {
    const QString oldNo = edtchangOldNo->text();
    if (oldNo.isEmpty()) {
        return;
    }
    // Display only: the change reads the balance again under the card's lock.
    const std::optional<Money> shown = Money::parse(lblChang111Yue->text());
    // For example, "-5.00" is refused here, while "0" passes. Text that does not parse skips this
    // check.
    if (shown && *shown < Money()) {
        ShowMessage(CardChange::NegativeBalanceText());
        return;
    }
    const QString newNo = CardChange::NewNumber(edtChangeNewNo->text());
    // The same-number refusal comes before the button is disabled, so it leaves 确定换卡 usable.
    if (newNo == oldNo) {
        ShowMessage(CardChange::SameNumberText());
        return;
    }
    // From here the button stays off, whatever follows. A second click cannot run Change twice,
    // and after any refusal below only 重输 goes on.
    SpeedButton10->setEnabled(false);
    if (newNo.isEmpty()) {
        return;
    }

    // Change runs the checks again itself. Each refusal shows the same message as the matching
    // earlier check; a refused new number uses the problem and number Change reports.
    const CardChange::Outcome out = CardChange::Change(m_main.dmm->cnn, oldNo, newNo);
    switch (out.result) {
    case CardChange::Result::Done:
        break;
    case CardChange::Result::SameNumber:
        ShowMessage(CardChange::SameNumberText());
        return;
    case CardChange::Result::NegativeBalance:
        ShowMessage(CardChange::NegativeBalanceText());
        return;
    case CardChange::Result::OldRetired:
        MessageBox(CardChange::RetiredOldText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case CardChange::Result::OldCardGone:
        MessageBox(CardChange::OldCardGoneText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case CardChange::Result::NewRefused: {
        const CardChange::Notice n = CardChange::NoticeOf(out.problem, out.newNo);
        MessageBox(n.text, n.caption, n.icon);
        return;
    }
    }

    // After a change only 重输 remains enabled.
    SpeedButton22->setEnabled(false);
    SpeedButton23->setEnabled(false);
    // One server time is used for both the log line and the message, so they agree.
    const QDateTime serverNow = m_main.dmm->ServerNow();
    m_main.WriteAppLog(m_main.CurUserNo,
                       CardChange::LogText(serverNow, oldNo, out.newNo, m_main.CurShopName),
                       Clock::Now());
    // The card is changed whatever becomes of its message.
    RunGuarded([&] {
        // No text means no message is sent. The message names the old number and the card's holder
        // and goes to the card's phone.
        const std::optional<QString> text = MemberNotice::Compose(
            m_main.SmsEnabled, m_main.Ini(), QStringLiteral("IsGua"), QStringLiteral("Gua"),
            out.card.Pname, oldNo, serverNow, QStringLiteral("补换新卡"));
        if (text) {
            m_main.SendSmsText(*text, out.card.Tel);
        }
    });
    // The done message appears even when composing or sending the text message failed.
    MessageBox(CardChange::DoneText(), QStringLiteral("提示"), MessageIcon::Information);
}
