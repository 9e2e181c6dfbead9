/*
 * Shows a modal open dialog that accepts only one existing file, unless a hook answers instead;
 * both functions share the hook through one function-local static.
 */
#include "OpenFileDialog.h"

#include <QFileDialog>

namespace {
OpenFileHook& openFileHook() {
    static OpenFileHook hook;
    return hook;
}
} // namespace

QString ChooseOpenFileName(QWidget* parent, const QString& filter) {
    if (openFileHook()) {
        return openFileHook()();
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

OpenFileHook SetOpenFileHook(OpenFileHook hook) {
    // The old hook is moved out before the new one goes in, so the caller can put it back later.
    OpenFileHook previous = std::move(openFileHook());
    openFileHook() = std::move(hook);
    return previous;
}
