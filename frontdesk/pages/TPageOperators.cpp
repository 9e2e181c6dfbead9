/*
 * Builds the operator page: the operator grid over aqyUser on the left and a panel of rights check
 * boxes on the right. The grid's current row drives the panel. DBGridEh5CellClick reads that
 * operator's PowerStr into the boxes and remembers his UserNo in m_shownUserNo, which is the
 * number that saving uses. Add and edit open TfrmUserEdit; add, edit and delete each read the
 * operators again and select one through reloadOperators. The Administrator's rights are shown all
 * checked and cannot be changed, and he cannot be deleted.
 */
#include "TPageOperators.h"

#include "Clock.h"
#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "OperatorAccounts.h"
#include "Tdmm.h"
#include "TfrmMain.h"
#include "TfrmUserEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Caption i labels check box i, which stands for flag i in OperatorRights, so the order here must
// follow the flag order.
const char* const rightCaptions[OperatorRights::Count] = {
    "IC卡充值",     "登记卡",       "撤销扣费",         "金银卡等级设置", "重打小票",
    "撤销充值",     "补换卡",       "卡档案信息",       "数据维护",       "充值记录",
    "扣费记录",     "卡流水帐记录", "分店信息",         "卡查询",         "操作员管理",
    "选项设置",     "消费开单",     "消费项目设置",     "服务员技师资料", "员工销售提成",
    "会员销售记录", "会员积分记录", "会员积分手工处理", "每元积分设置",   "挂失、退卡",
    "会员重置密码", "积分赠送礼品", "群发短信",         "手机短信"};

// Builds a named tool button with a caption.
QToolButton* toolButton(const char* name, const QString& caption) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    return b;
}

} // namespace

TPageOperators::TPageOperators(TfrmMain& main) : TPage(main, QStringLiteral("a15")) {
    auto* toolbar = new QHBoxLayout;
    ToolButton22 = toolButton("ToolButton22", QStringLiteral("新增操作员"));
    ToolButton24 = toolButton("ToolButton24", QStringLiteral("修改"));
    ToolButton26 = toolButton("ToolButton26", QStringLiteral("删除"));
    ToolButton28 = toolButton("ToolButton28", QStringLiteral("保存"));
    for (QToolButton* b : {ToolButton22, ToolButton24, ToolButton26, ToolButton28}) {
        toolbar->addWidget(b);
    }
    toolbar->addStretch();

    DBGridEh5 = new DataGrid;
    DBGridEh5->setObjectName(QStringLiteral("DBGridEh5"));
    DBGridEh5->setSourceModel(m_main.dmm->aqyUser);
    DBGridEh5->setColumns({GridColumn(QStringLiteral("UserNo"), QStringLiteral("编号")),
                           GridColumn(QStringLiteral("UserName"), QStringLiteral("姓名")),
                           GridColumn(QStringLiteral("Password1"), QStringLiteral("密码")),
                           GridColumn(QStringLiteral("Password2"), QStringLiteral("经理密码"))});
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("操作员")));
    listColumn->addWidget(DBGridEh5, 1);

    gbPowerPanel = Named(new QGroupBox(QStringLiteral("权限设置")), "gbPowerPanel");
    auto* boxes = new QGridLayout(gbPowerPanel);
    // Splits the boxes over two columns, rounding up so the first column holds the odd one. With
    // 29 rights, perColumn is 15: boxes 0 to 14 fill column 0 and boxes 15 to 28 fill rows 0 to 13
    // of column 1.
    const int perColumn = (OperatorRights::Count + 1) / 2;
    for (int i = 0; i < OperatorRights::Count; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(rightCaptions[i]));
        // Boxes are named from CheckBox1 upward, one above their index.
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        CheckBoxes[i] = box;
        boxes->addWidget(box, i % perColumn, i / perColumn);
    }
    sbtnSelectAll = toolButton("sbtnSelectAll", QStringLiteral("全选"));
    sbtnPowerCancel = toolButton("sbtnPowerCancel", QStringLiteral("全消"));
    SpeedButton17 = toolButton("SpeedButton17", QStringLiteral("店权限"));
    auto* presets = new QHBoxLayout;
    presets->addWidget(sbtnSelectAll);
    presets->addWidget(sbtnPowerCancel);
    presets->addWidget(SpeedButton17);
    // The preset buttons sit on the row below the longer column and span both columns.
    boxes->addLayout(presets, perColumn, 0, 1, 2);

    auto* body = new QHBoxLayout;
    body->addLayout(listColumn, 1);
    body->addWidget(gbPowerPanel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addLayout(body, 1);

    connect(sbtnSelectAll, &QToolButton::clicked, this, [this] { setAll(true); });
    connect(sbtnPowerCancel, &QToolButton::clicked, this, [this] { setAll(false); });
    connect(SpeedButton17, &QToolButton::clicked, this,
            [this] { ShowRights(OperatorRights::Join(OperatorRights::ShopStaffPreset())); });
    connect(ToolButton22, &QToolButton::clicked, this, Guarded([this] { ToolButton22Click(); }));
    connect(ToolButton24, &QToolButton::clicked, this, Guarded([this] { ToolButton24Click(); }));
    connect(ToolButton26, &QToolButton::clicked, this, Guarded([this] { ToolButton26Click(); }));
    connect(ToolButton28, &QToolButton::clicked, this, Guarded([this] { ToolButton28Click(); }));
    // The panel follows the current operator, whatever moved it.
    connect(DBGridEh5, &DataGrid::currentRowChanged, this,
            [this](int row) { RunGuarded([&] { DBGridEh5CellClick(row); }); });
}

void TPageOperators::SetUp(const QString& button) {
    Q_UNUSED(button);
    m_main.dmm->aqyUser->open(); // the grid shows it and stands on its first row
    // Loads the panel for whichever row the grid is on after opening.
    DBGridEh5CellClick(DBGridEh5->currentRow());
}

QString TPageOperators::JoinRights() const {
    // Box i sets flag i, and the flags are joined into the stored string form.
    OperatorRights::Flags flags{};
    for (int i = 0; i < OperatorRights::Count; ++i) {
        flags[i] = CheckBoxes[i]->isChecked();
    }
    return OperatorRights::Join(flags);
}

void TPageOperators::ShowRights(const QString& powerStr) {
    const OperatorRights::Flags flags = OperatorRights::Parse(powerStr);
    for (int i = 0; i < OperatorRights::Count; ++i) {
        CheckBoxes[i]->setChecked(flags[i]);
    }
}

void TPageOperators::setAll(bool checked) {
    for (QCheckBox* box : CheckBoxes) {
        box->setChecked(checked);
    }
}

void TPageOperators::setPanelEnabled(bool on) {
    // The save button is enabled and disabled together with the panel.
    for (QWidget* w : {static_cast<QWidget*>(sbtnSelectAll), static_cast<QWidget*>(sbtnPowerCancel),
                       static_cast<QWidget*>(SpeedButton17), static_cast<QWidget*>(gbPowerPanel),
                       static_cast<QWidget*>(ToolButton28)}) {
        w->setEnabled(on);
    }
}

void TPageOperators::DBGridEh5CellClick(int row) {
    // The boxes are cleared first, so no rights from the previous operator remain.
    setAll(false);
    if (row < 0) {
        // With no row, no operator is shown, and saving does nothing.
        m_shownUserNo = -1;
        return;
    }
    // UserNo and PowerStr are read through the grid, so row is the grid's row.
    m_shownUserNo = DBGridEh5->value(row, u"UserNo").toInt();
    const QString powerStr = DBGridEh5->value(row, u"PowerStr").toString();
    if (powerStr.isEmpty()) {
        return; // the panel keeps the state it had
    }
    // The stored string is passed through EffectivePowerStr before its flags are shown.
    ShowRights(OperatorRights::EffectivePowerStr(0, powerStr));
    if (m_shownUserNo == OperatorRights::Administrator) {
        setAll(true);
        // The Administrator is shown with every right checked, and his panel and the save button
        // are disabled.
        setPanelEnabled(false);
    } else {
        setPanelEnabled(true);
    }
}

void TPageOperators::ToolButton28Click() {
    // Saving needs at least one operator and one operator shown.
    if (DBGridEh5->rowCount() == 0 || m_shownUserNo < 0) {
        return;
    }
    // The rights shown go to the operator shown.
    if (OperatorRights::Save(m_main.dmm->cnn, m_shownUserNo, OperatorRights::Parse(JoinRights()))) {
        MessageBox(QStringLiteral("权限保存成功!"), QStringLiteral("提示"),
                   MessageIcon::Information);
        m_main.WriteAppLog(m_main.CurUserNo,
                           QStringLiteral("编辑操作员权限,编号：") + QString::number(m_shownUserNo),
                           Clock::Now());
    } else {
        // When Save fails, the error shows GoneText.
        MessageBox(OperatorRights::GoneText(), QStringLiteral("错误"), MessageIcon::Error);
    }
    // Read the operators again, so that showing this one again shows what was saved.
    const int row = DBGridEh5->currentRow();
    m_main.dmm->aqyUser->open();
    // The same row index is selected again, not the same UserNo.
    DBGridEh5->setCurrentRow(row);
}

void TPageOperators::reloadOperators(int userNo, int row) {
    m_main.dmm->aqyUser->open();
    // Looks for the saved operator after the grid is reread. When userNo is not found, for example
    // -1 after a delete, the row given is kept.
    for (int i = 0; i < DBGridEh5->rowCount(); ++i) {
        if (DBGridEh5->value(i, u"UserNo").toInt() == userNo) {
            row = i;
            break;
        }
    }
    // The row is clamped to the last one. Deleting the fifth of five operators at row 4 leaves
    // four rows, so row 3 is selected. With no rows left the result is -1.
    DBGridEh5->setCurrentRow(qMin(row, DBGridEh5->rowCount() - 1));
    // The panel is loaded from the current row here as well, so it follows the reread data.
    DBGridEh5CellClick(DBGridEh5->currentRow());
}

void TPageOperators::ToolButton22Click() {
    TfrmUserEdit dialog(m_main);
    dialog.setWindowTitle(QStringLiteral("新增"));
    dialog.RunModal();
    if (dialog.ResultText == QLatin1String("OK")) {
        // SavedUserNo from the dialog selects the new operator; the current row is the fallback.
        reloadOperators(dialog.SavedUserNo, DBGridEh5->currentRow());
    }
}

void TPageOperators::ToolButton24Click() {
    const int row = DBGridEh5->currentRow();
    if (DBGridEh5->rowCount() == 0 || row < 0) {
        return;
    }
    TfrmUserEdit dialog(m_main);
    dialog.setWindowTitle(QStringLiteral("修改"));
    dialog.DBEdit1->setText(DBGridEh5->value(row, u"UserNo").toString());
    // The dialog opens with the current operator's number and name filled in.
    dialog.DBEdit1->setEnabled(false); // the number is the operator's for good
    dialog.DBEdit2->setText(DBGridEh5->value(row, u"UserName").toString());
    dialog.RunModal();
    if (dialog.ResultText == QLatin1String("OK")) {
        // The edited operator is found again by the number the dialog saved; his old row is the
        // fallback.
        reloadOperators(dialog.SavedUserNo, row);
    }
}

void TPageOperators::ToolButton26Click() {
    const int row = DBGridEh5->currentRow();
    if (DBGridEh5->rowCount() == 0 || row < 0) {
        return;
    }
    const int userNo = DBGridEh5->value(row, u"UserNo").toInt();
    // The Administrator is never deleted; the click is ignored without a message.
    if (userNo == OperatorRights::Administrator) {
        return;
    }
    if (!AskYesNo(QStringLiteral("确认删除该用户?"), QStringLiteral("删除"),
                  MessageIcon::Question)) {
        return;
    }
    // Only the Gone outcome of Remove shows a message, and it uses the OperatorGone refusal text.
    if (OperatorAccounts::Remove(m_main.dmm->cnn, userNo) == OperatorAccounts::Removal::Gone) {
        MessageBox(OperatorAccounts::RefusalText(OperatorAccounts::SaveOutcome::OperatorGone),
                   QStringLiteral("错误"), MessageIcon::Error);
    }
    // The list is reread whatever Remove returned; -1 matches no UserNo, so the same row index is
    // selected, clamped to the rows left.
    reloadOperators(-1, row);
}
