/*
 * Shows the store's most recent top-up and most recent deduction in read-only boxes, each with a
 * button that prints its receipt again. Each SetUp calls fbtnReptPrintClick, which reloads both
 * bills through LastBill::Of and keeps them in m_topUp and m_deduction. The reprint buttons print
 * from those stored bills, not from the box text; only an empty serial box is read, and it stops
 * the print. The receipt's earlier balance is not stored but worked back from the balance after
 * and the amount.
 */
#include "TPageReprint.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "Receipts.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a named box the operator can read and copy from but not type into.
QLineEdit* readOnlyEdit(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

// Lays out one bill: serial, card and amount in a row, then the hint and the button beneath; the
// returned group box owns every widget passed in once the layouts are set.
QGroupBox* group(const QString& title, QLineEdit* sn, QLineEdit* cardNo, QLineEdit* amount,
                 QPushButton* button) {
    auto* box = new QGroupBox(title);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("单号")));
    row->addWidget(sn);
    row->addWidget(new QLabel(QStringLiteral("卡号")));
    row->addWidget(cardNo);
    row->addWidget(new QLabel(QStringLiteral("金额")));
    row->addWidget(amount);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("(显示最后一单小票供打印)")));
    bottom->addStretch();
    bottom->addWidget(button);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(row);
    layout->addLayout(bottom);
    return box;
}

// Throws AppError naming the field and its text when the text is not a number, so the reprint
// stops before anything is printed.
Money moneyOf(const QString& text, const QString& what) {
    const std::optional<Money> m = Money::parse(text);
    if (!m) {
        throw AppError(QStringLiteral("%1“%2”不是数字。").arg(what, text));
    }
    return *m;
}

} // namespace

TPageReprint::TPageReprint(TfrmMain& main) : TPage(main, QStringLiteral("a2")) {
    edtRep1SN = readOnlyEdit("edtRep1SN");
    edtRep1CardNo = readOnlyEdit("edtRep1CardNo");
    edtRep1Amt = readOnlyEdit("edtRep1Amt");
    edtRep2SN = readOnlyEdit("edtRep2SN");
    edtRep2CardNo = readOnlyEdit("edtRep2CardNo");
    edtRep2Amt = readOnlyEdit("edtRep2Amt");
    SpeedButton4 = Named(new QPushButton(QStringLiteral("重新打印")), "SpeedButton4");
    SpeedButton5 = Named(new QPushButton(QStringLiteral("重新打印")), "SpeedButton5");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("重打最后单充值小票"), edtRep1SN, edtRep1CardNo,
                            edtRep1Amt, SpeedButton4));
    layout->addWidget(group(QStringLiteral("重打最后扣费小票"), edtRep2SN, edtRep2CardNo,
                            edtRep2Amt, SpeedButton5));
    layout->addStretch();

    connect(SpeedButton4, &QPushButton::clicked, this, Guarded([this] { SpeedButton4Click(); }));
    connect(SpeedButton5, &QPushButton::clicked, this, Guarded([this] { SpeedButton5Click(); }));
}

void TPageReprint::SetUp(const QString& button) {
    Q_UNUSED(button);
    fbtnReptPrintClick();
}

void TPageReprint::fbtnReptPrintClick() {
    // Row type 1 fills the first (top-up) group and row type 2 the second (deduction) group; each
    // result replaces the stored bill, including with nullopt when none is found.
    m_topUp = loadLast(1, edtRep1SN, edtRep1CardNo, edtRep1Amt);
    m_deduction = loadLast(2, edtRep2SN, edtRep2CardNo, edtRep2Amt);
}

std::optional<TPageReprint::Bill> TPageReprint::loadLast(int rType, QLineEdit* sn,
                                                         QLineEdit* cardNo, QLineEdit* amount) {
    // The boxes are cleared first so that a missing bill leaves them empty rather than still
    // showing an earlier one.
    sn->clear();
    cardNo->clear();
    amount->clear();
    const std::optional<Bill> last = LastBill::Of(*m_main.dmm, rType);
    if (!last) {
        return std::nullopt;
    }
    const Bill& b = *last;
    sn->setText(b.Rsn);
    cardNo->setText(b.CardNo);
    amount->setText(b.Rvalue);
    return b;
}

void TPageReprint::SpeedButton4Click() {
    reprint(m_topUp, edtRep1SN, false);
}

void TPageReprint::SpeedButton5Click() {
    reprint(m_deduction, edtRep2SN, true);
}

void TPageReprint::reprint(const std::optional<Bill>& bill, const QLineEdit* sn, bool deduction) {
    // Returns silently, with no message, when there is no bill, the serial box is empty or receipt
    // printing is switched off.
    if (!bill || sn->text().isEmpty() || !ReceiptPrintingOn(ReceiptSettingsOf(m_main))) {
        return;
    }
    const Money value = moneyOf(bill->Rvalue, QStringLiteral("金额"));
    // Remark is read as the balance after the bill.
    const Money after = moneyOf(bill->Remark, QStringLiteral("余额"));
    RechargeReceipt r;
    r.title = deduction ? QStringLiteral("扣费小票(重打)") : QStringLiteral("充值小票(重打)");
    r.bill = bill->Rsn;
    r.date = bill->Rdate;
    r.cardNo = bill->CardNo;
    r.name = bill->name;
    r.amountLine = (deduction ? QStringLiteral("扣费金额：") : QStringLiteral("充值金额：")) +
                   value.toString();
    r.balance = after.toString();
    // Deducting 30.00 and leaving 70.00 gives an earlier balance of 100.00; topping up 50.00 to
    // reach 150.00 also gives 100.00.
    r.lastBalance = (deduction ? after + value : after - value).toString();
    PrintMainReceipt(m_main, RechargeReceiptJob(r));
    MessageBox(QStringLiteral("重新打印成功!"), QStringLiteral("提示"), MessageIcon::Information);
}
