/*
 * Builds the staff page: three tool buttons over a read-only grid of the shared aqyEmployee query,
 * where a double click on a row acts as edit. SetUp loads every staff member ordered by mpNo. Add
 * and edit both go through editStaff. It runs TfrmEmployee modally on a record, empty for add or
 * read from the current row for edit. When the dialog reports OK, editStaff reopens the query and
 * selects the row with the Auid the dialog saved. Delete asks first, deletes by Auid, logs only on
 * success and keeps the cursor near the removed row. Log times here come from the server.
 */
#include "TPageStaff.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "TfrmEmployee.h"
#include "TfrmMain.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a named tool button with its caption; it is parented once the page's layouts are
// installed.
QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    return b;
}

} // namespace

TPageStaff::TPageStaff(TfrmMain& main) : TPage(main, QStringLiteral("a18")) {
    ToolButton49 = toolButton("ToolButton49", QStringLiteral("  新增 "));
    ToolButton51 = toolButton("ToolButton51", QStringLiteral("编辑"));
    ToolButton53 = toolButton("ToolButton53", QStringLiteral("删除"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton49, ToolButton51, ToolButton53}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh6 = Named(new DataGrid, "DBGridEh6");
    // The grid shows the data module's aqyEmployee query; the page refreshes the list by reopening
    // that query.
    DBGridEh6->setSourceModel(m_main.dmm->aqyEmployee);
    DBGridEh6->setColumns({
        GridColumn(QStringLiteral("mpNo"), QStringLiteral("编号")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("mpName"), QStringLiteral("姓名")),
        GridColumn(QStringLiteral("tel"), QStringLiteral("电话")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("mpLevel"), QStringLiteral("级别")),
        GridColumn(QStringLiteral("sex"), QStringLiteral("性别")),
        GridColumn(QStringLiteral("age"), QStringLiteral("年龄")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("WorkDate"), QStringLiteral("入职日期")),
        GridColumn(QStringLiteral("mpState"), QStringLiteral("状态")),
        GridColumn(QStringLiteral("addr"), QStringLiteral("地址")),
        GridColumn(QStringLiteral("shenfenzheng"), QStringLiteral("身份证")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("mpMemo"), QStringLiteral("备注")),
    });
    DBGridEh6->setReadOnly(true);
    DBGridEh6->setMultiSelect(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh6, 1);

    connect(ToolButton49, &QToolButton::clicked, this, Guarded([this] { ToolButton49Click(); }));
    connect(ToolButton51, &QToolButton::clicked, this, Guarded([this] { ToolButton51Click(); }));
    connect(ToolButton53, &QToolButton::clicked, this, Guarded([this] { ToolButton53Click(); }));
    // The clicked row index is ignored, and edit works on the grid's current row, so a double
    // click does nothing when no row is current.
    connect(DBGridEh6, &DataGrid::rowDoubleClicked, this,
            [this](int) { RunGuarded([this] { ToolButton51Click(); }); });
}

void TPageStaff::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Every staff member by mpNo, whatever statement another page left on the query.
    m_main.dmm->aqyEmployee->open(QStringLiteral("SELECT * FROM Employee ORDER BY mpNo"), {});
}

// Reads the current row into a record; it does not check the row itself, so callers return first
// when currentRow is -1. Auid is the key that edit and delete use. WorkDate goes through
// StoreDateTime and keeps only its date part.
Staff::Record TPageStaff::currentStaff() const {
    Staff::Record record;
    const int row = DBGridEh6->currentRow();
    auto text = [&](const char* field) {
        return StoreText(DBGridEh6->value(row, QLatin1String(field)));
    };
    record.Auid = DBGridEh6->value(row, u"Auid").toInt();
    record.mpNo = text("mpNo");
    record.mpName = text("mpName");
    record.sex = text("sex");
    record.age = text("age");
    record.tel = text("tel");
    record.shenfenzheng = text("shenfenzheng");
    record.addr = text("addr");
    record.mpLevel = text("mpLevel");
    record.mpState = text("mpState");
    record.WorkDate = StoreDateTime(DBGridEh6->value(row, u"WorkDate")).date();
    record.mpMemo = text("mpMemo");
    return record;
}

void TPageStaff::editStaff(const Staff::Record& record, const QString& caption) {
    bool saved = false;
    int savedAuid = -1;
    {
        TfrmEmployee dialog(m_main, record);
        dialog.setWindowTitle(caption);
        dialog.RunModal();
        saved = dialog.ResultText == QLatin1String("OK");
        // A record with no Auid gives -1, which matches no row, so the cursor stays where the
        // reopen left it.
        savedAuid = dialog.Record.Auid.value_or(-1);
    }
    if (!saved) {
        return;
    }
    m_main.dmm->aqyEmployee->open();
    // The first row with the saved Auid becomes current.
    for (int row = 0; row < DBGridEh6->rowCount(); ++row) {
        if (DBGridEh6->value(row, u"Auid").toInt() == savedAuid) {
            DBGridEh6->setCurrentRow(row);
            break;
        }
    }
}

void TPageStaff::ToolButton49Click() {
    editStaff(Staff::Record(), QStringLiteral("新增"));
    // The click is recorded whatever the dialog's outcome.
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("进行了服务员添加操作."),
                       m_main.dmm->ServerNow());
}

void TPageStaff::ToolButton51Click() {
    // With no current row, nothing opens and nothing is logged; otherwise the log line is written
    // whatever the dialog's outcome.
    if (DBGridEh6->currentRow() < 0) {
        return;
    }
    editStaff(currentStaff(), QStringLiteral("修改"));
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("进行了服务员资料修改操作."),
                       m_main.dmm->ServerNow());
}

void TPageStaff::ToolButton53Click() {
    const int row = DBGridEh6->currentRow();
    if (row < 0) {
        return;
    }
    if (!AskYesNo(QStringLiteral("你确定要删除吗？"), QStringLiteral("删除"),
                  MessageIcon::Question)) {
        return;
    }
    // Only a delete that Staff::Delete reports as successful is logged; the query is reopened
    // either way.
    if (Staff::Delete(m_main.dmm->cnn, DBGridEh6->value(row, u"Auid").toInt())) {
        m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("删除了一个服务员技师资料."),
                           m_main.dmm->ServerNow());
    }
    m_main.dmm->aqyEmployee->open();
    // The same index is kept, or the new last row: deleting row 2 of 3 rows selects qMin(2, 1) =
    // 1. With no rows left, -1 is passed.
    DBGridEh6->setCurrentRow(qMin(row, DBGridEh6->rowCount() - 1));
}
