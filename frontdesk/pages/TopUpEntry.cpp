/*
 * Holds the steps between the operator's input and the TopUp rules. Check reads and validates the
 * amount in the box against the balance shown. Run performs the top-up with Check's result for the
 * signed-in operator. ShowUnconfirmed explains an outcome that was not confirmed. Callers use them
 * in that order, as the top-up page does.
 */
#include "TopUpEntry.h"

#include "AppError.h"
#include "Clock.h"
#include "Messages.h"
#include "TfrmMain.h"

#include <QLineEdit>

namespace TopUpEntry {

std::optional<Checked> Check(QLineEdit* amountBox, const QString& oldBalanceText) {
    const QString stripped = TopUp::StripAmount(amountBox->text());
    // The box shows the stripped text right away, so the operator sees what was read even when a
    // message follows.
    amountBox->setText(stripped);
    if (stripped.isEmpty()) {
        ShowMessage(TopUp::EmptyAmountText());
        return std::nullopt;
    }
    const std::optional<TopUp::Amount> amount = TopUp::ParseAmount(stripped);
    if (!amount) {
        ShowMessage(TopUp::NotANumberText());
        return std::nullopt;
    }
    // The box is then rewritten with the amount in the form ParseAmount produced.
    amountBox->setText(amount->text);
    // Confirmation is asked only when NeedsConfirmation flags the amount; a No returns nothing and
    // leaves the box as rewritten.
    if (TopUp::NeedsConfirmation(*amount) &&
        !AskYesNo(TopUp::ConfirmText(*amount), QStringLiteral("提醒"), MessageIcon::Question)) {
        return std::nullopt;
    }
    // The old balance comes from a box the look-up filled; text that does not parse raises
    // AppError instead of showing an operator message.
    const std::optional<Money> oldBalance = Money::parse(oldBalanceText);
    if (!oldBalance) {
        throw AppError(QStringLiteral("余额“%1”不是数字。").arg(oldBalanceText));
    }
    // The ceiling is judged on the old balance together with the amount.
    if (TopUp::ExceedsCeiling(*oldBalance, *amount)) {
        ShowMessage(TopUp::CeilingText());
        return std::nullopt;
    }
    return Checked{*amount, *oldBalance};
}

TopUp::Outcome Run(TfrmMain& main, const QString& cardNo, const Checked& checked,
                   const std::function<void(const TopUp::Row&)>& drawn) {
    // The operator's user number, shop number and CipherKey come from the main window.
    const TopUp::Who who{main.CurUserNo, main.CurShopNo, main.CipherKey};
    // Log lines go through WriteAppLog, stamped with the local clock; TopUp::DefaultSleep is the
    // sleep handed to the run.
    return TopUp::Run(
        *main.dmm, who, cardNo, checked.amount,
        [&main](const QString& line) { main.WriteAppLog(main.CurUserNo, line, Clock::Now()); },
        TopUp::DefaultSleep, drawn);
}

bool ShowUnconfirmed(const TopUp::Outcome& out) {
    // A refusal is reported first, each with its own text and title; unknown and then
    // not-confirmed are looked at only under Refusal::None.
    switch (out.refusal) {
    case TopUp::Refusal::NoSuchCard:
        MessageBox(TopUp::NoSuchCardText(), QStringLiteral("提示"), MessageIcon::Error);
        return false;
    case TopUp::Refusal::NotNormal:
        MessageBox(TopUp::NotNormalText(out.state), QStringLiteral("提示"), MessageIcon::Error);
        return false;
    case TopUp::Refusal::Retired:
        MessageBox(TopUp::RetiredText(), QStringLiteral("错误"), MessageIcon::Error);
        return false;
    case TopUp::Refusal::Ceiling:
        ShowMessage(TopUp::CeilingText());
        return false;
    case TopUp::Refusal::None:
        break;
    }
    if (out.unknown) {
        // An unknown outcome is shown as a warning, apart from a plain failure.
        MessageBox(TopUp::UnknownText(), QStringLiteral("警告"), MessageIcon::Warning);
        return false;
    }
    if (!out.confirmed) {
        MessageBox(TopUp::FailedText(out.reason), QStringLiteral("错误"), MessageIcon::Error);
        return false;
    }
    return true;
}

} // namespace TopUpEntry
