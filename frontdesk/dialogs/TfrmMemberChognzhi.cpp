/*
 * Tops up a member's card from the sale page. OpenForSale checks the sale page's state, builds the
 * dialog on the stack, fills the read-only card, name and balance boxes and runs it modally. 充值
 * first validates the amount with TopUpEntry::Check and then runs the top-up through
 * TopUpEntry::Run. After that it prints a receipt, calls MemberCheck and closes. Only 充值金额 takes
 * input.
 */
#include "TfrmMemberChognzhi.h"

#include "Clock.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Receipts.h"
#include "Tdmm.h"
#include "TfrmMain.h"
#include "TopUp.h"
#include "TopUpEntry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmMemberChognzhi::TfrmMemberChognzhi(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmMemberChognzhi"));
    setWindowTitle(QStringLiteral("会员充值"));

    // Only the amount box is editable. The others are display fields, filled by OpenForSale and,
    // after a top-up, by the callback given to Run.
    auto edit = [](const char* name, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    edtNo = edit("edtNo", true);
    edtName = edit("edtName", true);
    edtYu = edit("edtYu", true);
    edtXianYu = edit("edtXianYu", true);
    edtChongzhi = edit("edtChongzhi", false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员卡号"), edtNo);
    form->addRow(QStringLiteral("会员姓名"), edtName);
    form->addRow(QStringLiteral("卡 余 额"), edtYu);
    form->addRow(QStringLiteral("充值金额"), edtChongzhi);
    form->addRow(QStringLiteral("现在余额"), edtXianYu);

    Button1 = Named(new QPushButton(QStringLiteral("充值")), "Button1");
    // Neither button is auto-default, so pressing Enter in the amount box does not press 充值.
    Button1->setAutoDefault(false);
    Button2 = Named(new QPushButton(QStringLiteral("取消")), "Button2");
    Button2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
}

void TfrmMemberChognzhi::OpenForSale(TfrmMain& main, const QString& cardBoxText,
                                     bool cardBoxEnabled, const QString& memberName,
                                     const QString& balanceText,
                                     std::function<void()> memberCheck) {
    if (cardBoxText == QLatin1String("00")) {
        ShowMessage(QStringLiteral("零售客户无需充值."));
        return;
    }
    if (cardBoxEnabled) {
        ShowMessage(QStringLiteral("先输入“会员卡号”"));
        return;
    }
    // The dialog lives only for this call, and RunModal blocks until it closes. Nothing is
    // returned; the sale page learns of a top-up only through memberCheck.
    TfrmMemberChognzhi dialog(main);
    dialog.edtNo->setText(cardBoxText);
    dialog.edtName->setText(memberName);
    dialog.edtYu->setText(balanceText);
    // Both balance boxes start at the card's current balance. 现在余额 changes only when Run's
    // callback reports the new row.
    dialog.edtXianYu->setText(balanceText);
    dialog.MemberCheck = std::move(memberCheck);
    dialog.RunModal();
}

// Centred on the screen, not on the main window.
void TfrmMemberChognzhi::FormShow() {
    if (QScreen* s = screen()) {
        // adjustSize runs first so that rect() has the final size. Example: the available area is
        // centred at (960, 520) and the dialog is 300 by 200. Then rect().center() is (149, 99),
        // and the dialog moves to (811, 421).
        adjustSize();
        move(s->availableGeometry().center() - rect().center());
    }
}

void TfrmMemberChognzhi::Button1Click() {
    const std::optional<TopUpEntry::Checked> checked =
        TopUpEntry::Check(edtChongzhi, edtYu->text());
    // When Check gives nothing back, the button is still enabled, so the amount can be corrected
    // and tried again.
    if (!checked) {
        return;
    }
    // amount points into checked, which lives until the method ends, so it stays valid for the
    // receipt below.
    const TopUp::Amount* amount = &checked->amount;

    const QString cardNo = edtNo->text();
    // Disabled until the sale page looks the card up again: a second press after a failure or
    // an unknown outcome could top the card up twice.
    Button1->setEnabled(false);
    // The callback writes the Remark of the row it is given into 现在余额.
    const TopUp::Outcome out =
        TopUpEntry::Run(m_main, cardNo, *checked,
                        [this](const TopUp::Row& row) { edtXianYu->setText(row.Remark); });
    // When ShowUnconfirmed returns false, the method stops here. The button stays disabled and the
    // dialog stays open.
    if (!TopUpEntry::ShowUnconfirmed(out)) {
        return;
    }

    // The receipt takes the old balance from the outcome, not from the text of 卡 余 额.
    const RechargeReceipt receipt =
        TopUpReceipt(out, cardNo, edtName->text(), *amount, out.oldBalance.toString());
    try {
        PrintMainReceipt(m_main, RechargeReceiptJob(receipt));
    } catch (const std::exception&) {
        // The top-up stands without its receipt.
    }

    MessageBox(TopUp::SucceededText(), QStringLiteral("提示"), MessageIcon::Information);
    Button1->setEnabled(false);
    // MemberCheck is empty when the dialog was not opened through OpenForSale. The test avoids
    // calling an empty std::function, which would throw std::bad_function_call.
    if (MemberCheck) {
        MemberCheck();
    }
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmMemberChognzhi::Button2Click() {
    // Closing without a top-up leaves ResultText untouched.
    close();
}
