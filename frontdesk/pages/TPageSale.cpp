/*
 * Runs the sale counter. The operator first enters a member number or the retail number; once it
 * is checked, the page opens the ticket dmm->aqySale. Lines come from a barcode, a goods finder or
 * the drop-down; they are edited in the grid and given a server from a right-click menu. The
 * amount box follows the ticket total but can also be typed when no goods are chosen. Paying
 * checks the amount, asks for the member's password when one is set, takes the tendered money, and
 * records the sale through SaleCheckout::Record. Only a recorded sale goes on to the receipt, the
 * message and the reset through Button9Click back to member entry.
 */
#include "TPageSale.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Receipts.h"
#include "TMulticolComboBox.h"
#include "Tdmm.h"
#include "TdmmOt.h"
#include "TfrmGoodsFind.h"
#include "TfrmMain.h"
#include "TfrmMemberChognzhi.h"
#include "TfrmPayEnd.h"
#include "TfrmSaleMemberPwd.h"
#include "TfrmShowSaleDetail.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Placeholders the member labels show while no member is loaded.
const QString optionFile = QStringLiteral("Option.ini");
const QString noName = QStringLiteral("__________");
const QString noLevel = QStringLiteral("_________________");
const QString zero = QStringLiteral("0.00");

// Buttons are made non-auto-default so none of them becomes a default button pressed by Enter;
// Enter in the boxes is left to their own returnPressed handlers.
QPushButton* Button(const char* name, const QString& caption) {
    auto* b = Named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPageSale::TPageSale(TfrmMain& main) : TPage(main, QStringLiteral("a19")) {
    edtNo = Named(new QLineEdit, "edtNo");
    btnSaleOk = Button("btnSaleOk", QStringLiteral("确定"));
    Button9 = Button("Button9", QStringLiteral("重输"));
    lblctName = Named(new QLabel(noName), "lblctName");
    lblctLevel = Named(new QLabel(noLevel), "lblctLevel");
    lblctYu = Named(new QLabel(zero), "lblctYu");
    lblctjifen = Named(new QLabel(zero), "lblctjifen");
    lbleSaleTel = Named(new QLabel, "lbleSaleTel");
    lblDanhao = Named(new QLabel, "lblDanhao");
    lblLastDan = Named(new QLabel, "lblLastDan");
    edtYuan = Named(new QLineEdit, "edtYuan");
    edtMemo = Named(new QLineEdit, "edtMemo");
    edtBarcode = Named(new QLineEdit, "edtBarcode");
    // The page owns the drop-down's list; it lies hidden here between drop-downs.
    ListView1 = Named(new QTreeWidget(this), "ListView1");
    ListView1->hide();
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("商品名称")});
    MulticolComboBox1 = Named(new TMulticolComboBox, "MulticolComboBox1");
    MulticolComboBox1->setEditable(true);
    // The drop-down shows ListView1, whose rows SetUp fills with barcode and goods name.
    MulticolComboBox1->setPlistview(ListView1);
    btnPay = Button("btnPay", QStringLiteral("结账[+]"));
    btnDel = Button("btnDel", QStringLiteral("删除行"));
    btnResh = Button("btnResh", QStringLiteral("刷新"));
    Button10 = Button("Button10", QStringLiteral("充值"));
    Button18 = Button("Button18", QStringLiteral("可打选项"));

    StoreQuery* ticket = m_main.dmm->aqySale;
    // Only the fields Sale allows can be edited on a line; a refused edit is reported through
    // editRefused, which is shown in a message further down.
    ticket->setEditableFields(Sale::EditableLineFields(), &Sale::LineEditError);
    dghSale = Named(new DataGrid, "dghSale");
    dghSale->setSourceModel(ticket);
    // Qty, Price and Ticheng are editable; the Amt column's footer sum is what FollowTicketTotal
    // copies into the amount box.
    dghSale->setColumns({
        GridColumn(QStringLiteral("Goodsname"), QStringLiteral("物品名称")),
        GridColumn(QStringLiteral("Qty"), QStringLiteral("数量")).editable(),
        GridColumn(QStringLiteral("Danwei"), QStringLiteral("单位")),
        GridColumn(QStringLiteral("OldPrice"), QStringLiteral("单价")),
        GridColumn(QStringLiteral("Price"), QStringLiteral("折后单价")).editable(),
        GridColumn(QStringLiteral("Amt"), QStringLiteral("金额")).sum(),
        GridColumn(QStringLiteral("Employee"), QStringLiteral("服务员")),
        GridColumn(QStringLiteral("Ticheng"), QStringLiteral("提成")).editable(),
    });
    dghSale->setReadOnly(false);
    dghSale->setToolTip(QStringLiteral("下面右键选择服务员"));
    ppmEmployee = Named(new QMenu(this), "ppmEmployee");
    // Right-clicking a ticket row opens the server menu at the click point; the chosen name goes
    // to the current row.
    dghSale->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dghSale->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmEmployee->popup(dghSale->view()->mapToGlobal(at)); });

    DBGridEh8 = Named(new DataGrid, "DBGridEh8");
    DBGridEh8->setSourceModel(m_main.dmm->aqyListhty);
    DBGridEh8->setColumns({
        GridColumn(QStringLiteral("RDate"), QStringLiteral("日期")),
        GridColumn(QStringLiteral("RValue"), QStringLiteral("金额")).format(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("UserName"), QStringLiteral("收银员")),
    });
    DBGridEh8->setReadOnly(true);
    DBGridEh8->setToolTip(QStringLiteral("下面列表是消费历史记录"));

    auto* member = new QGridLayout;
    member->addWidget(new QLabel(QStringLiteral("会员号")), 0, 0);
    member->addWidget(edtNo, 0, 1);
    member->addWidget(btnSaleOk, 0, 2);
    member->addWidget(Button9, 0, 3);
    member->addWidget(lblctName, 1, 0);
    member->addWidget(lblctLevel, 1, 1);
    member->addWidget(lblctYu, 1, 2);
    member->addWidget(lblctjifen, 1, 3);
    member->addWidget(lbleSaleTel, 2, 0);
    member->addWidget(lblDanhao, 2, 1);
    member->addWidget(lblLastDan, 2, 2, 1, 2);
    auto* amount = new QHBoxLayout;
    amount->addWidget(new QLabel(QStringLiteral("此次消费")));
    amount->addWidget(edtYuan);
    amount->addWidget(new QLabel(QStringLiteral("元")));
    amount->addWidget(new QLabel(QStringLiteral("备注")));
    amount->addWidget(edtMemo, 1);
    auto* goods = new QHBoxLayout;
    goods->addWidget(edtBarcode);
    goods->addWidget(MulticolComboBox1, 1);
    goods->addWidget(btnDel);
    goods->addWidget(btnResh);
    goods->addWidget(Button10);
    goods->addWidget(Button18);
    goods->addWidget(btnPay);
    auto* hint = new QLabel(QStringLiteral(
        "先输入会员号，回车，再选择“消费商品”，后结账。也可以不选择商品直接输入金额，结账。；零售"
        "客户会员号是：00"));
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(member);
    layout->addLayout(amount);
    layout->addLayout(goods);
    layout->addWidget(dghSale, 2);
    layout->addWidget(DBGridEh8, 1);
    layout->addWidget(hint);

    // Lets eventFilter drop unwanted characters typed into the amount box.
    edtYuan->installEventFilter(this);
    // Enter in the member box does the same as 确定.
    connect(edtNo, &QLineEdit::returnPressed, this, Guarded([this] { btnSaleOkClick(); }));
    connect(btnSaleOk, &QPushButton::clicked, this, Guarded([this] { btnSaleOkClick(); }));
    connect(Button9, &QPushButton::clicked, this, Guarded([this] { Button9Click(); }));
    connect(edtBarcode, &QLineEdit::returnPressed, this, Guarded([this] { edtBarcodeKeyPress(); }));
    connect(MulticolComboBox1, &TMulticolComboBox::ListViewClick, this,
            Guarded([this] { ListView1Click(); }));
    connect(btnDel, &QPushButton::clicked, this, Guarded([this] { btnDelClick(); }));
    connect(btnResh, &QPushButton::clicked, this, Guarded([this] { btnReshClick(); }));
    connect(btnPay, &QPushButton::clicked, this, Guarded([this] { btnPayClick(); }));
    connect(Button10, &QPushButton::clicked, this, Guarded([this] { Button10Click(); }));
    connect(Button18, &QPushButton::clicked, this, Guarded([this] { m_main.Button18Click(); }));
    connect(DBGridEh8, &DataGrid::rowDoubleClicked, this, Guarded([this] { DBGridEh8DblClick(); }));
    // The amount box follows the lines' total whenever a line is added, changed or removed.
    connect(ticket, &QAbstractItemModel::dataChanged, this, [this] { FollowTicketTotal(); });
    connect(ticket, &QAbstractItemModel::rowsInserted, this, [this] { FollowTicketTotal(); });
    connect(ticket, &QAbstractItemModel::rowsRemoved, this, [this] { FollowTicketTotal(); });
    connect(ticket, &StoreQuery::editRefused, this,
            [](const QString& message) { ShowMessage(message); });
    // The top-up follows the operator's first right, as the top-up page does.
    connect(&m_main, &TfrmMain::RightsApplied, this,
            [this](const std::array<bool, 29>& rights) { Button10->setEnabled(rights[0]); });
    // The page starts in member entry, with the sale widgets disabled.
    EnableSaleEntry(false);
}

QAbstractButton* TPageSale::confirmButton() const {
    return btnSaleOk;
}

// The amount box takes digits, the point, Backspace and Enter; other characters are dropped.
bool TPageSale::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtYuan && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character of a key's text is tested. Keys with no printable text, such as
        // Backspace and Enter, pass through; "5" and "." pass; "a" and "-" are dropped.
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit() &&
            text.at(0) != QLatin1Char('.')) {
            return true;
        }
    }
    return TPage::eventFilter(watched, event);
}

// Reloads the goods list and the server menu, then returns to member entry. Closing aqySale here
// discards any unpaid lines left from an earlier visit.
void TPageSale::SetUp(const QString& button) {
    Q_UNUSED(button);
    Tdmm& dmm = *m_main.dmm;
    const Sale::GoodsFilter all = Sale::AllGoods();
    dmm.aqyGoods->open(all.sql, all.params);
    ListView1->clear();
    // One list row per goods record: barcode in the first column, name in the second.
    for (int row = 0; row < dmm.aqyGoods->recordCount(); ++row) {
        new QTreeWidgetItem(ListView1, {dmm.aqyGoods->text(row, QStringLiteral("barcode")),
                                        dmm.aqyGoods->text(row, QStringLiteral("goodsname"))});
    }
    BuildEmployeeMenu();
    EnableSaleEntry(false);
    EmptyLabels();
    m_member.reset();
    dmm.aqySale->close();
    dmm.aqyListhty->close();
    edtNo->setFocus();
}

// Reopens aqyEmployee so the menu reflects the current staff; each action passes its own caption
// to EmployeeMenuClick, with errors caught by RunGuarded.
void TPageSale::BuildEmployeeMenu() {
    ppmEmployee->clear();
    StoreQuery& staff = *m_main.dmm->aqyEmployee;
    staff.close();
    staff.open();
    for (int row = 0; row < staff.recordCount(); ++row) {
        QAction* item = ppmEmployee->addAction(staff.text(row, QStringLiteral("mpName")));
        connect(item, &QAction::triggered, this,
                [this, item] { RunGuarded([&] { EmployeeMenuClick(item->text()); }); });
    }
}

// The two groups are always in opposite states: with on, the sale widgets are enabled and the
// member box and 确定 are disabled; with off, the reverse.
void TPageSale::EnableSaleEntry(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{btnPay, btnDel, btnResh, edtYuan, edtMemo,
                                                      edtBarcode, MulticolComboBox1, dghSale}) {
        w->setEnabled(on);
    }
    edtNo->setEnabled(!on);
    btnSaleOk->setEnabled(!on);
}

void TPageSale::EmptyLabels() {
    lblctName->setText(noName);
    lblctLevel->setText(noLevel);
    lblctYu->setText(zero);
    lblctjifen->setText(zero);
}

// Ticket signals that arrive while aqySale is closed are ignored. Otherwise the Amt total
// overwrites whatever amount was typed.
void TPageSale::FollowTicketTotal() {
    StoreQuery& ticket = *m_main.dmm->aqySale;
    if (!ticket.isOpen()) {
        return;
    }
    edtYuan->setText(dghSale->footerText(u"Amt"));
}

// Retail numbers skip the member lookup: no member is kept, no history is loaded, and a new bill
// number is still drawn.
void TPageSale::btnSaleOkClick() {
    Tdmm& dmm = *m_main.dmm;
    const QString typed = edtNo->text();
    if (Sale::IsRetail(typed)) {
        m_member.reset();
        lblctName->setText(QStringLiteral("零售客户"));
        lblctLevel->setText(QStringLiteral("零售客户,非会员"));
        lblctYu->setText(zero);
        lblctjifen->setText(zero);
        lbleSaleTel->clear();
        lblDanhao->setText(Sale::DrawBill(dmm, m_main.CurShopNo));
        EnableSaleEntry(true);
        // The ticket is opened only if closed, so lines entered before the check are kept.
        if (!dmm.aqySale->isOpen()) {
            dmm.aqySale->open();
        }
        return;
    }
    // Option flag 1 is passed as allowOverdraft, both here and in btnPayClick.
    const bool allowOverdraft = m_main.dmmOt->ReadOptionFlag(1);
    const Sale::CheckResult found = Sale::CheckMember(dmm, typed, allowOverdraft);
    // NotFound clears the labels and selects the typed number for retyping; NotNormal and Expired
    // only show the state or expiry and leave the page as it was.
    switch (found.outcome) {
    case Sale::Check::NotFound:
        EmptyLabels();
        lbleSaleTel->clear();
        ShowMessage(Sale::NotFoundText());
        edtNo->setFocus();
        edtNo->selectAll();
        return;
    case Sale::Check::NotNormal:
        MessageBox(Sale::NotNormalText(found.member.CardState), QStringLiteral("提示"),
                   MessageIcon::Error);
        return;
    case Sale::Check::Expired:
        MessageBox(Sale::ExpiredText(found.expiryText), QStringLiteral("提示"), MessageIcon::Error);
        return;
    case Sale::Check::Accepted:
        break;
    }
    const Sale::Member& m = found.member;
    // The accepted member is kept for the discount rate on new lines and for the password check at
    // payment.
    m_member = m;
    edtNo->setText(m.CardNo);
    lblctName->setText(m.Pname);
    lblctLevel->setText(m.LevelName);
    lbleSaleTel->setText(m.Tel);
    // A missing balance shows as a default Money; btnPayClick later reads the balance back from
    // this label.
    lblctYu->setText(m.balance.value_or(Money()).toString());
    // A low balance only warns; entry is still enabled below.
    if (found.lowBalance) {
        MessageBox(Sale::LowBalanceText(), QStringLiteral("提示"), MessageIcon::Error);
    }
    lblctjifen->setText(m.points.value_or(Money()).toString());
    lblDanhao->setText(Sale::DrawBill(dmm, m_main.CurShopNo));
    // The history grid is reloaded for this card through the CNo parameter.
    dmm.aqyListhty->close();
    dmm.aqyListhty->clearParameters();
    dmm.aqyListhty->setParameter(QStringLiteral("CNo"), m.CardNo);
    dmm.aqyListhty->open();
    EnableSaleEntry(true);
    if (!dmm.aqySale->isOpen()) {
        dmm.aqySale->open(); // a ticket already open keeps its lines
    }
}

// Returns to member entry and empties every box and label.
void TPageSale::Button9Click() {
    for (QLineEdit* e : {edtNo, edtMemo, edtBarcode, edtYuan}) {
        e->clear();
    }
    EnableSaleEntry(false);
    EmptyLabels();
    lbleSaleTel->clear();
    m_member.reset();
    m_main.dmm->aqySale->close(); // unpaid lines are discarded
    m_main.dmm->aqyListhty->close();
    edtNo->setFocus();
}

// Looks the barcode up over the connection. The line gets the member's ZkRate, or no rate for
// retail, and the new last row becomes current. Returns false for unknown goods so callers keep
// the barcode in its box.
bool TPageSale::AddSaleLine(const QString& barcode) {
    const std::optional<Sale::Goods> goods = Sale::FindGoods(m_main.dmm->cnn, barcode);
    if (!goods) {
        ShowMessage(Sale::NoGoodsText());
        return false;
    }
    Sale::AppendLine(*m_main.dmm->aqySale, *goods,
                     m_member ? std::optional<Money>(m_member->ZkRate) : std::nullopt);
    dghSale->setCurrentRow(dghSale->rowCount() - 1);
    return true;
}

// A typed barcode is added directly and cleared only on success. An empty box opens the goods
// finder modally, and its chosen barcode goes through the same path.
void TPageSale::edtBarcodeKeyPress() {
    const QString barcode = edtBarcode->text();
    if (!barcode.isEmpty()) {
        if (AddSaleLine(barcode)) {
            edtBarcode->clear();
        }
        return;
    }
    TfrmGoodsFind find(*m_main.dmm, this);
    find.RunModal();
    if (!find.BarcodeText.isEmpty() && AddSaleLine(find.BarcodeText)) {
        edtBarcode->clear();
    }
}

void TPageSale::ListView1Click() {
    // The drop-down's current text is taken as the barcode; an unknown text only shows the
    // no-goods message.
    AddSaleLine(MulticolComboBox1->currentText());
}

void TPageSale::EmployeeMenuClick(const QString& caption) {
    const int row = dghSale->currentRow();
    StoreQuery& ticket = *m_main.dmm->aqySale;
    // Nothing happens without a current ticket row.
    if (row < 0 || row >= ticket.recordCount()) {
        return;
    }
    // A pending cell edit is posted before the server name is written to the same row.
    dghSale->commitEdit();
    ticket.setValue(row, QStringLiteral("Employee"), Sale::EmployeeName(caption));
}

void TPageSale::btnDelClick() {
    StoreQuery& ticket = *m_main.dmm->aqySale;
    const int row = dghSale->currentRow();
    // With an empty ticket or no current row, nothing is asked.
    if (ticket.isEmpty() || row < 0) {
        return;
    }
    if (AskYesNo(QStringLiteral("你确定要删除吗？"), QStringLiteral("删除"),
                 MessageIcon::Question)) {
        // Removing the row emits rowsRemoved, so the amount box follows the new total.
        ticket.removeRows(row, 1);
    }
}

// Only posts a pending cell edit; the resulting dataChanged refreshes the amount box.
void TPageSale::btnReshClick() {
    dghSale->commitEdit();
}

void TPageSale::DBGridEh8DblClick() {
    const int row = DBGridEh8->currentRow();
    // The detail needs a member number and a selected history row; the row's guidstr names the
    // bill shown.
    if (edtNo->text().isEmpty() || row < 0) {
        return;
    }
    const QString guid = DBGridEh8->value(row, u"guidstr").toString();
    TfrmShowSaleDetail detail(*m_main.dmm, guid, this);
    detail.RunModal();
}

void TPageSale::Button10Click() {
    // Passes the member number, whether the member box is still editable (no member accepted yet),
    // the name and the balance label, plus a callback that reruns the member check.
    TfrmMemberChognzhi::OpenForSale(m_main, edtNo->text(), edtNo->isEnabled(), lblctName->text(),
                                    lblctYu->text(), [this] { btnSaleOkClick(); });
}

void TPageSale::btnPayClick() {
    Tdmm& dmm = *m_main.dmm;
    StoreQuery& ticket = *dmm.aqySale;
    const bool retail = Sale::IsRetail(edtNo->text());
    Sale::PaymentCheck check;
    check.hasLines = ticket.recordCount() > 0;
    if (check.hasLines) {
        dghSale->commitEdit(); // a posted edit moves the amount with the total
        check.linesTotal = Sale::LinesTotal(ticket);
    }
    check.amountText = edtYuan->text();
    check.retail = retail;
    check.allowOverdraft = m_main.dmmOt->ReadOptionFlag(1);
    // An unreadable balance label counts as zero.
    check.balance = Money::parse(lblctYu->text()).value_or(Money());
    const Sale::Refusal refusal = Sale::CheckPayment(check);
    if (refusal != Sale::Refusal::None) {
        ShowMessage(Sale::RefusalText(refusal));
        // Any refusal stops payment; only an empty amount moves focus back to the amount box.
        if (refusal == Sale::Refusal::Empty) {
            edtYuan->setFocus();
        }
        return;
    }
    const QString amountText = edtYuan->text().trimmed();
    const Money amount = *Sale::ParseAmount(amountText);

    // The password is asked only for an accepted, non-retail member whose IsPwd is set; any result
    // other than "OK" stops payment.
    if (!retail && m_member && m_member->IsPwd) {
        TfrmSaleMemberPwd pwd(this);
        pwd.ExpectedPassword = m_member->Pwd;
        pwd.RunModal();
        if (pwd.ResultText != QLatin1String("OK")) {
            ShowMessage(Sale::NoPasswordText());
            return;
        }
    }
    // The payment dialog starts from the checked amount; its change box is kept for the
    // last-ticket line.
    TfrmPayEnd payEnd(this);
    payEnd.edtys->setText(amountText);
    payEnd.RunModal();
    if (payEnd.ResultText != QLatin1String("OK")) {
        return;
    }
    const QString changeText = payEnd.edtzl->text();

    // The start is logged before recording, and a failure gets its own log entry further down.
    m_main.WriteAppLog(m_main.CurUserNo, Sale::StartLog(), dmm.ServerNow());
    SaleCheckout::Payment payment;
    payment.cardNo = edtNo->text();
    payment.amount = amount;
    payment.amountText = amountText;
    payment.memo = edtMemo->text();
    payment.bill = lblDanhao->text();
    payment.shopNo = m_main.CurShopNo;
    payment.userNo = m_main.CurUserNo;
    payment.cipherKey = m_main.CipherKey;
    payment.allowOverdraft = check.allowOverdraft;
    // The lines are read from the ticket after any pending edit has been posted above.
    payment.lines = SaleCheckout::LinesOf(ticket);
    const SaleCheckout::Outcome out = SaleCheckout::Record(dmm, payment);
    if (out.result == SaleCheckout::Result::Recorded) {
        AfterCommit(out, amountText, changeText);
        return;
    }
    // Nothing was written: the member, the ticket and the amount stay for another try.
    m_main.WriteAppLog(m_main.CurUserNo, Sale::FailedLog(), dmm.ServerNow());
    switch (out.result) {
    case SaleCheckout::Result::OverBalance:
        // OverBalance shows the balance the record step read, which can differ from the one shown
        // when the member was checked.
        lblctYu->setText(out.balanceBefore.toString());
        ShowMessage(Sale::RefusalText(Sale::Refusal::OverBalance));
        return;
    case SaleCheckout::Result::NotFound:
        ShowMessage(Sale::NotFoundText());
        return;
    case SaleCheckout::Result::NotNormal:
        MessageBox(Sale::NotNormalText(out.state), QStringLiteral("提示"), MessageIcon::Error);
        return;
    case SaleCheckout::Result::Expired:
        MessageBox(Sale::ExpiredText(out.expiry), QStringLiteral("提示"), MessageIcon::Error);
        return;
    // Failed, and any other unlisted outcome, falls through to the generic not-saved message.
    case SaleCheckout::Result::Failed:
    case SaleCheckout::Result::Recorded:
        break;
    }
    ShowMessage(Sale::NotSavedText());
}

// The sale is stored: nothing here may undo it or report it as failed. The page resets whatever
// happens, so the ticket cannot be paid twice.
void TPageSale::AfterCommit(const SaleCheckout::Outcome& out, const QString& amountText,
                            const QString& changeText) {
    // The last-ticket line records this sale's amount and change.
    lblLastDan->setText(Sale::LastTicketText(amountText, changeText));
    try {
        const bool member = out.member;
        SaleReceipt receipt;
        receipt.bill = lblDanhao->text();
        receipt.date = out.time;
        receipt.cardNo = edtNo->text();
        receipt.name = lblctName->text();
        receipt.amount = amountText;
        receipt.lastBalance = out.balanceBefore.toString();
        // A retail receipt shows a balance of 0.00 and no points.
        receipt.balance = member ? out.balanceAfter.toString() : zero;
        if (member) {
            // Shows points before, earned and after; for example 120 before and 15 earned prints
            // 135.
            receipt.points =
                SaleReceipt::Points{out.pointsBefore.toString(), out.pointsEarned.toString(),
                                    (out.pointsBefore + out.pointsEarned).toString()};
        }
        // Both switches come from the SalePrint section of Option.ini and count only when exactly
        // "1"; points print only for members.
        receipt.printPoints =
            member && m_main.ReadOptionIni(optionFile, QStringLiteral("SalePrint"),
                                           QStringLiteral("PrintJifen")) == QLatin1String("1");
        receipt.printItems =
            m_main.ReadOptionIni(optionFile, QStringLiteral("SalePrint"),
                                 QStringLiteral("PrintItem")) == QLatin1String("1");
        // The lines are read from aqySale here, before Button9Click closes it.
        receipt.lines = ReceiptLines::fromModel(*m_main.dmm->aqySale);
        PrintMainReceipt(m_main, SaleReceiptJob(receipt));
    } catch (...) {
        // The sale stands without its receipt.
    }
    try {
        // A message goes out only for a member, with messaging enabled and SMS/IsSale set to "1";
        // the text uses the SMS/Sale template and the balance after.
        if (out.member && m_main.SmsEnabled &&
            m_main.ReadOptionIni(optionFile, QStringLiteral("SMS"), QStringLiteral("IsSale")) ==
                QLatin1String("1")) {
            const QString text = Sale::MessageText(
                lblctName->text(), edtNo->text(), m_main.dmm->ServerNowText(), amountText,
                out.balanceAfter,
                m_main.ReadOptionIni(optionFile, QStringLiteral("SMS"), QStringLiteral("Sale")));
            m_main.SendSmsText(text, lbleSaleTel->text()); // it tells its own failure
        }
    } catch (...) {
        // The message step reports its own failures; the sale stands.
    }
    // The reset comes last because the receipt and the message read the labels and the ticket that
    // it clears.
    Button9Click();
    m_main.WriteAppLog(m_main.CurUserNo, Sale::DoneLog(), m_main.dmm->ServerNow());
}
