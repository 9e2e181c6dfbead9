#pragma once

#include <QString>
#include <functional>

class QWidget;

// The save dialog of the export buttons: the file name the operator chose, empty when he
// cancelled. While a test hook is installed it answers in place of the dialog.
QString ChooseSaveFileName(QWidget* parent);

using SaveFileHook = std::function<QString()>;
// Installs the hook (an empty function restores the dialog); returns the previous one.
SaveFileHook SetSaveFileHook(SaveFileHook hook);
