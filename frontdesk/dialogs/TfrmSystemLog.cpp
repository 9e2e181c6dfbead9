/*
 * Shows the operation log of the main window's data module. The constructor binds a read-only,
 * single-select grid to dmm->aqyLog, adds filter, export and exit buttons and a context-menu
 * search, then loads the rows through OperationLog::OpenAll. Filtering opens TfrmLogFilter over
 * the same dmm, the search reopens the log through OperationLog::OpenSearch, and export writes the
 * grid to a chosen file. OpenSystemLog is how other forms show it: it finds the owning TfrmMain
 * and runs the viewer modally.
 */
#include "TfrmSystemLog.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "OperationLog.h"
#include "SaveFileDialog.h"
#include "Tdmm.h"
#include "TfrmLogFilter.h"
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The main window that owns the owner; the viewer reads its data module.
TfrmMain& mainWindowOf(QWidget* owner) {
    // The parent chain is tried first, and a caller without parents is still served by the
    // top-level search. With no TfrmMain anywhere, an AppError is thrown before any viewer is
    // made.
    for (QWidget* w = owner; w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<TfrmMain*>(w)) {
            return *main;
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<TfrmMain*>(w)) {
            return *main;
        }
    }
    throw AppError(QStringLiteral("没有主窗口，无法查看日志。"));
}

} // namespace

TfrmSystemLog::TfrmSystemLog(TfrmMain& main, QWidget* parent) : TModalForm(parent), m_main(main) {
    setObjectName(QStringLiteral("frmSystemLog"));
    setWindowTitle(QStringLiteral("日志管理"));

    ToolButton5 = Named(new QToolButton, "ToolButton5");
    ToolButton5->setText(QStringLiteral("筛选"));
    ToolButton1 = Named(new QToolButton, "ToolButton1");
    ToolButton1->setText(QStringLiteral("导出日志"));
    ToolButton3 = Named(new QToolButton, "ToolButton3");
    ToolButton3->setText(QStringLiteral("退出"));
    auto* toolbar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton5, ToolButton1, ToolButton3}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh1 = Named(new DataGrid, "DBGridEh1");
    DBGridEh1->setSourceModel(m_main.dmm->aqyLog);
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("Auid"), QStringLiteral("序号")),
        GridColumn(QStringLiteral("logDate"), QStringLiteral("时间")),
        GridColumn(QStringLiteral("UserNo"), QStringLiteral("操作人编号")),
        GridColumn(QStringLiteral("Remark"), QStringLiteral("操作内容")),
    });
    DBGridEh1->setReadOnly(true);
    DBGridEh1->setMultiSelect(false);

    N1 = Named(new QAction(QStringLiteral("模糊查询"), this), "N1");
    DBGridEh1->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->view()->addAction(N1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(DBGridEh1, 1);
    resize(760, 480);

    connect(ToolButton5, &QToolButton::clicked, this, Guarded([this] { ToolButton5Click(); }));
    connect(ToolButton1, &QToolButton::clicked, this, Guarded([this] { ToolButton1Click(); }));
    connect(ToolButton3, &QToolButton::clicked, this, Guarded([this] { ToolButton3Click(); }));
    connect(N1, &QAction::triggered, this, Guarded([this] { N1Click(); }));

    // Runs after the grid is bound to aqyLog, so the rows OpenAll loads appear at once.
    RunGuarded([this] { FormCreate(); });
}

void TfrmSystemLog::FormCreate() {
    OperationLog::OpenAll(*m_main.dmm);
}

void TfrmSystemLog::ToolButton5Click() {
    TfrmLogFilter filter(*m_main.dmm, this);
    filter.RunModal();
}

void TfrmSystemLog::ToolButton1Click() {
    const QString name = ChooseSaveFileName(this);
    // An empty name means the save dialog was cancelled, so nothing is exported.
    if (name.isEmpty()) {
        return;
    }
    DBGridEh1->exportToXls(name);
}

void TfrmSystemLog::ToolButton3Click() {
    ResultText = QStringLiteral("OK");
    // Exit ends with "OK" and the accepted result code.
    done(QDialog::Accepted);
}

void TfrmSystemLog::N1Click() {
    const std::optional<QString> answer =
        AskText(QStringLiteral("查找"), QStringLiteral("输入要查找的内容"));
    // No answer means the question was cancelled. A blank answer trims to "" and is still
    // searched.
    if (!answer) {
        return;
    }
    OperationLog::OpenSearch(*m_main.dmm, answer->trimmed());
}

void OpenSystemLog(QWidget* owner) {
    // The viewer lives on the stack with the caller as parent; RunModal returns when it closes.
    TfrmSystemLog viewer(mainWindowOf(owner), owner);
    viewer.RunModal();
}
