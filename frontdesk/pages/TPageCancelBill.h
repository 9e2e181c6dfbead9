#pragma once

#include "Cancellation.h"
#include "TPage.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// What the two cancellation pages share: enter the bill number and press Enter, check the card
// against the bill, cancel. Each visit cancels at most one bill; the page's feature button starts
// the next. The rules live in Cancellation; this class holds the controls and the steps.
class TPageCancelBill : public TPage {
    Q_OBJECT

public:
    // The object names of the page's controls.
    struct Names {
        const char* bill;
        const char* cardNo;
        const char* value;
        const char* check;
        const char* oldBalance;
        const char* newBalance;
        const char* checkButton;
        const char* cancelButton;
    };
    void SetUp(const QString& button) override;

    // The bill the look-up found; nothing before a look-up of this visit.
    const std::optional<Cancellation::Bill>& FoundBill() const { return m_bill; }

protected:
    TPageCancelBill(TfrmMain& main, const QString& name, Cancellation::Kind kind,
                    const Names& names);

    // The page's own labels above the boxes, and the label of the amount box.
    void lay(QWidget* notes, const QString& valueLabel, const QString& checkLabel);

    void billChanged(); // any change of the bill box
    void billEntered(); // Enter in the bill box
    void checkCard();   // "读卡核对卡号"
    void cancelBill();  // "确定撤销"

    const Cancellation::Kind m_kind;
    QLineEdit* m_billBox;
    QLineEdit* m_cardBox;
    QLineEdit* m_valueBox;
    QLineEdit* m_checkBox;
    QLineEdit* m_oldBalanceBox;
    QLineEdit* m_newBalanceBox;
    QPushButton* m_checkButton;
    QPushButton* m_cancelButton;

private:
    void maskCard(bool masked);

    std::optional<Cancellation::Bill> m_bill;
    Money m_checkedBalance; // as read at the card check, for the first refusals only
};
