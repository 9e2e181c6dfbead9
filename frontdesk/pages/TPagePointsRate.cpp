/*
 * Shows and edits the single points rate read through the aqyJifenSet query. ShowStored reloads
 * the stored value and clears m_editing, and typing in DBEdit3 sets it again. Button15Click saves
 * only a text that Points::CheckRate accepts and that was edited since the last reload. Button17
 * unlocks the box, while Button16 and SetUp drop any edit by reloading.
 */
#include "TPagePointsRate.h"

#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "Points.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* button(const char* name, const QString& caption) {
    auto* b = Named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPagePointsRate::TPagePointsRate(TfrmMain& main) : TPage(main, QStringLiteral("a27")) {
    DBEdit3 = Named(new QLineEdit, "DBEdit3");
    Button17 = button("Button17", QStringLiteral("修改"));
    Button15 = button("Button15", QStringLiteral("保存"));
    Button16 = button("Button16", QStringLiteral("取消"));

    auto* rate = new QHBoxLayout;
    rate->addWidget(new QLabel(QStringLiteral("每消费")));
    rate->addWidget(DBEdit3);
    rate->addWidget(new QLabel(QStringLiteral("元，积1分.")));
    rate->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button17);
    buttons->addWidget(Button15);
    buttons->addWidget(Button16);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rate);
    layout->addLayout(buttons);
    layout->addStretch();

    // textEdited fires only when the user types, not on the setText in ShowStored, so the flag
    // marks real edits only.
    connect(DBEdit3, &QLineEdit::textEdited, this, [this] { m_editing = true; });
    connect(Button17, &QPushButton::clicked, this, Guarded([this] { Button17Click(); }));
    connect(Button15, &QPushButton::clicked, this, Guarded([this] { Button15Click(); }));
    connect(Button16, &QPushButton::clicked, this, Guarded([this] { Button16Click(); }));
    // The box stays locked until 修改 is pressed.
    DBEdit3->setEnabled(false);
}

void TPagePointsRate::SetUp(const QString& button) {
    Q_UNUSED(button);
    DBEdit3->setEnabled(false);
    ShowStored();
}

// The rate row read afresh; any edit is dropped.
void TPagePointsRate::ShowStored() {
    m_editing = false;
    StoreQuery& q = *m_main.dmm->aqyJifenSet;
    // Closing and reopening runs the query again, so the box shows what is stored now rather than
    // an earlier read.
    q.close();
    q.open();
    // With no rate row the box is left empty; otherwise it shows JifenRate from the first row.
    DBEdit3->setText(q.isEmpty() ? QString() : q.text(0, QStringLiteral("JifenRate")));
}

void TPagePointsRate::Button17Click() {
    DBEdit3->setEnabled(true);
    DBEdit3->setFocus();
}

void TPagePointsRate::Button15Click() {
    Money rate;
    const Points::RateCheck check = Points::CheckRate(DBEdit3->text(), &rate);
    switch (check) {
    // An empty or non-positive rate is rejected, and the stored value replaces the typed text.
    case Points::RateCheck::Empty:
    case Points::RateCheck::NotPositive:
        ShowMessage(Points::RateCheckText(check));
        ShowStored();
        return;
    case Points::RateCheck::NotANumber:
        ShowMessage(Points::RateCheckText(check)); // the edit stays open to be put right
        DBEdit3->setFocus();
        return;
    case Points::RateCheck::Accepted:
        break;
    }
    // An accepted text that was never typed into is not saved and gets no message.
    if (!m_editing) {
        return;
    }
    // The value is read again after the save, so the box shows the value as the store keeps it.
    Points::SaveRate(m_main.dmm->cnn, rate);
    ShowStored();
    m_main.WriteAppLog(m_main.CurUserNo, Points::RateSavedLog(), m_main.dmm->ServerNow());
    ShowMessage(Points::RateSavedText());
}

void TPagePointsRate::Button16Click() {
    ShowStored();
}
