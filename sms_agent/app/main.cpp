// Sms: sends the text messages that the front desk queues in the store through a GSM modem.
#include "GammuModem.h"
#include "TMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("会员卡短信猫服务程序"));
    // Hidden into the tray the window is not visible, yet the program runs on.
    QApplication::setQuitOnLastWindowClosed(false);

    TMain window(QCoreApplication::applicationDirPath(), std::make_unique<GammuModem>());
    QObject::connect(&window, &TMain::closed, &app, &QCoreApplication::quit);
    window.show();
    return QApplication::exec();
}
