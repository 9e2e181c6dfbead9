/*
 * Makes page "a5" a TPageCancelBill of kind Deduction. It exposes the shared controls under this
 * page's field names and lays them out under a group of notes about what a deduction cancellation
 * undoes.
 */
#include "TPageCancelDeduction.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Listed in the field order of Names: bill, card, amount, check, old balance, new balance, check
// button, cancel button.
const TPageCancelBill::Names names = {"edtUndo2No",      "edtUndo2CardNo", "edtUndo2value",
                                      "edtCheckCardNo2", "edtOldYu2",      "edtNewYu2",
                                      "Button2",         "SpeedButton9"};

} // namespace

TPageCancelDeduction::TPageCancelDeduction(TfrmMain& main)
    : TPageCancelBill(main, QStringLiteral("a5"), Cancellation::Kind::Deduction, names),
      edtUndo2No(m_billBox), edtUndo2CardNo(m_cardBox), edtUndo2value(m_valueBox),
      edtCheckCardNo2(m_checkBox), edtOldYu2(m_oldBalanceBox), edtNewYu2(m_newBalanceBox),
      Button2(m_checkButton), SpeedButton9(m_cancelButton) {
    auto* notes = new QGroupBox(QStringLiteral("撤销扣费(冲红)"));
    auto* lines = new QVBoxLayout(notes);
    for (const QString& line :
         {QStringLiteral("注意事项"), QStringLiteral("一、扣费金额撤销掉,即扣除的金额返还到余额."),
          QStringLiteral("二、会员积分给撤销掉，即扣除掉当时的积分."),
          QStringLiteral("三、该单对应的销售物或服务项目的销售记录被清除.")}) {
        lines->addWidget(new QLabel(line));
    }
    // The check box here is labelled 核对卡号, and SetUp leaves it open from the start.
    lay(notes, QStringLiteral("金额："), QStringLiteral("核对卡号"));
}
