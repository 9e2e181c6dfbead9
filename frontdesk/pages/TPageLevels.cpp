/*
 * Builds the member-level page: a grid over aqySetLevel with four editable columns, an explanation
 * above it and four buttons below it. At most one row is in edit at a time, and m_pending holds
 * its row in the query. Typing into a row, pressing 修改 or adding a row makes it pending. Moving to
 * another row or pressing 保存 stores it through Levels::Store. A reset or row removal in the query
 * forgets it. m_storing marks the page's own writes to the query, so that they are not taken for
 * operator edits or row moves.
 */
#include "TPageLevels.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Levels.h"
#include "Messages.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a named push button that is not an auto-default button, so it does not become the default
// button when it takes focus.
QPushButton* button(const char* name, const QString& caption) {
    auto* b = Named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPageLevels::TPageLevels(TfrmMain& main) : TPage(main, QStringLiteral("a26")) {
    StoreQuery* levels = m_main.dmm->aqySetLevel;
    // Which query fields the grid may write, and the error handler used when an edit is refused,
    // both come from Levels.
    levels->setEditableFields(Levels::EditableFields(), &Levels::EditError);
    DBGridEh5 = Named(new DataGrid, "DBGridEh5");
    DBGridEh5->setSourceModel(levels);
    DBGridEh5->setColumns({
        GridColumn(QStringLiteral("LevelName"), QStringLiteral("会员类别名称")).editable(),
        GridColumn(QStringLiteral("ZkRate"), QStringLiteral("优惠折扣")).editable(),
        GridColumn(QStringLiteral("NeedToLevel"), QStringLiteral("升级需要点数")).editable(),
        GridColumn(QStringLiteral("ctMemo"), QStringLiteral("备注")).editable(),
    });
    // Cells are editable here, unlike the read-only report grids.
    DBGridEh5->setReadOnly(false);
    Button12 = button("Button12", QStringLiteral("新增"));
    Button8 = button("Button8", QStringLiteral("修改"));
    Button13 = button("Button13", QStringLiteral("删除"));
    Button14 = button("Button14", QStringLiteral("保存"));

    auto* explanation = new QLabel(Levels::Explanation());
    explanation->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button12, Button8, Button13, Button14}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(DBGridEh5, 1);
    layout->addLayout(buttons);

    connect(Button12, &QPushButton::clicked, this, Guarded([this] { Button12Click(); }));
    connect(Button8, &QPushButton::clicked, this, Guarded([this] { Button8Click(); }));
    connect(Button13, &QPushButton::clicked, this, Guarded([this] { Button13Click(); }));
    connect(Button14, &QPushButton::clicked, this, Guarded([this] { Button14Click(); }));
    // Typing into a cell begins an edit of its row (without a log line).
    connect(levels, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        // The row comes from the query model, so it is a row in the query. Only the first changed
        // row becomes pending. Further changes, and the page's own writes made under m_storing,
        // leave m_pending as it is. For example, typing into row 2 sets m_pending to 2, and typing
        // there again keeps it at 2.
        if (!m_storing && m_pending < 0) {
            m_pending = topLeft.row();
        }
    });
    // Closing the query (leaving the page) or reading it again drops a row not stored.
    connect(levels, &QAbstractItemModel::modelAboutToBeReset, this, [this] { Forget(); });
    connect(levels, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { Forget(); });
    connect(levels, &StoreQuery::editRefused, this,
            [](const QString& message) { ShowMessage(message); });
    // Any error raised while storing on a row move is handled by RunGuarded instead of escaping
    // the signal.
    connect(DBGridEh5, &DataGrid::currentRowChanged, this,
            [this](int row) { RunGuarded([&] { RowMoved(row); }); });
}

void TPageLevels::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Clears any pending row before the query is opened again.
    Forget();
    m_main.dmm->aqySetLevel->open();
}

void TPageLevels::Forget() {
    m_pending = -1;
}

bool TPageLevels::StorePending() {
    // Commits the value still open in a cell editor, so that it reaches the query before the row
    // is read.
    DBGridEh5->commitEdit();
    if (m_pending < 0) {
        return true;
    }
    StoreQuery& levels = *m_main.dmm->aqySetLevel;
    // m_pending is a row in the query, not in the grid, so the level is read straight from the
    // query.
    const Levels::Level level = Levels::LevelOf(levels, m_pending);
    const QString refusal = Levels::RowError(level);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        // On refusal m_pending is kept, so the row stays in edit and the operator can correct it.
        return false;
    }
    const int auid = Levels::Store(m_main.dmm->cnn, level);
    // The Auid written back is the page's own write, so m_storing keeps it from counting as an
    // operator edit.
    m_storing = true;
    levels.setValue(m_pending, QStringLiteral("Auid"), auid);
    m_storing = false;
    m_pending = -1;
    return true;
}

// Moving to another row stores the row being added or edited; a refused row keeps the cursor.
void TPageLevels::RowMoved(int row) {
    // Nothing happens when no row is pending, when the move lands on the pending row itself, or
    // when the move comes from the page's own write.
    if (m_pending < 0 || row == m_pending || m_storing) {
        return;
    }
    // The pending row is copied first, so the cursor can be sent back to it if storing fails.
    const int pending = m_pending;
    bool stored = false;
    // An exception from storing is caught here, which leaves stored false, so a failed store is
    // handled like a refusal.
    RunGuarded([&] { stored = StorePending(); });
    if (!stored) {
        // rowOfSource turns the row in the query into the grid's row, which can differ when the
        // grid shows its rows in another order.
        DBGridEh5->setCurrentRow(DBGridEh5->model()->rowOfSource(pending));
    }
}

void TPageLevels::Button12Click() {
    StoreQuery& levels = *m_main.dmm->aqySetLevel;
    // If the row already in edit is refused, no new row is added.
    if (!StorePending()) {
        return;
    }
    m_main.WriteAppLog(m_main.CurUserNo, Levels::AddLog(), m_main.dmm->ServerNow());
    m_storing = true;
    // appendRow can fire dataChanged or move the grid's current row; m_storing keeps both from
    // marking or storing a row.
    const int row = levels.appendRow();
    m_storing = false;
    // The new row has no Auid until StorePending writes back the one that Levels::Store returns.
    m_pending = row;
    DBGridEh5->setCurrentRow(DBGridEh5->model()->rowOfSource(row));
}

void TPageLevels::Button8Click() {
    const int row = DBGridEh5->currentRow();
    if (row < 0) {
        return;
    }
    // The grid's current row is turned into a row in the query, which is the kind of row m_pending
    // holds.
    const int source = DBGridEh5->model()->sourceRow(row);
    // A different row already in edit is stored first. If it is refused, the edit of this row does
    // not start. Pressing 修改 on the row already in edit only writes the log line again.
    if (m_pending >= 0 && m_pending != source && !StorePending()) {
        return;
    }
    m_main.WriteAppLog(m_main.CurUserNo, Levels::EditLog(), m_main.dmm->ServerNow());
    m_pending = source;
}

void TPageLevels::Button13Click() {
    const int row = DBGridEh5->currentRow();
    if (row < 0) {
        return;
    }
    if (!AskYesNo(Levels::DeleteQuestion(), QStringLiteral("删除"), MessageIcon::None)) {
        return;
    }
    StoreQuery& levels = *m_main.dmm->aqySetLevel;
    const Levels::Level level = Levels::LevelOf(levels, DBGridEh5->model()->sourceRow(row));
    // A row without an Auid has never been stored. It is removed only from the query, and that
    // removal also clears m_pending through rowsAboutToBeRemoved.
    if (!level.Auid) {
        // A new row not stored yet is only dropped.
        levels.removeRows(DBGridEh5->model()->sourceRow(row), 1);
        return;
    }
    if (m_pending >= 0) {
        // An edit under way is dropped first: the rows as stored are what stays or goes.
        levels.open();
        SelectLevel(*level.Auid);
    }
    switch (Levels::Delete(m_main.dmm->cnn, *level.Auid)) {
    case Levels::Deletion::InUse:
        ShowMessage(Levels::InUseText());
        return;
    case Levels::Deletion::Gone:
        ShowMessage(Levels::GoneText());
        // The level is no longer in the database, so the query is read again to match it.
        levels.open();
        return;
    case Levels::Deletion::Deleted:
        break;
    }
    // The row is looked up again by Auid, because its position may differ from the one read before
    // the delete.
    const int deleted = SelectLevel(*level.Auid);
    if (deleted >= 0) {
        levels.removeRows(deleted, 1);
    }
    m_main.WriteAppLog(m_main.CurUserNo, Levels::DeleteLog(), m_main.dmm->ServerNow());
}

// Scans the query's rows in order and skips rows whose Auid is null, which are new rows not yet
// stored. The value returned is a row in the query; the grid's row is set through rowOfSource.
int TPageLevels::SelectLevel(int auid) {
    const StoreQuery& levels = *m_main.dmm->aqySetLevel;
    for (int row = 0; row < levels.recordCount(); ++row) {
        if (!levels.isNull(row, QStringLiteral("Auid")) &&
            levels.value(row, QStringLiteral("Auid")).toInt() == auid) {
            DBGridEh5->setCurrentRow(DBGridEh5->model()->rowOfSource(row));
            return row;
        }
    }
    return -1;
}

void TPageLevels::Button14Click() {
    // The result is not used: a refusal has already been shown by StorePending, and the row stays
    // in edit.
    StorePending();
}
