#include "ModalForm.h"

#include "ErrorGuard.h"

#include <QCloseEvent>

namespace {
TModalForm::Hook modalHook;
TModalForm::Hook openObserver;
} // namespace

TModalForm::TModalForm(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
}

TModalForm::Hook TModalForm::SetModalHook(Hook hook) {
    Hook previous = std::move(modalHook);
    modalHook = std::move(hook);
    return previous;
}

TModalForm::Hook TModalForm::SetOpenObserver(Hook observer) {
    Hook previous = std::move(openObserver);
    openObserver = std::move(observer);
    return previous;
}

void TModalForm::RunModal() {
    m_open = true;
    if (openObserver) {
        openObserver(*this);
    }
    if (modalHook) {
        runFormShowOnce();
        if (m_open) {
            Hook hook = modalHook; // the hook may open further modal windows
            hook(*this);
        }
        m_open = false;
        return;
    }
    exec();
    m_open = false;
}

void TModalForm::runFormShowOnce() {
    if (!m_shown) {
        m_shown = true;
        RunGuarded([this] { FormShow(); });
    }
}

void TModalForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runFormShowOnce();
}

// Every way of closing from code (accept, reject from a button, close()) ends here.
void TModalForm::done(int r) {
    m_open = false;
    QDialog::done(r);
}

// Escape and the close box: only when the window allows it.
void TModalForm::reject() {
    if (CanClose()) {
        done(QDialog::Rejected);
    }
}

void TModalForm::closeEvent(QCloseEvent* event) {
    if (!CanClose()) {
        event->ignore();
        return;
    }
    m_open = false;
    QDialog::closeEvent(event);
}
