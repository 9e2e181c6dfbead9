/*
 * Lays out the controls shared by the two bill cancellation pages and runs their three steps.
 * Enter in the bill box looks the bill up with Cancellation::FindBill. The card check compares the
 * typed number with the bill and reads the card's balance. The cancel button runs
 * Cancellation::Run, then prints a receipt and writes two log lines. The per-visit state lives in
 * m_bill and m_checkedBalance, which SetUp resets. Every change of the bill box disables both
 * buttons, so the steps can only be taken in order. Subclasses call lay once in their constructor
 * to place the controls under their own notes.
 */
#include "TPageCancelBill.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Receipts.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPageCancelBill::TPageCancelBill(TfrmMain& main, const QString& name, Cancellation::Kind kind,
                                 const Names& names)
    : TPage(main, name), m_kind(kind) {
    // The object names come from Names, so each subclass's controls keep the names other code
    // looks them up by. Boxes the page fills itself are read-only.
    auto edit = [](const char* objectName, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(objectName));
        e->setReadOnly(readOnly);
        return e;
    };
    m_billBox = edit(names.bill, false);
    m_cardBox = edit(names.cardNo, true);
    // Masked with "*" whatever the style's own password character.
    m_cardBox->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    m_valueBox = edit(names.value, true);
    m_checkBox = edit(names.check, false);
    m_oldBalanceBox = edit(names.oldBalance, true);
    m_newBalanceBox = edit(names.newBalance, true);
    // With auto-default off, neither button takes over Enter, which the bill box uses for its
    // look-up.
    auto button = [](const char* objectName, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(objectName));
        b->setAutoDefault(false);
        return b;
    };
    m_checkButton = button(names.checkButton, QStringLiteral("读卡核对卡号"));
    m_cancelButton = button(names.cancelButton, QStringLiteral("确定撤销"));

    // Letters typed into the bill box are turned to upper case.
    connect(m_billBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only a real change is written back, because setText moves the cursor to the end. For
        // example, typing "a" into "XY" at position 1 gives "XaY"; it is set to "XAY" and the
        // cursor returns to 2. setText emits textChanged but not textEdited, so this handler does
        // not run again.
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = m_billBox->cursorPosition();
            m_billBox->setText(upper);
            m_billBox->setCursorPosition(at);
        }
    });
    // textChanged also fires for programmatic changes, such as the clears in SetUp and the
    // upper-casing above, so each of them locks both buttons again.
    connect(m_billBox, &QLineEdit::textChanged, this, [this] { billChanged(); });
    connect(m_billBox, &QLineEdit::returnPressed, this, Guarded([this] { billEntered(); }));
    connect(m_checkButton, &QPushButton::clicked, this, Guarded([this] { checkCard(); }));
    connect(m_cancelButton, &QPushButton::clicked, this, Guarded([this] { cancelBill(); }));
}

// Builds the page's layout in this order: the notes, then the form (bill, card, amount, check box
// with its button, old and new balance), then the cancel button pushed right. Creating
// QVBoxLayout(this) installs it on the page, so this is called once.
void TPageCancelBill::lay(QWidget* notes, const QString& valueLabel, const QString& checkLabel) {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原单号：(回车)"), m_billBox);
    form->addRow(QStringLiteral("卡号："), m_cardBox);
    form->addRow(valueLabel, m_valueBox);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(m_checkBox, 1);
    checkRow->addWidget(m_checkButton);
    form->addRow(checkLabel, checkRow);
    form->addRow(QStringLiteral("原余额："), m_oldBalanceBox);
    form->addRow(QStringLiteral("现余额："), m_newBalanceBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notes);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
}

// Starts a fresh visit: it forgets the bill and the checked balance, empties every box and locks
// both buttons, so one visit cancels at most one bill.
void TPageCancelBill::SetUp(const QString& button) {
    Q_UNUSED(button);
    m_bill.reset();
    m_checkedBalance = Money();
    for (QLineEdit* e :
         {m_billBox, m_cardBox, m_valueBox, m_checkBox, m_oldBalanceBox, m_newBalanceBox}) {
        e->clear();
    }
    // The card number stays hidden until a card check passes.
    maskCard(true);
    m_cancelButton->setEnabled(false);
    m_checkButton->setEnabled(false);
    m_billBox->setEnabled(true);
    // The top-up page opens its check box once a bill is found; the deduction page keeps it open.
    m_checkBox->setEnabled(m_kind == Cancellation::Kind::Deduction);
    m_billBox->setFocus();
}

void TPageCancelBill::maskCard(bool masked) {
    m_cardBox->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void TPageCancelBill::billChanged() {
    // Every bill is looked up with Enter before it can be checked and cancelled.
    m_checkButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
}

// BillNoOf normalises the typed text. An empty result stops here, as does a disabled bill box,
// which means a bill is already held this visit. The disabled check also covers calls through the
// subclasses' KeyPress wrappers.
void TPageCancelBill::billEntered() {
    const QString billNo = Cancellation::BillNoOf(m_billBox->text());
    if (billNo.isEmpty() || !m_billBox->isEnabled()) {
        return;
    }
    const std::optional<Cancellation::Bill> found =
        Cancellation::FindBill(m_main.dmm->cnn, m_kind, billNo);
    if (!found) {
        MessageBox(Cancellation::UnknownBillText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // On a hit the bill is kept. The card number is shown masked with the amount, the bill box is
    // locked, and the check box is opened and focused for the card number.
    m_bill = found;
    maskCard(true);
    m_cardBox->setText(found->CardNo);
    m_valueBox->setText(found->Rvalue.toString());
    m_checkButton->setEnabled(true);
    m_billBox->setEnabled(false);
    m_checkBox->setEnabled(true);
    m_checkBox->setFocus();
}

// The bill must already be held and must carry a card number. Both balance boxes are cleared
// first, so a failed check leaves no old figures on screen.
void TPageCancelBill::checkCard() {
    if (!m_bill || m_cardBox->text().isEmpty()) {
        ShowMessage(Cancellation::NoBillYetText());
        return;
    }
    m_oldBalanceBox->clear();
    m_newBalanceBox->clear();
    if (!Cancellation::CardMatches(*m_bill, m_checkBox->text())) {
        MessageBox(Cancellation::CardMismatchText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // A card without a balance reads as zero (Money()). This value feeds only the early refusals
    // in cancelBill.
    m_checkedBalance = m_main.dmm->Balance(m_bill->CardNo).value_or(Money());
    m_main.dmm->aqySumYue->close();
    m_oldBalanceBox->setText(m_checkedBalance.toString());
    // The card number is shown in clear only after it matched. Enabling cancel and disabling the
    // check fixes the order check-then-cancel. The top-up page also locks the typed number, while
    // the deduction page leaves it open.
    maskCard(false);
    m_cancelButton->setEnabled(true);
    m_checkButton->setEnabled(false);
    if (m_kind == Cancellation::Kind::TopUp) {
        m_checkBox->setEnabled(false);
    }
}

// There are three guards: a bill number in the box, a held bill, and an enabled cancel button,
// which only a passed card check gives. They also hold when the Click wrappers call this directly.
void TPageCancelBill::cancelBill() {
    if (Cancellation::BillNoOf(m_billBox->text()).isEmpty() || !m_bill ||
        !m_cancelButton->isEnabled()) {
        return;
    }
    const Cancellation::Bill bill = *m_bill;
    // The member's name is read before Run, for the receipt.
    const QString name = m_main.dmm->MemberNameOf(bill.CardNo);
    // The refusals as the card check left the card; the cancellation checks again under the
    // card's lock.
    const Cancellation::Refusal early =
        Cancellation::Check(m_main.dmm->cnn, bill, m_checkedBalance);
    if (early != Cancellation::Refusal::None) {
        MessageBox(Cancellation::RefusalText(early), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // The start line is logged before Run, so an attempt is recorded even when Run refuses it.
    m_main.WriteAppLog(m_main.CurUserNo, Cancellation::StartLog(m_kind, bill.Rsn), Clock::Now());

    Cancellation::Who who;
    who.userNo = m_main.CurUserNo;
    who.shopNo = m_main.CurShopNo;
    who.cipherKey = m_main.CipherKey;
    const Cancellation::Outcome out = Cancellation::Run(*m_main.dmm, bill, who);
    // On a refusal the old balance box shows the balance Run read, which can differ from the one
    // shown at the card check.
    if (out.refusal != Cancellation::Refusal::None) {
        m_oldBalanceBox->setText(out.balanceBefore.toString());
        MessageBox(Cancellation::RefusalText(out.refusal), QStringLiteral("错误"),
                   MessageIcon::Error);
        return;
    }
    m_oldBalanceBox->setText(out.balanceBefore.toString());
    m_newBalanceBox->setText(out.balanceAfter.toString());
    // After success both buttons and the bill box stay locked, so only SetUp (the page's feature
    // button) starts the next bill.
    m_cancelButton->setEnabled(false);
    m_checkButton->setEnabled(false);

    // The receipt carries the cancellation's own number and date from the outcome, the bill's
    // amount, and the balance after the cancellation.
    CancellationReceipt receipt;
    receipt.kind = m_kind;
    receipt.bill = out.Usn;
    receipt.date = out.Udate;
    receipt.cardNo = bill.CardNo;
    receipt.name = name;
    receipt.amount = bill.Rvalue.toString();
    receipt.balance = out.balanceAfter.toString();
    try {
        PrintMainReceipt(m_main, CancellationReceiptJob(receipt));
    } catch (const std::exception&) {
        // The cancellation stands without its receipt.
    }
    MessageBox(Cancellation::DoneText(m_kind), QStringLiteral("提示"), MessageIcon::Information);
    // The done line is logged only after the operator has closed the message.
    m_main.WriteAppLog(m_main.CurUserNo, Cancellation::DoneLog(m_kind, bill.Rsn), Clock::Now());
}
