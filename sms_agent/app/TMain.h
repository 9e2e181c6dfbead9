#pragma once

#include "OptionIni.h"
#include "SmsDispatcher.h"
#include "SmsQueue.h"

#include <QSqlDatabase>
#include <QWidget>
#include <memory>

class GsmModem;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QSystemTrayIcon;
class QTableView;
class QTimer;

// The agent's one window: the queue, the activity log, the service's start and pause, the
// deletes, the tray icon, and the modem's settings and test.
class TMain : public QWidget {
    Q_OBJECT

public:
    // programFolder: where Option.ini and the embedded store are; the window owns the modem.
    TMain(QString programFolder, std::unique_ptr<GsmModem> modem, QWidget* parent = nullptr);
    ~TMain() override;

    QString ModemPort;          // Com of section SMS
    QString ModemBaud;          // Rate of section SMS
    bool StopRequested = false; // set by a pause: the running pass ends at its next row

    QTableView* DBGridEh1;
    QStandardItemModel* aqyQy; // every row not yet sent, as the last look read it
    QTimer* Timer1;
    QPlainTextEdit* Memo1;
    QLabel* Label1;
    QLabel* Label2;
    QSystemTrayIcon* CoolTrayIcon1;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button10;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button11;
    QPushButton* Button8;
    QPushButton* Button9;

    QSqlDatabase cnn() const;
    GsmModem& modem() { return *m_modem; }
    const OptionIni& ini() const { return m_ini; }

    // The service runs while "开始服务(&S)" is disabled.
    bool ServiceRunning() const;
    bool PassRunning() const { return m_passRunning; }
    // The Auid of each row of the grid, top to bottom.
    QList<qint64> GridKeys() const;

    // Handlers, public so that tests drive them as the buttons and the timer do.
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button10Click();
    void Button6Click();
    void Button7Click();
    void Button11Click();
    void Button8Click();
    void Button9Click();
    void N2Click();
    void Timer1Timer();

signals:
    // The window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void log(const QString& line);
    void openQueue();
    void deleteByState(SmsQueue::DeleteKind kind);
    void showWindow();

    OptionIni m_ini;
    QString m_connectionName;
    std::unique_ptr<GsmModem> m_modem;
    SmsDispatcher m_dispatcher;
    bool m_shown = false;
    bool m_passRunning = false;
    bool m_passCancelled = false;
    bool m_exitConfirmed = false;
    bool m_closeAfterPass = false;
};
