#pragma once

#include <QWidget>

class TfrmMain;

// One page of the main window's notebook. The name of the page is its objectName ("a1", ...):
// code selects pages by it. A feature's page subclasses this and fills in its controls.
class TPage : public QWidget {
    Q_OBJECT

public:
    TPage(TfrmMain& main, const QString& name);

    // The page's own set-up after the main window switched to it; `button` is the name of the
    // feature button (or guide button) that was clicked.
    virtual void SetUp(const QString& button) { Q_UNUSED(button); }

protected:
    TfrmMain& m_main;
};
