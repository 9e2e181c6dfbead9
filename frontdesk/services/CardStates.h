#pragma once

#include <QSqlDatabase>
#include <QString>

// Reporting a card lost, taking it back (returned) and restoring it to normal use: each sets
// CardInfo.CardState, from any state.
namespace CardStates {

enum class Action { Loss, Return, Restore };

struct Texts {
    QString button;   // the button's caption, also the action's word in the member's message
    QString question; // the Yes/No question (caption "确定")
    QString state;    // the state it sets
    QString log;      // the operation-log line
    QString success;  // the warning box (caption "提示")
};
const Texts& TextsOf(Action action);

// One unit under the card's lock: sets the state; false when no card has that number any more
// (changed or deleted on another workstation), and then nothing was written. Throws StoreError.
bool SetState(const QSqlDatabase& db, const QString& cardNo, const QString& state);

// The card was not found when its state was to be set.
QString CardGoneText();

} // namespace CardStates
