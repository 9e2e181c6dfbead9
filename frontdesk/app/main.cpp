#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("会员管理软件"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("会员管理软件"));
    window.resize(1024, 744);
    window.show();
    return app.exec();
}
