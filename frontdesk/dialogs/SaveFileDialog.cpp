#include "SaveFileDialog.h"

#include <QFileDialog>

namespace {
SaveFileHook& saveFileHook() {
    static SaveFileHook hook;
    return hook;
}
} // namespace

QString ChooseSaveFileName(QWidget* parent) {
    if (saveFileHook()) {
        return saveFileHook()();
    }
    // The export appends ".xls" itself: the dialog must not add a suffix of its own.
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Excel (*.xls)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

SaveFileHook SetSaveFileHook(SaveFileHook hook) {
    SaveFileHook previous = std::move(saveFileHook());
    saveFileHook() = std::move(hook);
    return previous;
}
