#pragma once

#include "LastBill.h"
#include "TPage.h"

#include <optional>

class QLineEdit;
class QPushButton;

// Page "a2": the most recent top-up and the most recent deduction of the whole store, each with
// a button that prints its receipt again.
class TPageReprint : public TPage {
    Q_OBJECT

public:
    explicit TPageReprint(TfrmMain& main);

    void SetUp(const QString& button) override;

    // A money row as the page loaded it.
    using Bill = LastBill;

    QLineEdit* edtRep1SN = nullptr;
    QLineEdit* edtRep1CardNo = nullptr;
    QLineEdit* edtRep1Amt = nullptr;
    QPushButton* SpeedButton4 = nullptr; // 重新打印 (top-up)
    QLineEdit* edtRep2SN = nullptr;
    QLineEdit* edtRep2CardNo = nullptr;
    QLineEdit* edtRep2Amt = nullptr;
    QPushButton* SpeedButton5 = nullptr; // 重新打印 (deduction)

    void fbtnReptPrintClick();
    void SpeedButton4Click();
    void SpeedButton5Click();

    const std::optional<Bill>& ReprintTopUp() const { return m_topUp; }
    const std::optional<Bill>& ReprintDeduction() const { return m_deduction; }

private:
    std::optional<Bill> loadLast(int rType, QLineEdit* sn, QLineEdit* cardNo, QLineEdit* amount);
    void reprint(const std::optional<Bill>& bill, const QLineEdit* sn, bool deduction);

    std::optional<Bill> m_topUp;
    std::optional<Bill> m_deduction;
};
