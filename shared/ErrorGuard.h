#pragma once

#include "AppError.h"
#include "Messages.h"

#include <QString>
#include <exception>
#include <utility>

// Runs a handler and shows an unexpected error's own text, as a plain message, instead of letting
// it cross Qt's event loop. Returns false when the handler failed.
template <class Handler> bool RunGuarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const AppError& e) {
        ShowMessage(e.message());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("Unknown error"));
    }
    return false;
}

// Wraps a handler without arguments for connect():
//   connect(button, &QPushButton::clicked, this, Guarded([this] { ... }));
// A handler that needs the signal's arguments calls RunGuarded itself.
template <class Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)]() mutable { RunGuarded(handler); };
}
