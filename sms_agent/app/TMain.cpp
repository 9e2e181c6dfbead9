/*
 * Main window of the SMS agent: a queue table, a log, service and delete buttons, dialogs for
 * modem settings and test messages, and a tray icon. On first show it reads the modem port and
 * baud rate and the database settings from the ini file, opens the store under a per-window
 * connection name and fills the table. Starting the service connects the modem and starts a 5000
 * ms timer. Each tick runs one SmsDispatcher pass, which processes events, so clicks and close
 * requests arrive while a pass runs. m_passRunning, m_passCancelled, StopRequested and
 * m_closeAfterPass coordinate those cases.
 */
#include "TMain.h"

#include "DatabaseSettings.h"
#include "ErrorGuard.h"
#include "GsmModem.h"
#include "Messages.h"
#include "ModemSettings.h"
#include "Named.h"
#include "SystemSettings.h"
#include "TfrmSetting.h"
#include "TfrmTest.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Months of passes would grow the log without end.
constexpr int kLogLines = 10000;

// Each window gets a distinct connection name, for example "Sms.cnn.1" and then "Sms.cnn.2", so
// one window never removes another's connection.
QString nextConnectionName() {
    static int count = 0;
    return QStringLiteral("Sms.cnn.%1").arg(++count);
}

} // namespace

// m_dispatcher is given m_connectionName and *m_modem. Members are initialised in declaration
// order, so both must be declared before it.
TMain::TMain(QString programFolder, std::unique_ptr<GsmModem> modem, QWidget* parent)
    : QWidget(parent), m_ini(std::move(programFolder)), m_connectionName(nextConnectionName()),
      m_modem(std::move(modem)), m_dispatcher(m_connectionName, *m_modem) {
    setObjectName(QStringLiteral("Main"));
    buildControls();
}

// The timer stops first so no pass starts during teardown. The connection exists only if FormShow
// reached PrepareStoreConnection.
TMain::~TMain() {
    Timer1->stop();
    m_modem->Sms_Disconnection();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void TMain::buildControls() {
    // No system menu and no close box: the window ends through "退出(&Q)" or the tray menu.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Mirtane-短信猫服务程序"));
    resize(780, 550);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    // Column 0 of each row carries the queue row's Auid under Qt::UserRole; Button3Click and
    // GridKeys read it there.
    aqyQy = new QStandardItemModel(0, 6, this);
    aqyQy->setHorizontalHeaderLabels({QStringLiteral("短信内容"), QStringLiteral("手机号码"),
                                      QStringLiteral("状态"), QStringLiteral("日期"),
                                      QStringLiteral("操作员"), QStringLiteral("部门编号")});
    DBGridEh1 = Named(new QTableView(this), "DBGridEh1");
    DBGridEh1->setModel(aqyQy);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);

    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    // Once the limit is reached, the oldest log lines are dropped.
    Memo1->setMaximumBlockCount(kLogLines);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMaximumHeight(140);

    Label2 = Named(new QLabel(QStringLiteral("运行状态"), this), "Label2");
    Label1 = Named(new QLabel(QStringLiteral("停止"), this), "Label1");

    auto button = [this](const char* name, const char* caption) {
        return Named(new QPushButton(QString::fromUtf8(caption), this), name);
    };
    Button1 = button("Button1", "开始服务(&S)");
    Button2 = button("Button2", "暂停服务(&T)");
    Button3 = button("Button3", "删除选中");
    Button4 = button("Button4", "删除已发送");
    Button5 = button("Button5", "删除未发送");
    Button10 = button("Button10", "删除失败");
    Button6 = button("Button6", "全部删除");
    Button7 = button("Button7", "设置硬件");
    Button11 = button("Button11", "测试短信");
    Button8 = button("Button8", "隐藏(&H)");
    Button9 = button("Button9", "退出(&Q)");

    auto* buttons = new QVBoxLayout;
    auto* state = new QHBoxLayout;
    state->addWidget(Label2);
    state->addWidget(Label1);
    state->addStretch();
    buttons->addLayout(state);
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button10, Button6, Button7,
                           Button11, Button8, Button9}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(DBGridEh1, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Memo1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer stops the timer for the whole pass and restarts it afterwards, so the 5000 ms
    // are counted from the end of a pass.
    Timer1->setInterval(5000);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("停止服务"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("退出程序"));
    N2->setObjectName(QStringLiteral("N2"));
    CoolTrayIcon1 = new QSystemTrayIcon(this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->setToolTip(QStringLiteral("会员短信发送软件"));
    CoolTrayIcon1->setContextMenu(PopupMenu1);
    CoolTrayIcon1->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    CoolTrayIcon1->show();

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(); }));
    connect(Button10, &QPushButton::clicked, this, Guarded([this] { Button10Click(); }));
    connect(Button6, &QPushButton::clicked, this, Guarded([this] { Button6Click(); }));
    connect(Button7, &QPushButton::clicked, this, Guarded([this] { Button7Click(); }));
    connect(Button11, &QPushButton::clicked, this, Guarded([this] { Button11Click(); }));
    connect(Button8, &QPushButton::clicked, this, Guarded([this] { Button8Click(); }));
    connect(Button9, &QPushButton::clicked, this, Guarded([this] { Button9Click(); }));
    // The tray's first action is the same stop as Button2.
    connect(N1, &QAction::triggered, this, Guarded([this] { Button2Click(); }));
    connect(N2, &QAction::triggered, this, Guarded([this] { N2Click(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    showWindow();
                }
            });
}

QSqlDatabase TMain::cnn() const {
    return QSqlDatabase::database(m_connectionName, false);
}

// Button1Click disables Button1 before it connects and enables it again on failure, and
// Button2Click enables it, so a connection attempt already counts as running.
bool TMain::ServiceRunning() const {
    return !Button1->isEnabled();
}

QList<qint64> TMain::GridKeys() const {
    QList<qint64> keys;
    for (int r = 0; r < aqyQy->rowCount(); ++r) {
        keys << aqyQy->item(r, 0)->data(Qt::UserRole).toLongLong();
    }
    return keys;
}

void TMain::log(const QString& line) {
    Memo1->appendPlainText(line);
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show connects; showing the window again from the tray does not reconnect.
    if (!m_shown) {
        m_shown = true;
        RunGuarded([this] { FormShow(); });
    }
}

void TMain::FormShow() {
    ModemPort = ModemSettings::ReadCom(m_ini);
    ModemBaud = ModemSettings::ReadRate(m_ini);
    StopRequested = false;

    bool connected = false;
    // PrepareStoreConnection throws AppError when the stored password cannot be deciphered.
    try {
        QSqlDatabase db = PrepareStoreConnection(DatabaseSettings::read(m_ini), m_ini.folder(),
                                                 m_connectionName, SystemSettings::CipherKey());
        // A null error pointer: failure text is not used, only the result.
        connected = OpenStoreConnection(db, nullptr);
    } catch (const AppError&) {
        connected = false; // a password that cannot be deciphered is a failed connection
    }
    if (!connected) {
        log(QStringLiteral("数据库连接失败!!!"));
        MessageBox(QStringLiteral("数据库无法连接!!"), QStringLiteral("错误"), MessageIcon::Error);
        // The table stays empty, and the store connection is left unopened.
        return;
    }
    log(QStringLiteral("数据库已经成功连接."));
    openQueue();
}

void TMain::openQueue() {
    const QList<SmsQueue::Row> rows = SmsQueue::ReadQueue(cnn());
    // The whole model is rebuilt from the query each time, not updated in place.
    aqyQy->removeRows(0, aqyQy->rowCount());
    for (const SmsQueue::Row& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& text :
             {row.SmsText, row.SmsTel, row.State, row.SmsDate, row.UserNo, row.ShopNo}) {
            items << new QStandardItem(text);
        }
        items[0]->setData(row.Auid, Qt::UserRole);
        aqyQy->appendRow(items);
    }
    if (!rows.isEmpty()) {
        // Selecting the first row gives Button3 a current row to delete.
        DBGridEh1->setCurrentIndex(aqyQy->index(0, 0));
    }
}

void TMain::Button1Click() {
    if (ModemPort.isEmpty()) {
        log(QStringLiteral("短信猫端口号参数没有设置."));
        ShowMessage(QStringLiteral("短信猫端口号参数没有设置."));
        return;
    }
    if (ModemBaud.isEmpty()) {
        log(QStringLiteral("短信猫波特率参数没有设置."));
        ShowMessage(QStringLiteral("短信猫波特率参数没有设置."));
        return;
    }
    // Both values are checked only for being non-empty; WholeNumber does the conversion.
    const int port = ModemSettings::WholeNumber(ModemPort);
    const int baud = ModemSettings::WholeNumber(ModemBaud);

    // Disconnecting first means every start begins from a closed modem.
    m_modem->Sms_Disconnection();
    Button1->setEnabled(false);
    // Both buttons stay disabled while connecting; Button2 is enabled only once the modem is
    // connected.
    Button2->setEnabled(false);
    StopRequested = false;
    if (m_modem->Sms_Connection(port, baud)) {
        log(QStringLiteral("短信猫硬件已经连接成功.端口是:") + ModemPort +
            QStringLiteral("，波特率是:") + ModemBaud);
        log(QStringLiteral("短信猫程序开始服务."));
        Button2->setEnabled(true);
        Label1->setText(QStringLiteral("正常运行中"));
        Timer1->start();
    } else {
        log(QStringLiteral("短信猫硬件连接失败.端口是:") + ModemPort +
            QStringLiteral("，波特率是:") + ModemBaud);
        Button1->setEnabled(true);
        Button2->setEnabled(false);
        Label1->setText(QStringLiteral("停止"));
    }
}

void TMain::Button2Click() {
    Timer1->stop();
    StopRequested = true;
    // A pass that is running ends at its next row, before it sends again; starting the service
    // again while it unwinds does not let it go on.
    m_passCancelled = m_passRunning;
    m_modem->Sms_Disconnection();
    log(QStringLiteral("已经断开短信猫连接."));
    Button1->setEnabled(true);
    Label1->setText(QStringLiteral("停止"));
}

void TMain::Timer1Timer() {
    // The pass processes events, so Button1 can start Timer1 again during a pass; ticks that
    // arrive then are ignored here.
    if (m_passRunning) {
        return;
    }
    Timer1->stop();
    m_passRunning = true;
    m_passCancelled = false;
    SmsDispatcher::Hooks hooks;
    hooks.log = [this](const QString& line) { log(line); };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.stopRequested = [this] { return StopRequested || m_passCancelled; };
    const SmsDispatcher::PassEnd end = m_dispatcher.RunPass(hooks);
    m_passRunning = false;
    // Read before it is reset for the next pass.
    const bool cancelled = m_passCancelled;
    m_passCancelled = false;

    // A close deferred by closeEvent while the pass ran is done now; m_exitConfirmed is already
    // set and no pass is running, so it goes through.
    if (m_closeAfterPass) {
        close();
        return;
    }
    // A failed pass leaves the table as it was; a failed refresh is logged instead of stopping the
    // service.
    if (end != SmsDispatcher::PassEnd::Failed) {
        try {
            openQueue();
        } catch (const std::exception& e) {
            log(QString::fromUtf8(e.what()));
        }
    }
    // An error in a pass does not end dispatching: the next pass, on a new connection, comes
    // 5000 ms after this one ended.
    if (!cancelled && !StopRequested && ServiceRunning()) {
        Timer1->start();
    }
}

void TMain::Button3Click() {
    const QModelIndex current = DBGridEh1->currentIndex();
    if (aqyQy->rowCount() == 0 || !current.isValid()) {
        return;
    }
    // Deletes by the Auid kept in column 0, with no confirmation and no check that the service is
    // paused.
    SmsQueue::DeleteRow(cnn(), aqyQy->item(current.row(), 0)->data(Qt::UserRole).toLongLong());
    openQueue();
}

void TMain::deleteByState(SmsQueue::DeleteKind kind) {
    // Deleting sent rows is offered even when the table is empty; every other kind returns at once
    // on an empty table.
    if (kind != SmsQueue::DeleteKind::Sent && aqyQy->rowCount() == 0) {
        return;
    }
    if (ServiceRunning()) {
        ShowMessage(QStringLiteral("先\"暂停服务\"."));
        return;
    }
    QString question;
    switch (kind) {
    case SmsQueue::DeleteKind::Sent:
        question = QStringLiteral("你确定要删除\"已成功发送\"的记录吗？");
        break;
    case SmsQueue::DeleteKind::Queued:
        question = QStringLiteral("你确定要删除\"未发送\"的记录吗？");
        break;
    case SmsQueue::DeleteKind::Failed:
        question = QStringLiteral("你确定要删除\"发送失败\"的记录吗？");
        break;
    case SmsQueue::DeleteKind::All:
        question = QStringLiteral("你确定要全部删除吗？");
        break;
    }
    if (!AskYesNo(question, QStringLiteral("删除"), MessageIcon::Question)) {
        return;
    }
    // The table is reloaded after the delete so it matches the store.
    SmsQueue::DeleteRows(cnn(), kind);
    openQueue();
    ShowMessage(QStringLiteral("操作完成."));
}

void TMain::Button4Click() {
    deleteByState(SmsQueue::DeleteKind::Sent);
}

void TMain::Button5Click() {
    deleteByState(SmsQueue::DeleteKind::Queued);
}

void TMain::Button10Click() {
    deleteByState(SmsQueue::DeleteKind::Failed);
}

void TMain::Button6Click() {
    deleteByState(SmsQueue::DeleteKind::All);
}

void TMain::Button7Click() {
    {
        TfrmSetting dialog(m_ini, m_connectionName, *m_modem, this);
        dialog.RunModal();
    }
    ModemPort = ModemSettings::ReadCom(m_ini);
    ModemBaud = ModemSettings::ReadRate(m_ini);
}

void TMain::Button11Click() {
    // The dialog is told whether the service is running.
    TfrmTest dialog(*m_modem, ModemPort, ModemBaud, ServiceRunning(), this);
    dialog.RunModal();
}

void TMain::Button8Click() {
    // Without a system tray a hidden window could not be found again: it is only minimised.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void TMain::showWindow() {
    // showNormal undoes both hide and minimise.
    showNormal();
    raise();
    activateWindow();
}

void TMain::Button9Click() {
    if (AskYesNo(QStringLiteral("你确定要退出吗？"), QGuiApplication::applicationDisplayName(),
                 MessageIcon::Question)) {
        m_exitConfirmed = true;
        close();
    }
}

void TMain::N2Click() {
    // The tray's exit does not ask; setting m_exitConfirmed stops closeEvent from asking.
    m_exitConfirmed = true;
    close();
}

void TMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        // Minimising with a tray hides the window; the hide waits for the event loop instead of
        // running inside the state-change handler.
        QTimer::singleShot(0, this, [this] { hide(); });
    }
}

void TMain::closeEvent(QCloseEvent* event) {
    // A close by the window manager asks as "退出(&Q)" does.
    if (!m_exitConfirmed) {
        if (!AskYesNo(QStringLiteral("你确定要退出吗？"), QGuiApplication::applicationDisplayName(),
                      MessageIcon::Question)) {
            event->ignore();
            return;
        }
        m_exitConfirmed = true;
    }
    // This handler can run inside a pass through processEvents, so the window cannot close
    // underneath it.
    if (m_passRunning) {
        // The pass that is running below this handler ends at its next row; the window closes
        // when it has returned.
        event->ignore();
        StopRequested = true;
        m_passCancelled = true;
        m_closeAfterPass = true;
        return;
    }
    // Runs only once no pass is running: stop the timer, drop the modem, remove the tray icon,
    // then report closed().
    Timer1->stop();
    m_modem->Sms_Disconnection();
    CoolTrayIcon1->hide();
    event->accept();
    emit closed();
}
