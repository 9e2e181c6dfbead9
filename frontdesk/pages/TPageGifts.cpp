/*
 * Gives goods to a member in exchange for points. Looking up the card switches the page from card
 * entry to giving. Scanned barcodes then append lines to the shared aqyZengSong query, shown in an
 * editable grid where only Gifts' editable fields can change, and a popup menu deletes a line. The
 * give button checks the points to deduct, commits the pending grid edit, collects the lines and
 * hands everything to Gifts::Give, whose result picks the message. Clear resets the fields, closes
 * the pending query and returns to card entry.
 */
#include "TPageGifts.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Gifts.h"
#include "Messages.h"
#include "Named.h"
#include "Points.h"
#include "Sale.h"
#include "Tdmm.h"
#include "TfrmMain.h"
#include "TfrmZengsongLishi.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QLineEdit* shownBox(const char* name) {
    auto* e = Named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

// Every button built here has auto-default turned off.
QPushButton* button(const char* name, const QString& caption) {
    auto* b = Named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPageGifts::TPageGifts(TfrmMain& main) : TPage(main, QStringLiteral("a28")) {
    edtzsCardNo = Named(new QLineEdit, "edtzsCardNo");
    Button6 = button("Button6", QStringLiteral("确定"));
    edtzsName = shownBox("edtzsName");
    edtzsTel = shownBox("edtzsTel");
    edtzsJifen = shownBox("edtzsJifen");
    edtzsBarcode = Named(new QLineEdit, "edtzsBarcode");
    edtzsKouJifen = Named(new QLineEdit, "edtzsKouJifen");
    Button11 = button("Button11", QStringLiteral("赠送"));
    Button19 = button("Button19", QStringLiteral("清空"));
    Button20 = button("Button20", QStringLiteral("赠送历史记录"));

    StoreQuery* pending = m_main.dmm->aqyZengSong;
    // Edits outside Gifts::EditableFields are refused with QtyEditError's text, and refusals reach
    // ShowMessage through the editRefused connection below.
    pending->setEditableFields(Gifts::EditableFields(), &Gifts::QtyEditError);
    DBGridEh9 = Named(new DataGrid, "DBGridEh9");
    DBGridEh9->setSourceModel(pending);
    DBGridEh9->setColumns({
        GridColumn(QStringLiteral("GoodsName"), QStringLiteral("物品名称")),
        GridColumn(QStringLiteral("Qty"), QStringLiteral("数量")).editable(),
        GridColumn(QStringLiteral("Danwei"), QStringLiteral("单位")),
        GridColumn(QStringLiteral("Price"), QStringLiteral("价格")).format(QStringLiteral("0.00")),
    });
    DBGridEh9->setReadOnly(false);
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    N2 = PopupMenu1->addAction(QStringLiteral("删除"));
    N2->setObjectName(QStringLiteral("N2"));
    DBGridEh9->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view's local click point is mapped to global coordinates so the menu opens at the
    // cursor.
    connect(DBGridEh9->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(DBGridEh9->view()->mapToGlobal(at)); });

    auto* card = new QHBoxLayout;
    card->addWidget(edtzsCardNo, 1);
    card->addWidget(Button6);
    card->addWidget(Button19);
    card->addWidget(Button20);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员号"), card);
    form->addRow(QStringLiteral("姓名"), edtzsName);
    form->addRow(QStringLiteral("电话"), edtzsTel);
    form->addRow(QStringLiteral("积分"), edtzsJifen);
    form->addRow(QStringLiteral("物品编码"), edtzsBarcode);
    auto* give = new QHBoxLayout;
    give->addWidget(edtzsKouJifen, 1);
    give->addWidget(Button11);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(DBGridEh9, 1);
    auto* giveForm = new QFormLayout;
    giveForm->addRow(QStringLiteral("扣除积分"), give);
    layout->addLayout(giveForm);

    // Enter in an empty card box does nothing, whereas the button runs the look-up even when the
    // box is empty.
    connect(edtzsCardNo, &QLineEdit::returnPressed, this, Guarded([this] {
                if (!edtzsCardNo->text().isEmpty()) {
                    Button6Click();
                }
            }));
    connect(Button6, &QPushButton::clicked, this, Guarded([this] { Button6Click(); }));
    connect(edtzsBarcode, &QLineEdit::returnPressed, this,
            Guarded([this] { edtzsBarcodeKeyPress(); }));
    connect(N2, &QAction::triggered, this, Guarded([this] { N2Click(); }));
    connect(Button11, &QPushButton::clicked, this, Guarded([this] { Button11Click(); }));
    connect(Button19, &QPushButton::clicked, this, Guarded([this] { Button19Click(); }));
    connect(Button20, &QPushButton::clicked, this, Guarded([this] { Button20Click(); }));
    connect(pending, &StoreQuery::editRefused, this,
            [](const QString& message) { ShowMessage(message); });
    // The page starts in card-entry mode, with history off until a member is found.
    EnableGiving(false);
    Button20->setEnabled(false);
}

void TPageGifts::SetUp(const QString& button) {
    Q_UNUSED(button);
    Button19Click();
}

// Giving mode enables the gift controls and locks the card box and look-up button, so the card
// cannot change while lines are pending.
void TPageGifts::EnableGiving(bool on) {
    Button11->setEnabled(on);
    edtzsBarcode->setEnabled(on);
    N2->setEnabled(on);
    edtzsCardNo->setEnabled(!on);
    Button6->setEnabled(!on);
}

void TPageGifts::EmptyMember() {
    for (QLineEdit* e : {edtzsName, edtzsTel, edtzsJifen}) {
        e->clear();
    }
}

void TPageGifts::Button6Click() {
    StoreQuery& pending = *m_main.dmm->aqyZengSong;
    const std::optional<Points::Member> m = Points::FindMember(*m_main.dmm, edtzsCardNo->text());
    // For an unknown card, the member boxes are cleared, giving is turned off and pending lines
    // are dropped; the typed card text stays.
    if (!m) {
        EmptyMember();
        EnableGiving(false);
        pending.close();
        return;
    }
    // Shows the card number as Points returned it, which may differ from the text typed.
    edtzsCardNo->setText(m->CardNo);
    edtzsName->setText(m->Pname);
    edtzsTel->setText(m->Tel);
    edtzsJifen->setText(m->points.toString());
    // Closing and then opening gives an empty pending list for the newly found member.
    pending.close();
    pending.open(); // opens empty: its statement matches no row
    EnableGiving(true);
    Button20->setEnabled(true);
    edtzsBarcode->setFocus();
}

void TPageGifts::edtzsBarcodeKeyPress() {
    const QString barcode = edtzsBarcode->text().trimmed();
    if (barcode.isEmpty()) {
        return;
    }
    const std::optional<Sale::Goods> goods = Sale::FindGoods(m_main.dmm->cnn, barcode);
    if (!goods) {
        MessageBox(Sale::NoGoodsText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    StoreQuery& pending = *m_main.dmm->aqyZengSong;
    Gifts::AppendLine(pending, *goods);
    // The new line is the last source row; rowOfSource maps it to the grid's own row index before
    // it is selected.
    DBGridEh9->setCurrentRow(DBGridEh9->model()->rowOfSource(pending.recordCount() - 1));
    edtzsBarcode->clear();
}

void TPageGifts::N2Click() {
    StoreQuery& pending = *m_main.dmm->aqyZengSong;
    const int row = DBGridEh9->currentRow();
    // Nothing is deleted when the list is empty or no row is current; otherwise the grid row is
    // mapped back to its source row.
    if (pending.isEmpty() || row < 0) {
        return;
    }
    pending.removeRows(DBGridEh9->model()->sourceRow(row), 1);
}

void TPageGifts::Button11Click() {
    const QString typed = edtzsKouJifen->text().trimmed();
    if (typed.isEmpty()) {
        MessageBox(Gifts::EmptyText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    const std::optional<Money> points = Points::ParseValue(typed);
    if (!points) {
        MessageBox(Points::ValueErrorText(QStringLiteral("扣除积分")), QStringLiteral("错误"),
                   MessageIcon::Error);
        edtzsKouJifen->setFocus();
        return;
    }
    // Commits an edit still in progress so that LinesOf reads the quantity shown on screen.
    DBGridEh9->commitEdit();
    Gifts::Gift gift;
    gift.cardNo = edtzsCardNo->text();
    gift.points = *points;
    gift.lines = Gifts::LinesOf(*m_main.dmm->aqyZengSong);
    gift.userNo = m_main.CurUserNo;
    gift.shopNo = m_main.CurShopNo;
    const Gifts::Outcome out = Gifts::Give(*m_main.dmm, gift);
    // Given clears the whole page through Button19Click. The other results keep the lines and the
    // member, so the user can correct them and try again.
    switch (out.result) {
    case Gifts::Result::Given:
        MessageBox(Gifts::GivenText(), QStringLiteral("保存成功"), MessageIcon::Warning);
        Button19Click();
        return;
    case Gifts::Result::NotEnough:
        // What the card holds now, which may differ from what the look-up showed.
        edtzsJifen->setText(out.pointsHeld.toString());
        MessageBox(Gifts::NotEnoughText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case Gifts::Result::CardGone:
        MessageBox(Points::CardGoneText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case Gifts::Result::Failed:
        MessageBox(Gifts::FailedText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
}

// Closing the pending query drops any lines that were not given.
void TPageGifts::Button19Click() {
    for (QLineEdit* e : {edtzsCardNo, edtzsBarcode, edtzsKouJifen}) {
        e->clear();
    }
    EmptyMember();
    EnableGiving(false);
    Button20->setEnabled(false);
    m_main.dmm->aqyZengSong->close();
    edtzsCardNo->setFocus();
}

void TPageGifts::Button20Click() {
    // History opens for the card currently shown; the button is enabled only after a successful
    // look-up.
    TfrmZengsongLishi history(*m_main.dmm, edtzsCardNo->text(), this);
    history.RunModal();
}
