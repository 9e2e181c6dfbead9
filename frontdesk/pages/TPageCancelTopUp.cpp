/*
 * Makes page "a4" a TPageCancelBill of kind TopUp. It exposes the shared controls under this
 * page's field names and lays them out under the three steps the operator follows.
 */
#include "TPageCancelTopUp.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Listed in the field order of Names: bill, card, amount, check, old balance, new balance, check
// button, cancel button.
const TPageCancelBill::Names names = {"edtUndo1No",     "edtUndo1CardNo", "edtUndo1Value",
                                      "edtCheckCardNo", "edtOldYu1",      "edtNewYu1",
                                      "SpeedButton21",  "SpeedButton8"};

} // namespace

TPageCancelTopUp::TPageCancelTopUp(TfrmMain& main)
    : TPageCancelBill(main, QStringLiteral("a4"), Cancellation::Kind::TopUp, names),
      edtUndo1No(m_billBox), edtUndo1CardNo(m_cardBox), edtUndo1Value(m_valueBox),
      edtCheckCardNo(m_checkBox), edtOldYu1(m_oldBalanceBox), edtNewYu1(m_newBalanceBox),
      SpeedButton21(m_checkButton), SpeedButton8(m_cancelButton) {
    auto* steps = new QGroupBox(QStringLiteral("撤销充值(冲红)"));
    auto* lines = new QVBoxLayout(steps);
    lines->addWidget(new QLabel(QStringLiteral("第一步：输入要撤销的原单号，按回车。")));
    lines->addWidget(new QLabel(QStringLiteral("第二步：按\"读卡核对卡号\"核对该单的卡号。")));
    lines->addWidget(new QLabel(QStringLiteral("第三步：按\"确定撤销\"。")));
    // The check box opens only after a bill is found, so its label asks for the card number.
    lay(steps, QStringLiteral("金额：(该单所充金额)"), QStringLiteral("输入卡号"));
}
