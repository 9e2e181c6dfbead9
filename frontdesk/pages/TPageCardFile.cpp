/*
 * Page "a8" lists the card file in a read-only grid over the dmm's aqyCardinfo query, with find,
 * edit, export, print preview, delete and the birthday window on a toolbar. m_condition decides
 * the listed set: SetUp empties it and a find replaces it. reopen runs the base statement, either
 * ordered by card number or with the WHERE built from the condition. Edit and delete reopen the
 * query afterwards and put the cursor back near the row that was current.
 */
#include "TPageCardFile.h"

#include "CardFileRules.h"
#include "Clock.h"
#include "DataGrid.h"
#include "ErrorGuard.h"
#include "SaveFileDialog.h"
#include "TFrmMemberBirthday.h"
#include "Tdmm.h"
#include "TfrmCardinfoEdit.h"
#include "TfrmFinds.h"
#include "TfrmMain.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    return b;
}

} // namespace

TPageCardFile::TPageCardFile(TfrmMain& main) : TPage(main, QStringLiteral("a8")) {
    ToolButton1 = toolButton("ToolButton1", QStringLiteral("  查询  "));
    ToolButton3 = toolButton("ToolButton3", QStringLiteral("编辑"));
    ToolButton5 = toolButton("ToolButton5", QStringLiteral("导出"));
    ToolButton29 = toolButton("ToolButton29", QStringLiteral("删除"));
    ToolButton7 = toolButton("ToolButton7", QStringLiteral("打印"));
    ToolButton9 = toolButton("ToolButton9", QStringLiteral("生日提醒"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b :
         {ToolButton1, ToolButton3, ToolButton5, ToolButton29, ToolButton7, ToolButton9}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    // The grid shows whatever reopen last opened in the shared aqyCardinfo query, with columns
    // bound by field name. Only the balance column is summed.
    DBGridEh1 = new DataGrid;
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSourceModel(m_main.dmm->aqyCardinfo);
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("CardNo"), QStringLiteral("卡号"))
            .kind(ColumnKind::Text)
            .sortable(),
        GridColumn(QStringLiteral("Pname"), QStringLiteral("姓名")).sortable(),
        GridColumn(QStringLiteral("Yue"), QStringLiteral("余额"))
            .format(QStringLiteral("0.00"))
            .sortable()
            .sum(QStringLiteral("0.00")),
        GridColumn(QStringLiteral("Jifen"), QStringLiteral("积分"))
            .format(QStringLiteral("0.00"))
            .sortable(),
        GridColumn(QStringLiteral("CardState"), QStringLiteral("状态")).sortable(),
        GridColumn(QStringLiteral("Psex"), QStringLiteral("性别")).sortable(),
        GridColumn(QStringLiteral("Tel"), QStringLiteral("电话")).kind(ColumnKind::Text).sortable(),
        GridColumn(QStringLiteral("Paddr"), QStringLiteral("地址")).sortable(),
        GridColumn(QStringLiteral("Remark"), QStringLiteral("备注")).sortable(),
        GridColumn(QStringLiteral("Birthday"), QStringLiteral("生日")),
        GridColumn(QStringLiteral("RegShopName"), QStringLiteral("取卡店")).sortable(),
        GridColumn(QStringLiteral("RegisterDate"), QStringLiteral("取卡日期")).sortable(),
        GridColumn(QStringLiteral("IsInvaildDate"), QStringLiteral("有效期限制")).sortable(),
        GridColumn(QStringLiteral("InvaildDate"), QStringLiteral("有效日期")).sortable(),
    });
    // Changes go through the edit window, never the grid, and only one row is selected at a time.
    DBGridEh1->setReadOnly(true);
    DBGridEh1->setMultiSelect(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh1, 1);

    connect(ToolButton1, &QToolButton::clicked, this, Guarded([this] { ToolButton1Click(); }));
    connect(ToolButton3, &QToolButton::clicked, this, Guarded([this] { ToolButton3Click(); }));
    connect(ToolButton5, &QToolButton::clicked, this, Guarded([this] { ToolButton5Click(); }));
    connect(ToolButton29, &QToolButton::clicked, this, Guarded([this] { ToolButton29Click(); }));
    connect(ToolButton7, &QToolButton::clicked, this, Guarded([this] { ToolButton7Click(); }));
    connect(ToolButton9, &QToolButton::clicked, this, Guarded([this] { ToolButton9Click(); }));
}

// Each visit lists every card again.
void TPageCardFile::SetUp(const QString& button) {
    Q_UNUSED(button);
    m_condition = {};
    reopen();
}

void TPageCardFile::reopen() {
    // The statement as designed, saved at start-up before any page changed it.
    const QString base = m_main.CardinfoSql.isEmpty() ? Tdmm::CardinfoSql() : m_main.CardinfoSql;
    // Without a condition, the base statement is run ordered by CardNo with no parameters.
    if (m_condition.isEmpty()) {
        m_main.dmm->aqyCardinfo->open(base + QStringLiteral(" ORDER BY CardNo"), {});
        return;
    }
    // The built WHERE text is appended to the base, and its values travel separately as
    // parameters.
    const CardFileFind::Where where = CardFileFind::Build(m_condition);
    m_main.dmm->aqyCardinfo->open(base + where.sql, where.params);
}

// With no current row (-1) this gives an empty number, which stops edit and delete.
QString TPageCardFile::currentCardNo() const {
    const int row = DBGridEh1->currentRow();
    return row < 0 ? QString() : DBGridEh1->value(row, u"CardNo").toString();
}

void TPageCardFile::ToolButton1Click() {
    TfrmFinds finds(this);
    finds.RunModal();
    // An empty condition leaves the list and the condition as they were.
    if (finds.ConditionText.isEmpty()) {
        return;
    }
    // A value that is no date for 取卡日期 is refused here and the listed set stays.
    CardFileFind::Build(finds.ConditionText);
    m_condition = finds.ConditionText;
    reopen();
}

void TPageCardFile::ToolButton3Click() {
    const QString cardNo = currentCardNo();
    if (cardNo.isEmpty()) {
        return;
    }
    // The edit window works on aqyCardinfo2, opened here for the chosen card. An empty result
    // means the card is gone, and no window opens.
    StoreQuery* card = m_main.dmm->aqyCardinfo2;
    card->setParameter(QStringLiteral("CNo"), cardNo);
    card->open();
    if (card->isEmpty()) {
        return;
    }
    {
        // The window lives in its own scope, so it is closed and destroyed before the list is read
        // again.
        TfrmCardinfoEdit edit(m_main);
        edit.RunModal();
    }
    const int row = DBGridEh1->currentRow();
    reopen();
    // The old row is clamped to the new size. For example, row 7 with 5 rows left selects row 4.
    DBGridEh1->setCurrentRow(qMin(row, DBGridEh1->rowCount() - 1));
}

void TPageCardFile::ToolButton29Click() {
    const QString cardNo = currentCardNo();
    if (cardNo.isEmpty()) {
        return;
    }
    if (!AskYesNo(QStringLiteral("你确定要删除该卡档案?"), QStringLiteral("删除"),
                  MessageIcon::Question)) {
        return;
    }
    // For example, deleting row 5 of 10 selects row 4 of the 9 left, and deleting row 0 keeps row
    // 0. A refusal returns without reopening, so the list stays as it was.
    const int row = DBGridEh1->currentRow();
    switch (CardFileRules::Delete(*m_main.dmm, cardNo)) {
    case CardFileRules::Deletion::HasBalanceOrPoints:
        MessageBox(CardFileRules::RefusalText(), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case CardFileRules::Deletion::Deleted:
        m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("删除了卡档案，卡号：") + cardNo,
                           Clock::Now());
        break;
    case CardFileRules::Deletion::NotFound:
        break; // gone already: show the file as it is now
    }
    reopen();
    DBGridEh1->setCurrentRow(qMin(qMax(row - 1, 0), DBGridEh1->rowCount() - 1));
}

void TPageCardFile::ToolButton5Click() {
    const QString name = ChooseSaveFileName(this);
    // An empty name means the save dialog was cancelled.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh1->exportToXls(name);
}

// The preview uses default options and covers the rows the grid holds.
void TPageCardFile::ToolButton7Click() {
    DBGridEh1->showPrintPreview({}, this);
}

void TPageCardFile::ToolButton9Click() {
    TFrmMemberBirthday birthdays(m_main);
    birthdays.RunModal();
}
