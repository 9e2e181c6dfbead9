/*
 * Builds the top-up page. The operator looks a member up from the card box, then types an amount
 * and tops up; a reprint button and a clear button sit beside them. The look-up
 * (SpeedButton20Click) locks the card box and enables top-up only for an accepted member. The
 * top-up (SpeedButton1Click) checks the amount through TopUpEntry::Check, asks for a manager's
 * password when TopUp::NeedsManager says so and checks that the card exists. It then runs
 * TopUpEntry::Run and, for a confirmed outcome, stores and prints the receipt. The clear button,
 * also run on each SetUp, brings the page back to the look-up state.
 */
#include "TPageTopUp.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Tdmm.h"
#include "TfrmInputManagePw.h"
#include "TfrmMain.h"
#include "TopUp.h"
#include "TopUpEntry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPageTopUp::TPageTopUp(TfrmMain& main) : TPage(main, QStringLiteral("a1")) {
    auto edit = [](const char* name, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        // Only the card box and the amount box take typing; the others show what the look-up
        // found.
        e->setReadOnly(readOnly);
        return e;
    };
    edtCarNo = edit("edtCarNo", false);
    edtName = edit("edtName", true);
    edtOldYuE = edit("edtOldYuE", true);
    edtzzTel = edit("edtzzTel", true);
    edtChongJinE = edit("edtChongJinE", false);
    edtNewYuE = edit("edtNewYuE", true);

    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        // The buttons are not auto-default; Enter in the card box reaches the look-up only through
        // returnPressed below.
        b->setAutoDefault(false);
        return b;
    };
    SpeedButton20 = button("SpeedButton20", QStringLiteral("确定(&R)"));
    SpeedButton1 = button("SpeedButton1", QStringLiteral("充值(&A)"));
    SpeedButton2 = button("SpeedButton2", QStringLiteral("重打小票(&P)"));
    SpeedButton3 = button("SpeedButton3", QStringLiteral("清屏(&C)"));

    auto* cardRow = new QHBoxLayout;
    cardRow->addWidget(edtCarNo, 1);
    cardRow->addWidget(SpeedButton20);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("卡号"), cardRow);
    form->addRow(QStringLiteral("姓名"), edtName);
    form->addRow(QStringLiteral("余额"), edtOldYuE);
    form->addRow(QStringLiteral("电话"), edtzzTel);
    form->addRow(QStringLiteral("充值金额"), edtChongJinE);
    form->addRow(QStringLiteral("现在余额"), edtNewYuE);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();

    // The amount box's key presses pass through this page's eventFilter first.
    edtChongJinE->installEventFilter(this);
    // Enter in the card box and the confirm button both run the look-up.
    connect(edtCarNo, &QLineEdit::returnPressed, this, Guarded([this] { SpeedButton20Click(); }));
    connect(SpeedButton20, &QPushButton::clicked, this, Guarded([this] { SpeedButton20Click(); }));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
}

QAbstractButton* TPageTopUp::confirmButton() const {
    return SpeedButton20;
}

// The amount box takes digits, the point, Backspace and Enter; other characters are dropped.
// Editing keys and shortcuts (paste included) pass: the top-up checks the text it gets.
bool TPageTopUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtChongJinE && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character of the key's text is tested: typing "a" is swallowed, while "5"
        // or "." go on to TPage::eventFilter and the box. Keys whose text is empty or not
        // printable also pass.
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit() &&
            text.at(0) != QLatin1Char('.')) {
            return true;
        }
    }
    return TPage::eventFilter(watched, event);
}

void TPageTopUp::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Every visit starts from the cleared look-up state.
    SpeedButton3Click();
}

void TPageTopUp::SpeedButton3Click() {
    for (QLineEdit* e : {edtCarNo, edtName, edtChongJinE, edtOldYuE, edtNewYuE, edtzzTel}) {
        e->clear();
    }
    edtCarNo->setFocus();
    // Top-up and reprint stay disabled until a look-up accepts a member, even when a receipt from
    // earlier is kept.
    SpeedButton1->setEnabled(false);
    SpeedButton2->setEnabled(false);
    edtCarNo->setReadOnly(false);
    SpeedButton20->setEnabled(true);
}

void TPageTopUp::SpeedButton20Click() {
    // Clears the previous member's name, balances and amount, so a failed look-up does not leave
    // them beside the new card text.
    for (QLineEdit* e : {edtName, edtOldYuE, edtNewYuE, edtChongJinE}) {
        e->clear();
    }
    const TopUp::LookUpResult found = TopUp::FindMember(*m_main.dmm, edtCarNo->text());
    switch (found.outcome) {
    // NotFound keeps the typed text, NotNormal clears it, and Retired and Accepted both go on to
    // fill the member's fields.
    case TopUp::LookUp::NotFound:
        SpeedButton1->setEnabled(false);
        MessageBox(TopUp::NotFoundText(), QStringLiteral("提示"), MessageIcon::Error);
        return;
    case TopUp::LookUp::NotNormal:
        MessageBox(TopUp::NotNormalText(found.member.state), QStringLiteral("提示"),
                   MessageIcon::Error);
        edtCarNo->clear();
        return;
    case TopUp::LookUp::Retired:
    case TopUp::LookUp::Accepted:
        break;
    }
    const TopUp::Member& m = found.member;
    // The card box takes the card number found, which replaces a phone number typed to find the
    // member.
    edtCarNo->setText(m.cardNo);
    edtName->setText(m.name);
    edtzzTel->setText(m.tel);
    edtOldYuE->setText(m.balance.toString());
    // The new balance starts equal to the old one until the top-up draws its row.
    edtNewYuE->setText(m.balance.toString());
    // A retired member's name, phone and balance stay shown under the message, while the card box
    // is cleared and top-up stays off.
    if (found.outcome == TopUp::LookUp::Retired) {
        MessageBox(TopUp::RetiredText(), QStringLiteral("错误"), MessageIcon::Error);
        edtCarNo->clear();
        SpeedButton1->setEnabled(false);
        return;
    }
    SpeedButton1->setEnabled(true);
    SpeedButton2->setEnabled(true);
    edtChongJinE->setFocus();
    // The card box is locked and confirm is disabled, so the top-up acts on the member just shown
    // until clear or a completed top-up unlocks them.
    edtCarNo->setReadOnly(true);
    SpeedButton20->setEnabled(false);
}

void TPageTopUp::SpeedButton1Click() {
    const QString cardNo = edtCarNo->text().trimmed();
    if (cardNo.isEmpty()) {
        ShowMessage(TopUp::EmptyCardText());
        return;
    }
    const QString oldBalanceText = edtOldYuE->text();
    // Check may rewrite the amount box and shows its own messages, so nothing returned only means
    // stop.
    const std::optional<TopUpEntry::Checked> checked =
        TopUpEntry::Check(edtChongJinE, oldBalanceText);
    if (!checked) {
        return;
    }
    const TopUp::Amount* amount = &checked->amount;
    if (TopUp::NeedsManager(*amount)) {
        // The manager dialog is told the signed-in user's number; any result but OK stops the
        // top-up with a warning.
        TfrmInputManagePw manager(m_main.dmm->cnn, &m_main);
        manager.CheckUserNo = QString::number(m_main.CurUserNo);
        manager.RunModal();
        if (manager.ResultText != QLatin1String("OK")) {
            MessageBox(TopUp::NoManagerText(), QStringLiteral("错误"), MessageIcon::Warning);
            return;
        }
    }
    // The card is checked on the connection just before the run, not taken from the earlier
    // look-up.
    if (!TopUp::CardExists(m_main.dmm->cnn, cardNo)) {
        MessageBox(TopUp::NoSuchCardText(), QStringLiteral("提示"), MessageIcon::Error);
        return;
    }

    // Disabled before the run, so a second click cannot start another top-up while this one is
    // running or after it ends; only a new look-up enables it.
    SpeedButton1->setEnabled(false);
    const TopUp::Outcome out =
        TopUpEntry::Run(m_main, cardNo, *checked,
                        [this](const TopUp::Row& row) { edtNewYuE->setText(row.Remark); });
    if (!TopUpEntry::ShowUnconfirmed(out)) {
        // "充值(&A)" stays disabled: the operator looks the card up again, which shows its
        // balance as it stands now.
        edtCarNo->setReadOnly(false);
        SpeedButton20->setEnabled(true);
        return;
    }

    const RechargeReceipt receipt =
        TopUpReceipt(out, cardNo, edtName->text(), *amount, out.oldBalance.toString());
    // Stored before printing, so a receipt whose print failed can still be reprinted.
    m_lastTopUp = receipt;
    try {
        // Only a std::exception from printing is caught here.
        PrintMainReceipt(m_main, RechargeReceiptJob(receipt));
    } catch (const std::exception&) {
        // The top-up stands without its receipt.
    }

    MessageBox(TopUp::SucceededText(), QStringLiteral("提示"), MessageIcon::Information);
    // After success the card box is cleared and unlocked for the next member; the name and
    // balances stay shown, and top-up stays disabled.
    edtCarNo->setReadOnly(false);
    SpeedButton20->setEnabled(true);
    edtCarNo->clear();
}

void TPageTopUp::SpeedButton2Click() {
    // Nothing is kept until a top-up on this page has been confirmed since the program started.
    if (!m_lastTopUp) {
        ShowMessage(QStringLiteral("没有小重打!"));
        return;
    }
    // The reprint shows the balance before the top-up too, as the first print did.
    PrintMainReceipt(m_main, RechargeReceiptJob(*m_lastTopUp));
}
