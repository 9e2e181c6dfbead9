// Stand-in until the text-message service is in the tree: sends nothing.
#include "TfrmMain.h"

bool TfrmMain::SendSmsText(const QString& text, const QString& tel) {
    Q_UNUSED(text);
    Q_UNUSED(tel);
    return false;
}
