#pragma once

class QCoreApplication;

// Loads Qt's own Chinese translation (the standard buttons "确定", "取消", the file and print
// dialogs) from the system's Qt translations. The programs' own texts are Chinese already and
// are not translated. False when the translation is not installed: the program still runs,
// with Qt's English words.
bool LoadQtTranslation(QCoreApplication& app);
