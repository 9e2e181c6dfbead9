#pragma once

#include <QString>

class TPage;
class TfrmMain;

// Makes the page of the main window's notebook that has this name.
TPage* CreatePage(TfrmMain& main, const QString& name);
