/*
 * Lets the operator bind this workstation to one shop. Pressing Enter in the number box looks the
 * shop up through dmm's connection and keeps the match. The register button then binds that kept
 * shop through ShopBinding, with the main window's Option.ini settings and its cipher key, and
 * copies the shop's number and name into the main window's signed-in state. Closing is refused
 * until ResultText is "OK" or the program is terminating, so the exit button calls Terminate
 * before it closes. The name box is read-only and changes only after a successful look-up.
 */
#include "TfrmRegShop.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRegShop::TfrmRegShop(TfrmMain& main) : TModalForm(&main), m_main(main) {
    setObjectName(QStringLiteral("frmRegShop"));
    setWindowTitle(QStringLiteral("向服务器注册分店信息"));

    edtShopNo = new QLineEdit;
    edtShopNo->setObjectName(QStringLiteral("edtShopNo"));
    edtShopName = new QLineEdit;
    edtShopName->setObjectName(QStringLiteral("edtShopName"));
    edtShopName->setReadOnly(true);
    edtShopName->setStyleSheet(QStringLiteral("background: #FFFFE1"));
    auto* defaultHint = new QLabel(QStringLiteral("默认：1001"));
    defaultHint->setStyleSheet(QStringLiteral("color: grey"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("店编码：")), 0, 0);
    grid->addWidget(edtShopNo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(回车)")), 0, 2);
    grid->addWidget(defaultHint, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("店名称：")), 1, 0);
    grid->addWidget(edtShopName, 1, 1, 1, 3);

    SpeedButton1 = Named(new QPushButton(QStringLiteral("注册(&G)")), "SpeedButton1");
    SpeedButton1->setAutoDefault(false);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("退出(&Q)")), "SpeedButton2");
    SpeedButton2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(edtShopNo, &QLineEdit::returnPressed, this, Guarded([this] { edtShopNoEnter(); }));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
}

// The window closes only once a shop is bound ("OK") or after Terminate has run, which is what
// lets the exit button close it.
bool TfrmRegShop::CanClose() const {
    return ResultText == QLatin1String("OK") || m_main.Terminated();
}

void TfrmRegShop::edtShopNoEnter() {
    // An empty box is ignored without a message, and any earlier match stays kept.
    if (edtShopNo->text().isEmpty()) {
        return;
    }
    std::optional<ShopBinding::Shop> shop = ShopBinding::LookUp(m_main.dmm->cnn, edtShopNo->text());
    // A failed look-up leaves m_found and the name box as they were, so a later register click
    // still binds the shop found before.
    if (!shop) {
        MessageBox(QStringLiteral("没有该电脑注册编号，无法注册!"), QStringLiteral("错误"),
                   MessageIcon::Error);
        return;
    }
    m_found = shop;
    edtShopName->setText(shop->ShopName);
}

void TfrmRegShop::SpeedButton1Click() {
    // The name box and m_found both start empty, and each is filled only by a successful look-up;
    // either one empty means no known number was entered yet.
    if (edtShopName->text().isEmpty() || !m_found) {
        MessageBox(QStringLiteral("请输编号后回车!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // The number that was looked up, whatever the edit holds by now.
    if (!ShopBinding::Bind(m_main.Ini(), m_main.CipherKey, *m_found)) {
        // When Bind fails, the main window's shop stays unchanged and the dialog stays open.
        return;
    }
    // The main window's shop changes only after Bind has succeeded.
    m_main.CurShopNo = m_found->ShopNo;
    m_main.CurShopName = m_found->ShopName;
    // ResultText must be set before close(): CanClose reads it to accept this close.
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmRegShop::SpeedButton2Click() {
    // Terminate comes first, so CanClose lets the following close() through and the start-up goes
    // no further.
    m_main.Terminate();
    close();
}
