/*
 * Collects a date-time range and a member, given by card number, for the member-sales and
 * member-points pages. The member combo is a view over the data module's aqyCardList. FormShow
 * reopens that query, resets the pickers to the whole of today and clears every output. Picking a
 * name copies its CardNo into the card box. 确定(&O) looks up the number in that box with
 * MemberReports::MemberNameOfCard and refuses an unknown card; otherwise it fills StartText,
 * EndText and MemberText. It is the card box, not the combo, that decides.
 */
#include "TfrmMemberSaleFind.h"

#include "Clock.h"
#include "DateRange.h"
#include "ErrorGuard.h"
#include "MemberReports.h"
#include "Messages.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TfrmMemberSaleFind::TfrmMemberSaleFind(TfrmMain& main, QWidget* parent)
    : TModalForm(parent), m_main(main) {
    setObjectName(QStringLiteral("frmMemberSaleFind"));
    setWindowTitle(QStringLiteral("查找"));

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
    edtCardNo = Named(new QLineEdit, "edtCardNo");

    // The list shows the query's rows as they are: nothing is copied per member, and the combo
    // box neither measures every name for its width nor lays out rows of varying height, so a
    // store of many members opens as fast as the query.
    dblMember = Named(new QComboBox, "dblMember");
    dblMember->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dblMember->setMinimumContentsLength(12);
    auto* listView = new QListView(dblMember);
    listView->setUniformItemSizes(true);
    dblMember->setView(listView);
    StoreQuery* members = m_main.dmm->aqyCardList;
    dblMember->setModel(members);
    // The field index is clamped to 0, so if Pname is not found the list shows the query's first
    // column instead of an invalid one.
    dblMember->setModelColumn(qMax(0, members->fieldIndex(QStringLiteral("Pname"))));
    // Every reopening of the query resets the list, so the column is found again each time.
    connect(members, &StoreQuery::opened, this, [this, members] {
        dblMember->setModelColumn(qMax(0, members->fieldIndex(QStringLiteral("Pname"))));
        // After each reload the list starts with nothing selected. The -1 this emits is ignored by
        // dblMemberChange.
        dblMember->setCurrentIndex(-1);
    });

    SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
    SpeedButton1->setDefault(true);
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("开始日期")), 0, 0);
    grid->addWidget(dtpSt1, 0, 1);
    grid->addWidget(dtpSt2, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("结束日期")), 1, 0);
    grid->addWidget(dtpEd1, 1, 1);
    grid->addWidget(dtpEd2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("会 员 号")), 2, 0);
    grid->addWidget(edtCardNo, 2, 1);
    grid->addWidget(dblMember, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The combo's row number is passed straight on as a row of the query, because the combo's
    // model is that query.
    connect(dblMember, &QComboBox::currentIndexChanged, this,
            [this](int row) { RunGuarded([&] { dblMemberChange(row); }); });
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
}

void TfrmMemberSaleFind::FormShow() {
    const QDate today = Clock::Now().date();
    dtpSt1->setDate(today);
    dtpEd1->setDate(today);
    dtpSt2->setTime(QTime(0, 0, 0));
    dtpEd2->setTime(QTime(23, 59, 59));
    StartText.clear();
    EndText.clear();
    MemberText.clear();
    ResultText.clear();
    // Closing and then opening the query forces a fresh read, so the member list reflects the data
    // at the time of this show.
    m_main.dmm->aqyCardList->close();
    m_main.dmm->aqyCardList->open();
    // The list and the card box both start empty on every show.
    dblMember->setCurrentIndex(-1);
    edtCardNo->clear();
}

void TfrmMemberSaleFind::dblMemberChange(int row) {
    // A row of -1 comes from the resets in FormShow and the opened handler. It must leave the card
    // box as it is.
    if (row < 0) {
        return;
    }
    // The row index is valid in aqyCardList directly, because the combo's model is that query.
    edtCardNo->setText(m_main.dmm->aqyCardList->text(row, QStringLiteral("CardNo")));
}

void TfrmMemberSaleFind::SpeedButton1Click() {
    const DateRange range = DateRange::Between(QDateTime(dtpSt1->date(), dtpSt2->time()),
                                               QDateTime(dtpEd1->date(), dtpEd2->time()));
    // The text in the card box is what counts. A number typed after choosing a name replaces that
    // name's card.
    const std::optional<QString> name =
        MemberReports::MemberNameOfCard(m_main.dmm->cnn, edtCardNo->text());
    // An unknown card shows a message and returns before any output is set, so the dialog stays
    // open with the user's entries.
    if (!name) {
        ShowMessage(QStringLiteral("改会员卡号不存在."));
        return;
    }
    StartText = range.start;
    EndText = range.end;
    MemberText = *name;
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

// Cancelling clears all four outputs, ResultText included, so nothing from an earlier confirm
// survives.
void TfrmMemberSaleFind::SpeedButton2Click() {
    StartText.clear();
    EndText.clear();
    MemberText.clear();
    ResultText.clear();
    done(QDialog::Rejected);
}
