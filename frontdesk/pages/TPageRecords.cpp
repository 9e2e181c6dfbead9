/*
 * Lists top-up or deduction records in DBGridEh2, which shows the aqyRecharge query. The kind
 * listed is not kept in a field: enter writes it as the title of the Rvalue column and Mode reads
 * it back, so later searches by date range or by conditions keep the same kind. Both searches open
 * through reopen, which leaves the list closed with a message when the store refuses the
 * statement. The chosen range is stored on the main form and shown in lblPrintdate; that label
 * being visible is what allows the totals receipt.
 */
#include "TPageRecords.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "Receipts.h"
#include "SaveFileDialog.h"
#include "Tdmm.h"
#include "TfrmKoufeiRiQiQueryFind.h"
#include "TfrmLiuShuiFind.h"
#include "TfrmMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These titles are the only record of the listing kind. Mode checks against deductionTitle, so any
// other title counts as top-up.
const QString topUpTitle = QStringLiteral("充值金额");
const QString deductionTitle = QStringLiteral("扣费金额");

QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    return b;
}

// The totals receipt "TodaySum.rmf" (shop and remarks are filled by the printing).
ReceiptJob todaySumJob(const DateRange& range, const MoneyRecords::Totals& t) {
    // The template's fields are named here. The CZ fields take top-up figures, the XF fields take
    // deduction figures, and each total is the net value from Totals.
    ReceiptJob job;
    job.templateFile = QStringLiteral("TodaySum.rmf");
    job.texts = {{QStringLiteral("meoStDate"), range.start},
                 {QStringLiteral("meoEdDate"), range.end},
                 {QStringLiteral("meoCZ1"), t.CZ1.toString()},
                 {QStringLiteral("meoCZ2"), t.CZ2.toString()},
                 {QStringLiteral("meoCZTotal"), t.topUpNet().toString()},
                 {QStringLiteral("meoXF1"), t.XF1.toString()},
                 {QStringLiteral("meoXF2"), t.XF2.toString()},
                 {QStringLiteral("meoXFTotal"), t.deductionNet().toString()}};
    return job;
}

} // namespace

TPageRecords::TPageRecords(TfrmMain& main) : TPage(main, QStringLiteral("a9")) {
    ToolButton31 = toolButton("ToolButton31", QStringLiteral("日期"));
    ToolButton11 = toolButton("ToolButton11", QStringLiteral("查询"));
    ToolButton8 = toolButton("ToolButton8", QStringLiteral("  导出  "));
    ToolButton10 = toolButton("ToolButton10", QStringLiteral("打印1"));
    ToolButton34 = toolButton("ToolButton34", QStringLiteral("打印总计"));
    lblPrintdate = Named(new QLabel, "lblPrintdate");
    lblPrintdate->hide();
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton31, ToolButton11, ToolButton8, ToolButton10, ToolButton34}) {
        toolbar->addWidget(b);
    }
    toolbar->addWidget(lblPrintdate);
    toolbar->addStretch();

    // The grid is bound straight to aqyRecharge, so every open or close of that query changes what
    // it shows.
    DBGridEh2 = Named(new DataGrid, "DBGridEh2");
    DBGridEh2->setSourceModel(m_main.dmm->aqyRecharge);
    // The card column carries the "合计" footer, and the amount column is summed below it.
    DBGridEh2->setColumns({
        GridColumn(QStringLiteral("CardNo"), QStringLiteral("卡号"))
            .kind(ColumnKind::Text)
            .sortable()
            .footerText(QStringLiteral("合计")),
        GridColumn(QStringLiteral("Rvalue"), topUpTitle)
            .format(QStringLiteral("0.00"))
            .sortable()
            .sum(),
        GridColumn(QStringLiteral("Rdate"), QStringLiteral("充值日期")).sortable(),
        GridColumn(QStringLiteral("Rsn"), QStringLiteral("单号")).kind(ColumnKind::Text).sortable(),
        GridColumn(QStringLiteral("UserName"), QStringLiteral("操作员")).sortable(),
        GridColumn(QStringLiteral("ShopName"), QStringLiteral("店名")).sortable(),
        GridColumn(QStringLiteral("Rtype"), QStringLiteral("类型")).sortable(),
        GridColumn(QStringLiteral("Remark"), QStringLiteral("备注")).sortable(),
    });
    DBGridEh2->setReadOnly(true);
    DBGridEh2->setMultiSelect(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh2, 1);

    connect(ToolButton31, &QToolButton::clicked, this, Guarded([this] { ToolButton31Click(); }));
    connect(ToolButton11, &QToolButton::clicked, this, Guarded([this] { ToolButton11Click(); }));
    connect(ToolButton8, &QToolButton::clicked, this, Guarded([this] { ToolButton8Click(); }));
    connect(ToolButton10, &QToolButton::clicked, this, Guarded([this] { ToolButton10Click(); }));
    connect(ToolButton34, &QToolButton::clicked, this, Guarded([this] { ToolButton34Click(); }));
}

void TPageRecords::SetUp(const QString& button) {
    // Only fbtnUnRechargeQuery opens deductions; any other name, including an empty one, opens
    // top-ups.
    if (button == QLatin1String("fbtnUnRechargeQuery")) {
        fbtnUnRechargeQueryClick();
    } else {
        fbtnRechargeQueryClick();
    }
}

MoneyRecords::Mode TPageRecords::Mode() const {
    // After enter(Deduction) the title is 扣费金额, so this returns Deduction; after enter(TopUp) the
    // title is 充值金额, so it returns TopUp.
    return DBGridEh2->columnTitle(DBGridEh2->columnOf(u"Rvalue")) == deductionTitle
               ? MoneyRecords::Mode::Deduction
               : MoneyRecords::Mode::TopUp;
}

void TPageRecords::fbtnRechargeQueryClick() {
    enter(MoneyRecords::Mode::TopUp);
}

void TPageRecords::fbtnUnRechargeQueryClick() {
    enter(MoneyRecords::Mode::Deduction);
}

void TPageRecords::enter(MoneyRecords::Mode mode) {
    // The title must be set here because Mode later reads the kind back from it for the date and
    // condition searches.
    DBGridEh2->setColumnTitle(DBGridEh2->columnOf(u"Rvalue"),
                              mode == MoneyRecords::Mode::TopUp ? topUpTitle : deductionTitle);
    // Hiding the label means each new entry needs a fresh date choice before the totals receipt
    // will print.
    lblPrintdate->hide();
    const MoneyRecords::Statement today = MoneyRecords::Listing(mode, DateRange::Today());
    m_main.dmm->aqyRecharge->open(today.sql, today.params);
}

void TPageRecords::ToolButton31Click() {
    TfrmKoufeiRiQiQueryFind find(m_main, this);
    find.RunModal();
    // An empty start text ends here, leaving the listing and the stored range as they were.
    if (find.StartText.isEmpty()) {
        return;
    }
    // The range is kept on the main form for ToolButton34Click, which reads it instead of the
    // label text.
    m_main.RecordsStartText = find.StartText;
    m_main.RecordsEndText = find.EndText;
    lblPrintdate->setText(QStringLiteral("   日期时间: ") + find.StartText +
                          QStringLiteral(" --> ") + find.EndText);
    lblPrintdate->show();
    // The kind comes from the column title and the shop from the dialog, so one shop can narrow
    // this listing.
    reopen(MoneyRecords::Listing(Mode(), {find.StartText, find.EndText}, find.ChosenShopNo));
}

void TPageRecords::ToolButton11Click() {
    TfrmLiuShuiFind find(this);
    find.RunModal();
    if (find.ConditionItems.isEmpty()) {
        return;
    }
    const std::optional<MoneyRecords::Statement> statement =
        MoneyRecords::ConditionListing(BackendOf(m_main.dmm->cnn), Mode(), find.ConditionItems);
    if (!statement) {
        refuse();
        return;
    }
    reopen(*statement);
}

void TPageRecords::reopen(const MoneyRecords::Statement& statement) {
    StoreQuery* list = m_main.dmm->aqyRecharge;
    // Closing first means a statement that fails to open leaves the list closed, not showing the
    // old rows.
    list->close();
    try {
        list->open(statement.sql, statement.params);
    } catch (const StoreError&) {
        refuse();
    }
}

void TPageRecords::refuse() {
    m_main.dmm->aqyRecharge->close();
    MessageBox(QStringLiteral("设置的过滤条件不对!"), QStringLiteral("错误"), MessageIcon::Error);
}

void TPageRecords::ToolButton8Click() {
    // An empty name means no file was chosen, so nothing is exported.
    const QString name = ChooseSaveFileName(this);
    if (name.isEmpty()) {
        return;
    }
    DBGridEh2->exportToXls(name);
}

void TPageRecords::ToolButton10Click() {
    DBGridEh2->showPrintPreview({}, this);
}

void TPageRecords::ToolButton34Click() {
    // Only once a range has been chosen since the page was entered.
    if (lblPrintdate->isHidden()) {
        return;
    }
    // The range is the one stored by the last date choice, which the visible label shows is set.
    const DateRange range{m_main.RecordsStartText, m_main.RecordsEndText};
    // Over all shops, whatever shop narrowed the listing.
    const MoneyRecords::Totals totals = MoneyRecords::ReadTotals(m_main.dmm->cnn, range);
    // The success message appears only when PrintMainReceipt returns true.
    if (PrintMainReceipt(m_main, todaySumJob(range, totals))) {
        MessageBox(QStringLiteral("打印成功!"), QStringLiteral("提示"), MessageIcon::Information);
    }
}
