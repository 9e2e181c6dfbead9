/*
 * Keeps the main window for subclasses and names the page by objectName.
 */
#include "TPage.h"

TPage::TPage(TfrmMain& main, const QString& name) : m_main(main) {
    setObjectName(name);
}
