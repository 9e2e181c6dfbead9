#pragma once

#include "Money.h"
#include "TopUp.h"

#include <functional>
#include <optional>

class QLineEdit;
class TfrmMain;

// What the top-up page and the top-up dialog share between the operator and the top-up rules.
namespace TopUpEntry {

struct Checked {
    TopUp::Amount amount;
    Money oldBalance;
};

// Reads the amount box against the balance shown, with the operator's messages: empty, not a
// number, the confirmation of a large amount, the balance ceiling. The box shows the amount as
// read. Nothing when the operator has to correct something or declined the confirmation.
std::optional<Checked> Check(QLineEdit* amountBox, const QString& oldBalanceText);

// Runs the top-up for the signed-in operator and shop, logging through the main window;
// `drawn` is told the row before it is written.
TopUp::Outcome Run(TfrmMain& main, const QString& cardNo, const Checked& checked,
                   const std::function<void(const TopUp::Row&)>& drawn);

// For a top-up that was not confirmed: shows why (the refusing check's own message, the
// unknown outcome, or the failure) and returns false; true for a confirmed one, showing nothing.
bool ShowUnconfirmed(const TopUp::Outcome& out);

} // namespace TopUpEntry
