/*
 * Collects the date-time range of the records page and, on a client workstation of a remote store,
 * a shop. The constructor fills the shop list once from aqyQuery1. FormShow resets the pickers to
 * the whole of today and reads Option.ini to decide whether the shop row is shown. 确定(&O) turns
 * the four pickers into StartText and EndText through DateRange::Between, and keeps a shop number
 * only when the shop row is visible and an entry is chosen. The opener reads ResultText ("OK" or
 * "Cancel") and these fields once the dialog has closed.
 */
#include "TfrmKoufeiRiQiQueryFind.h"

#include "Clock.h"
#include "DateRange.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TfrmKoufeiRiQiQueryFind::TfrmKoufeiRiQiQueryFind(TfrmMain& main, QWidget* parent)
    : TModalForm(parent), m_main(main) {
    setObjectName(QStringLiteral("frmKoufeiRiQiQueryFind"));
    setWindowTitle(QStringLiteral("日期时间查询"));

    dtpSt1 = Named(new QDateEdit, "dtpSt1");
    dtpSt2 = Named(new QTimeEdit, "dtpSt2");
    dtpEd1 = Named(new QDateEdit, "dtpEd1");
    dtpEd2 = Named(new QTimeEdit, "dtpEd2");
    for (QDateEdit* d : {dtpSt1, dtpEd1}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {dtpSt2, dtpEd2}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    lblShop = Named(new QLabel(QStringLiteral("分 店 名")), "lblShop");
    dcbShopNo = Named(new QComboBox, "dcbShopNo");
    SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
    SpeedButton1->setDefault(true);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    // The shop list: every shop by number, showing its name and keeping its number.
    StoreQuery* shops = m_main.dmm->aqyQuery1;
    shops->open(QStringLiteral("SELECT * FROM ShopInfo ORDER BY ShopNo"), {});
    for (int row = 0; row < shops->recordCount(); ++row) {
        // Each item shows ShopName and carries ShopNo as its data, which SpeedButton1Click reads
        // back with toInt. The rows are copied into the combo box here, so the list does not rely
        // on aqyQuery1 staying open.
        dcbShopNo->addItem(shops->text(row, QStringLiteral("ShopName")),
                           shops->value(row, QStringLiteral("ShopNo")));
    }
    // No shop is preselected, so confirming without picking one leaves ChosenShopNo empty.
    dcbShopNo->setCurrentIndex(-1);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("开始日期")), 0, 0);
    grid->addWidget(dtpSt1, 0, 1);
    grid->addWidget(dtpSt2, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("结束日期")), 1, 0);
    grid->addWidget(dtpEd1, 1, 1);
    grid->addWidget(dtpEd2, 1, 2);
    grid->addWidget(lblShop, 2, 0);
    grid->addWidget(dcbShopNo, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
}

void TfrmKoufeiRiQiQueryFind::FormShow() {
    // Each show starts from today 00:00:00 to 23:59:59 and clears the outputs. The combo's current
    // shop is not reset here, so a reused dialog keeps its last choice.
    const QDate today = Clock::Now().date();
    dtpSt1->setDate(today);
    dtpEd1->setDate(today);
    dtpSt2->setTime(QTime(0, 0, 0));
    dtpEd2->setTime(QTime(23, 59, 59));
    StartText.clear();
    EndText.clear();
    ChosenShopNo.reset();
    // Only a client of a remote store picks a shop.
    const QString file = QStringLiteral("Option.ini");
    // Both keys must match, local "0" and Service "1". Any other pair hides the shop row.
    const bool client = m_main.ReadOptionIni(file, QStringLiteral("Login"),
                                             QStringLiteral("local")) == QLatin1String("0") &&
                        m_main.ReadOptionIni(file, QStringLiteral("Login"),
                                             QStringLiteral("Service")) == QLatin1String("1");
    lblShop->setVisible(client);
    dcbShopNo->setVisible(client);
    // On a store that is not a remote client both calls get false, so the combo is hidden and
    // disabled together.
    dcbShopNo->setEnabled(client);
}

void TfrmKoufeiRiQiQueryFind::SpeedButton1Click() {
    // The date of each date picker is joined with the time of its time picker. The default pickers
    // therefore cover the whole of the current day.
    const DateRange range = DateRange::Between(QDateTime(dtpSt1->date(), dtpSt2->time()),
                                               QDateTime(dtpEd1->date(), dtpEd2->time()));
    StartText = range.start;
    EndText = range.end;
    ChosenShopNo.reset();
    // isHidden follows the setVisible call in FormShow, so where the shop row is hidden, a shop
    // picked earlier is ignored. An index of -1 means nothing was picked. A data value that is not
    // an integer also leaves ChosenShopNo empty.
    if (!dcbShopNo->isHidden() && dcbShopNo->currentIndex() >= 0) {
        bool ok = false;
        const int shopNo = dcbShopNo->currentData().toInt(&ok);
        if (ok) {
            ChosenShopNo = shopNo;
        }
    }
    // The fields are all set before done closes the modal run with Accepted, so the opener sees
    // them complete.
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmKoufeiRiQiQueryFind::SpeedButton2Click() {
    // Cancelling clears the outputs, so an opener that reads them afterwards finds empty texts and
    // no shop rather than the values of an earlier confirm.
    StartText.clear();
    EndText.clear();
    ChosenShopNo.reset();
    ResultText = QStringLiteral("Cancel");
    done(QDialog::Rejected);
}
