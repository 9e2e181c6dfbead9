/*
 * Starts the front desk: the Qt application with its translation and title, then a single-instance
 * check, then the main window. The window is placed on the primary screen and shown; its start-up
 * runs when it is first shown.
 */
#include "Messages.h"
#include "QtTranslation.h"
#include "SingleInstance.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    LoadQtTranslation(app);
    // The application's title: plain messages carry it.
    QApplication::setApplicationName(QStringLiteral("会员管理软件"));

    SingleInstance instance(QStringLiteral("Application.ParvaneClient"));
    if (!StartAsSingleInstance(instance)) {
        // Gives exit code 0 when the check refused without an error text, and 1 when it recorded
        // one.
        return instance.error().isEmpty() ? 0 : 1;
    }

    TfrmMain frmMain(QCoreApplication::applicationDirPath());
    // The position is set before show(), from the size the constructor gave the window.
    frmMain.move(TfrmMain::Placement(QGuiApplication::primaryScreen()->geometry(), frmMain.size()));
    frmMain.show();
    return app.exec();
}
