#pragma once

#include <QString>
#include <functional>

class QWidget;

// The open dialog of the import buttons: the file the operator chose among those the filter
// offers, empty when he cancelled. While a test hook is installed it answers in place of the
// dialog.
QString ChooseOpenFileName(QWidget* parent, const QString& filter);

using OpenFileHook = std::function<QString()>;
// Installs the hook (an empty function restores the dialog); returns the previous one.
OpenFileHook SetOpenFileHook(OpenFileHook hook);
