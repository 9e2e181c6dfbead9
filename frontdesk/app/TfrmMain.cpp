/*
 * Builds the main window and carries the program's session state through a run. The constructor
 * creates the data modules before the pages. It builds a header, a stack of pages and a two-sheet
 * feature panel from the feature table, and binds Ctrl+R to card reading. On the first show,
 * StartUp runs from the event loop: sign-in, rights, shop binding, then the home page and an
 * optional birthday reminder. Feature and guide buttons both go through FeatureClick, which clears
 * inputs, closes queries, shows the feature's page and lets it set itself up.
 */
#include "TfrmMain.h"

#include "CardReading.h"
#include "CardTaker.h"
#include "DesCipher.h"
#include "ErrorGuard.h"
#include "FeatureTable.h"
#include "Named.h"
#include "OperatorRights.h"
#include "Pages.h"
#include "PcscCardReader.h"
#include "SmsSending.h"
#include "SystemSettings.h"
#include "TFrmMemberBirthday.h"
#include "TPage.h"
#include "Tdmm.h"
#include "TdmmOt.h"
#include "TfrmDecPassword.h"
#include "TfrmLogin.h"
#include "TfrmRegShop.h"
#include "TfrmSaleOption.h"
#include "TfrmSetOption.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString optionFile = QStringLiteral("Option.ini");
}

TfrmMain::TfrmMain(QString programFolder, QWidget* parent)
    : QMainWindow(parent), m_ini(std::move(programFolder)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Mirtane会员消费管理"));
    resize(1024, 744);
    CipherKey = SystemSettings::CipherKey();
    // The data modules first: the pages bind their grids to the queries.
    dmm = new Tdmm(QStringLiteral("cnn"), this);
    dmmOt = new TdmmOt(dmm, this);
    buildHeaderAndPages();
    Brovo_OCX1 = brovo::CreateControl(brovo::kClassId);
    m_cardReader = std::make_unique<PcscCardReader>();
    actReadIcCard = Named(new QAction(this), "actReadIcCard");
    actReadIcCard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    addAction(actReadIcCard); // a shortcut works only on an action of the window
    connect(actReadIcCard, &QAction::triggered, this, Guarded([this] { ReadMifareCard(); }));
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildHeaderAndPages() {
    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("pnlHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    lblTishi = Named(new QLabel(QStringLiteral(">>首页")), "lblTishi");
    lblUserNo = new QLabel;
    lblUserNo->setObjectName(QStringLiteral("lblUserNo"));
    auto makeButton = [](const char* name, const QString& caption) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setAutoRaise(true);
        return b;
    };
    SpeedButton31 = makeButton("SpeedButton31", QStringLiteral("返回首页"));
    SpeedButton24 = makeButton("SpeedButton24", QStringLiteral("锁定(&L)"));
    sbtnOption = makeButton("sbtnOption", QStringLiteral("选项设置"));
    headerLayout->addWidget(lblTishi);
    headerLayout->addSpacing(40);
    headerLayout->addWidget(lblUserNo);
    headerLayout->addStretch();
    headerLayout->addWidget(SpeedButton31);
    headerLayout->addWidget(SpeedButton24);
    headerLayout->addWidget(sbtnOption);

    Notebook1 = new QStackedWidget;
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    // The home page goes in first, at index 0; its object name "Default" is what ShowPage looks
    // for.
    Notebook1->addWidget(buildHomePage());
    // One page per distinct page name, in first-seen order: fbtnRechargeQuery and
    // fbtnUnRechargeQuery both name a9, so they share one page and SetUp tells them apart by
    // button name.
    QStringList pageNames;
    for (const Feature& f : Features) {
        if (!pageNames.contains(QLatin1String(f.page))) {
            pageNames << QLatin1String(f.page);
        }
    }
    for (const QString& name : pageNames) {
        Notebook1->addWidget(CreatePage(*this, name));
    }

    column->addWidget(header);
    column->addWidget(Notebook1, 1);
    row->addWidget(buildFeaturePanel());
    row->addWidget(right, 1);
    setCentralWidget(central);

    TimerShowBirthday = Named(new QTimer(this), "TimerShowBirthday");
    // Fires once, one second after it is started; StartUp starts it only when Other/ShowBirthday
    // is "1".
    TimerShowBirthday->setSingleShot(true);
    TimerShowBirthday->setInterval(1000);
    connect(TimerShowBirthday, &QTimer::timeout, this,
            Guarded([this] { TimerShowBirthdayTimer(); }));

    connect(SpeedButton31, &QToolButton::clicked, this, Guarded([this] { SpeedButton31Click(); }));
    connect(SpeedButton24, &QToolButton::clicked, this, Guarded([this] { SpeedButton24Click(); }));
    connect(sbtnOption, &QToolButton::clicked, this, Guarded([this] { sbtnOptionClick(); }));
}

QWidget* TfrmMain::buildFeaturePanel() {
    auto* panel = new QWidget;
    panel->setFixedWidth(170);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(QStringLiteral("Mirtane"));
    picture->setObjectName(QStringLiteral("imgLogo"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumHeight(80);
    layout->addWidget(picture);

    RzPageControl1 = new QTabWidget;
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setTabPosition(QTabWidget::South);
    // Indexed by Feature::sheet, which the table keeps at 0 or 1.
    QVBoxLayout* sheets[2];
    const char* sheetNames[2] = {"TabSheet1", "TabSheet2"};
    const QString sheetCaptions[2] = {QStringLiteral("面板1"), QStringLiteral("面板2")};
    for (int i = 0; i < 2; ++i) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QLatin1String(sheetNames[i]));
        sheets[i] = new QVBoxLayout(sheet);
        sheets[i]->setSpacing(2);
        RzPageControl1->addTab(sheet, sheetCaptions[i]);
    }
    for (const Feature& f : Features) {
        auto* button = new QPushButton(QString::fromUtf8(f.caption));
        button->setObjectName(QLatin1String(f.button));
        button->setFlat(true);
        sheets[f.sheet]->addWidget(button);
        // The name is captured by value, while the caption is read at click time, so the header
        // shows the button's current text.
        const QString name = button->objectName();
        connect(button, &QPushButton::clicked, this,
                Guarded([this, name, button] { FeatureClick(name, button->text()); }));
    }
    for (auto* sheet : sheets) {
        sheet->addStretch();
    }
    layout->addWidget(RzPageControl1, 1);
    return panel;
}

QWidget* TfrmMain::buildHomePage() {
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("Default"));
    auto* layout = new QVBoxLayout(home);

    auto* title = new QLabel(QStringLiteral("会员卡消费积分充值"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    auto* guide = new QLabel(QStringLiteral(
        "使用基本步骤:\n1. 开卡登记\n2. 消费项目档案、服务员/技师资料\n3. 会员卡充值\n"
        "4. 消费开单\n(做好上面4步或者5步已经基本够用)"));
    guide->setObjectName(QStringLiteral("lblGuide"));
    auto* guideRow = new QHBoxLayout;
    guideRow->addWidget(new QLabel(QStringLiteral("向导-->")));
    for (const GuideButton& g : GuideButtons) {
        auto* button = new QPushButton(QString::fromUtf8(g.caption));
        button->setObjectName(QLatin1String(g.button));
        guideRow->addWidget(button);
        // A guide button passes its feature's name but its own caption, so FeatureClick opens the
        // feature's page with the guide caption in the header.
        const QString feature = QLatin1String(g.feature);
        connect(button, &QPushButton::clicked, this,
                Guarded([this, feature, button] { FeatureClick(feature, button->text()); }));
    }
    guideRow->addStretch();

    auto* panelHint = new QLabel(QStringLiteral("<-- 这里可以切换不同面板，可以看到更多的功能."));
    layout->addStretch();
    layout->addWidget(title);
    layout->addSpacing(30);
    layout->addWidget(guide);
    layout->addLayout(guideRow);
    layout->addStretch();
    layout->addWidget(panelHint, 0, Qt::AlignLeft);
    return home;
}

QString TfrmMain::ReadOptionIni(const QString& fileName, const QString& section,
                                const QString& key) const {
    return m_ini.ReadOptionIni(fileName, section, key);
}

void TfrmMain::WriteOptionIni(const QString& fileName, const QString& section, const QString& key,
                              const QString& value) const {
    m_ini.WriteOptionIni(fileName, section, key, value);
}

// A false result from the data module is reported as a full log; nothing is retried.
void TfrmMain::WriteAppLog(int userNo, const QString& remark, const QDateTime& time) {
    if (!dmm->WriteAppLog(userNo, remark, time)) {
        MessageBox(QStringLiteral("日志已满，请清除日志!"), QStringLiteral("错误"),
                   MessageIcon::Error);
    }
}

bool TfrmMain::SendSmsText(const QString& text, const QString& tel) {
    bool sent = false;
    // If the guarded call does not complete, sent keeps its initial false.
    RunGuarded([&] {
        sent = SmsSending::SendSmsText({m_ini, CipherKey, *dmm, SmsEnabled, CurUserNo, CurShopNo},
                                       text, tel);
    });
    return sent;
}

// Both flags are set before exit(0) because the sign-in dialog's CanClose and StartUp read them.
// exit only asks the event loop to end and code already running continues, which is why callers
// return right after calling this.
void TfrmMain::Terminate() {
    QuitFlag = true;
    m_terminated = true;
    QCoreApplication::exit(0);
}

// On a screen exactly 1024 pixels wide the window goes to the screen's top-left corner; otherwise
// it is centred. For example, a 1280x1024 screen at (0, 0) and a 1024x744 window give (128, 140).
QPoint TfrmMain::Placement(const QRect& screen, const QSize& window) {
    if (screen.width() == 1024) {
        return screen.topLeft();
    }
    return {screen.x() + (screen.width() - window.width()) / 2,
            screen.y() + (screen.height() - window.height()) / 2};
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_startedUp lets StartUp run on the first show only; later show events do nothing here.
    if (!m_startedUp) {
        m_startedUp = true;
        // After the event loop runs, so that ending the program stops it.
        QTimer::singleShot(0, this, Guarded([this] { StartUp(); }));
    }
}

void TfrmMain::StartUp() {
    // -1 means no operator; ApplyRights runs only if sign-in replaced it.
    CurUserNo = -1;
    ReadReceiptSettings();
    const QString sendSms =
        ReadOptionIni(optionFile, QStringLiteral("SMS"), QStringLiteral("Sendsms"));
    // Any non-empty Sendsms value other than "0" enables sending.
    SmsEnabled = !sendSms.isEmpty() && sendSms != QLatin1String("0");

    {
        TfrmLogin login(*this);
        login.RunModal();
    }
    // A quit from the sign-in dialog, whether by its exit button or the first-run path, stops
    // start-up before anything else runs.
    if (QuitFlag || m_terminated) {
        return;
    }

    if (CurUserNo != -1) {
        ApplyRights();
    }

    // When the binding step ends the program, the home page and the birthday timer are never
    // reached.
    readShopBinding();
    if (m_terminated) {
        return;
    }

    ShowPage(QStringLiteral("Default"));
    CardinfoSql = Tdmm::CardinfoSql();
    if (ReadOptionIni(optionFile, QStringLiteral("Other"), QStringLiteral("ShowBirthday")) ==
        QLatin1String("1")) {
        TimerShowBirthday->start();
    }
}

void TfrmMain::TimerShowBirthdayTimer() {
    TimerShowBirthday->stop();
    // The reminder dialog is built fresh for each firing and set to AutoMode before it runs.
    TFrmMemberBirthday birthdays(*this);
    birthdays.AutoMode = true;
    birthdays.RunModal();
}

void TfrmMain::readShopBinding() {
    // Cleared first, so a failed read leaves shop 0 and no name.
    CurShopNo = 0;
    CurShopName.clear();
    const QString bound =
        ReadOptionIni(optionFile, QStringLiteral("Other"), QStringLiteral("ShopNo"));
    // No ShopNo yet: the shop registration dialog runs, then the program ends whatever was
    // entered.
    if (bound.isEmpty()) {
        TfrmRegShop shop(*this);
        shop.RunModal();
        Terminate(); // the operator starts the program again
        return;
    }
    bool ok = false;
    int shopNo = 0;
    try {
        // ShopNo is stored as hex enciphered under CipherKey; a decoding error and a non-numeric
        // result both count as unreadable.
        shopNo = DesDecryptHex(bound, CipherKey).trimmed().toInt(&ok);
    } catch (const AppError&) {
        ok = false;
    }
    if (!ok) {
        Terminate(); // an unreadable binding ends the program without a message
        return;
    }
    CurShopNo = shopNo;
    CurShopName = ReadOptionIni(optionFile, QStringLiteral("Other"), QStringLiteral("ShopName"));
}

void TfrmMain::ApplyRights() {
    // The stored rights string is first replaced by the effective one for this user, and
    // CurPowerStr keeps that result.
    CurPowerStr = OperatorRights::EffectivePowerStr(CurUserNo, CurPowerStr);
    const OperatorRights::Flags rights = OperatorRights::Parse(CurPowerStr);
    for (const Feature& f : Features) {
        // Entries with right -1 (fbtnModifyPw in the table) are never disabled here.
        if (f.right >= 0) {
            Button(QLatin1String(f.button))->setEnabled(rights[f.right]);
        }
    }
    sbtnOption->setEnabled(rights[OptionsRight]);
    // A guide button follows the feature that it opens.
    for (const GuideButton& g : GuideButtons) {
        const Feature* f = FindFeature(QLatin1String(g.feature));
        // f is used without a null check; each guide entry in the table names a feature present in
        // Features, e.g. suiButton1 follows fbtnRegister with right 1.
        Button(QLatin1String(g.button))->setEnabled(f->right < 0 || rights[f->right]);
    }
    emit RightsApplied(rights);
    lblUserNo->setText(QStringLiteral("登录用户:") + QString::number(CurUserNo));
}

QAbstractButton* TfrmMain::Button(const QString& name) const {
    return findChild<QAbstractButton*>(name);
}

void TfrmMain::ResetPage() {
    // findChildren searches the whole window, so the edits of every page are cleared, not only
    // those of the page showing.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // Only plain edits: the edits inside combo boxes, spin boxes and date edits stay.
        QWidget* owner = edit->parentWidget();
        if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) {
            continue;
        }
        edit->clear();
    }
    // Every query of the data module is closed as well, so the next page starts from closed
    // queries.
    dmm->CloseAllQueries();
}

void TfrmMain::FeatureClick(const QString& featureButton, const QString& clickedCaption) {
    // An unknown name does nothing, not even the reset.
    const Feature* feature = FindFeature(featureButton);
    if (!feature) {
        return;
    }
    ResetPage();
    lblTishi->setText(QStringLiteral(">>") + clickedCaption);
    const QString pageName = QLatin1String(feature->page);
    ShowPage(pageName);
    // Only pages that are a TPage get SetUp; the home page and other widgets are only shown.
    if (auto* page = qobject_cast<TPage*>(Page(pageName))) {
        page->SetUp(featureButton);
    }
}

void TfrmMain::SpeedButton31Click() {
    ResetPage();
    lblTishi->setText(QStringLiteral(">>") + SpeedButton31->text());
    ShowPage(QStringLiteral("Default"));
    // The feature panel also returns to its first sheet.
    RzPageControl1->setCurrentIndex(0);
}

void TfrmMain::ReadReceiptSettings() {
    ReceiptRemark1 = ReadOptionIni(optionFile, QStringLiteral("Prints"), QStringLiteral("Remark1"));
    ReceiptRemark2 = ReadOptionIni(optionFile, QStringLiteral("Prints"), QStringLiteral("Remark2"));
    ReceiptPrinter =
        ReadOptionIni(optionFile, QStringLiteral("Printer"), QStringLiteral("Printer1"));
    bool copiesOk = false;
    // The value is trimmed before parsing: " 3" gives 3, while "0", "-2", "two" or an empty entry
    // give 1 below.
    int copies = ReadOptionIni(optionFile, QStringLiteral("Printer"), QStringLiteral("Copies1"))
                     .trimmed()
                     .toInt(&copiesOk);
    // Anything but a positive whole number prints one copy.
    ReceiptCopies = copiesOk && copies > 0 ? copies : 1;
}

void TfrmMain::sbtnOptionClick() {
    {
        TfrmSetOption options(*this, this);
        options.RunModal();
    }
    // No page switch: the page showing keeps its input.
    ReadReceiptSettings();
}

void TfrmMain::Button18Click() {
    {
        TfrmSaleOption options(Ini(), this);
        options.RunModal();
    }
    // The log entry carries the time from the data module's ServerNow.
    WriteAppLog(CurUserNo, QStringLiteral("在消费开单那里点击了“可打选项”操作."), dmm->ServerNow());
}

void TfrmMain::ShowPage(const QString& name) {
    if (QWidget* page = Page(name)) {
        Notebook1->setCurrentWidget(page);
    }
}

QString TfrmMain::CurrentPageName() const {
    QWidget* page = Notebook1->currentWidget();
    return page ? page->objectName() : QString();
}

QWidget* TfrmMain::Page(const QString& name) const {
    // Linear search by object name: the first match wins, and null when none matches, which
    // ShowPage then ignores.
    for (int i = 0; i < Notebook1->count(); ++i) {
        if (Notebook1->widget(i)->objectName() == name) {
            return Notebook1->widget(i);
        }
    }
    return nullptr;
}

void TfrmMain::SpeedButton24Click() {
    // The home page is shown first, so the working page is not visible under the lock.
    ShowPage(QStringLiteral("Default"));
    TfrmDecPassword lock(this);
    // The lock compares against the password typed at sign-in, kept in LoginPassword.
    lock.ExpectedPassword = LoginPassword;
    lock.RunModal();
}

void TfrmMain::SetCardReader(std::unique_ptr<CardReader> reader) {
    // Replaces the PcscCardReader made in the constructor; the previous reader is destroyed by
    // this assignment.
    m_cardReader = std::move(reader);
}

void TfrmMain::ReadMifareCard() {
    // dynamic_cast tests whether the page showing is a CardTaker; any other page ignores Ctrl+R.
    auto* taker = dynamic_cast<CardTaker*>(Notebook1->currentWidget());
    if (!taker) {
        return; // only the card-taking pages call the reader
    }
    const CardReading::Result read = CardReading::Read(*m_cardReader);
    // Every failure shows its text, and CardReading decides which statuses also beep.
    if (read.status != CardReader::ReadOk) {
        if (CardReading::BeepsOnFailure(read.status)) {
            CardReading::FailureBeeps(*m_cardReader);
        }
        MessageBox(CardReading::FailureText(read.status), QStringLiteral("错误"),
                   MessageIcon::Error);
        return;
    }
    // The success beep sounds before the check below, so a refused second read still beeps.
    m_cardReader->pcdbeep(CardReading::BeepMs);
    // The page has already accepted a card: reading never replaces it.
    if (!taker->confirmButton()->isEnabled()) {
        MessageBox(QStringLiteral("不能再次读卡."), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    taker->cardBox()->setText(read.cardNo);
}
