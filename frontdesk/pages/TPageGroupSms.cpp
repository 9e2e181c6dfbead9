/*
 * Page "a29" builds a waiting list of phone numbers and sends one text to every number on it.
 * Clicking a shop in DBGridEh13 (aqyQFDept) reopens the candidate cards in DBGridEh14 (aqyQFCard)
 * with that shop's number as parameter "sp". Candidates, spreadsheet rows and list removals all
 * pass through the TelList model, whose countChanged signal drives the count label. Sending runs a
 * fixed series of checks: GroupSms::Refusal, a length warning, the cost dialog, a yes/no
 * confirmation, and only then GroupSms::Send. The message text is saved to and loaded from the
 * main form's Ini.
 */
#include "TPageGroupSms.h"

#include "DataGrid.h"
#include "ErrorGuard.h"
#include "GroupSms.h"
#include "Messages.h"
#include "Named.h"
#include "OpenFileDialog.h"
#include "SmsText.h"
#include "SpreadsheetReader.h"
#include "Tdmm.h"
#include "TelList.h"
#include "TfrmMain.h"
#include "TfrmSmsSetting.h"
#include "TfrmduanxinWarning.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An empty hint leaves the button with no tooltip text.
QToolButton* speedButton(const char* name, const QString& caption, const QString& hint = {}) {
    auto* b = Named(new QToolButton, name);
    b->setText(caption);
    b->setToolTip(hint);
    return b;
}

// A label that wraps, so the long captions fit narrow columns.
QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

TPageGroupSms::TPageGroupSms(TfrmMain& main) : TPage(main, QStringLiteral("a29")) {
    DBGridEh13 = Named(new DataGrid, "DBGridEh13");
    DBGridEh13->setSourceModel(m_main.dmm->aqyQFDept);
    DBGridEh13->setColumns({GridColumn(QStringLiteral("ShopNo"), QStringLiteral("编号")),
                            GridColumn(QStringLiteral("ShopName"), QStringLiteral("部门名称"))});
    DBGridEh13->setReadOnly(true);
    // Single selection: a click filters the candidates by one shop at a time.
    DBGridEh13->setMultiSelect(false);

    DBGridEh14 = Named(new DataGrid, "DBGridEh14");
    DBGridEh14->setSourceModel(m_main.dmm->aqyQFCard);
    DBGridEh14->setColumns({GridColumn(QStringLiteral("CardNo"), QStringLiteral("卡号")),
                            GridColumn(QStringLiteral("Pname"), QStringLiteral("姓名")),
                            GridColumn(QStringLiteral("Tel"), QStringLiteral("电话"))});
    DBGridEh14->setReadOnly(true);
    // Multi-select lets ">" and a double click add several candidates in one go.
    DBGridEh14->setMultiSelect(true);
    SpeedButton35 = speedButton("SpeedButton35", QStringLiteral(">>"), QStringLiteral("全选"));
    SpeedButton36 = speedButton("SpeedButton36", QStringLiteral(">"), QStringLiteral("单个"));

    // The page owns the model, so the model's lifetime matches the page's.
    m_telList = new TelList(this);
    lvTelList = Named(new QTableView, "lvTelList");
    lvTelList->setModel(m_telList);
    lvTelList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only one row can be selected at a time, which matches SpeedButton37, since it removes only
    // the first selected row.
    lvTelList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTelList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTelList->verticalHeader()->hide();
    // Every row has the same height: the view never measures 100,000 rows one by one.
    lvTelList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvTelList->horizontalHeader()->setStretchLastSection(true);
    lvTelList->setContextMenuPolicy(Qt::CustomContextMenu);

    ppmQFDel = Named(new QMenu(this), "ppmQFDel");
    N61 = Named(ppmQFDel->addAction(QStringLiteral("删除<7尾数电话")), "N61");
    N111 = Named(ppmQFDel->addAction(QStringLiteral("删除<11位数电话")), "N111");
    N1351371 =
        Named(ppmQFDel->addAction(QStringLiteral("删除非手机开头的号码(137,135等)")), "N1351371");

    SpeedButton37 = speedButton("SpeedButton37", QStringLiteral("清除选中"));
    SpeedButton38 = speedButton("SpeedButton38", QStringLiteral("全部清除"));
    SpeedButton41 =
        speedButton("SpeedButton41", QStringLiteral("Excel导入"),
                    QStringLiteral("从EXCEL表导入电话号码，格式是第一列是姓名，第二列是号码."));
    lblqfCount = Named(new QLabel, "lblqfCount");
    // Sets the label before the model first emits countChanged.
    showCount(0);

    Memo1 = Named(new QPlainTextEdit, "Memo1");
    // Placeholder text; SetUp replaces it whenever a saved text can be loaded.
    Memo1->setPlainText(
        QStringLiteral("在此输入你要群发的内容。\n"
                       "注意：短信平台有两个通道：快速通道发送快，但不允许发送广告类的内容；"
                       "广告类的短信请走慢速通道，发送会慢一些。"));
    SpeedButton43 = speedButton("SpeedButton43", QStringLiteral("保存内容"));
    SpeedButton39 = speedButton("SpeedButton39", QStringLiteral("开始群发"));
    SpeedButton42 = speedButton("SpeedButton42", QStringLiteral("短信选项设置"));

    // Shops | candidates with >> and > | the list with its buttons.
    auto* shops = new QVBoxLayout;
    shops->addWidget(
        wrapped(QStringLiteral("分店、部门或分类列表,点击不同的部门筛选出不同的号码列表")));
    shops->addWidget(DBGridEh13, 1);

    auto* candidateTitle = new QHBoxLayout;
    candidateTitle->addWidget(wrapped(QStringLiteral("候选电话号码列表(可多选)")), 1);
    candidateTitle->addWidget(SpeedButton35);
    candidateTitle->addWidget(SpeedButton36);
    auto* candidates = new QVBoxLayout;
    candidates->addLayout(candidateTitle);
    candidates->addWidget(DBGridEh14, 1);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(SpeedButton37);
    listButtons->addWidget(SpeedButton38);
    listButtons->addWidget(SpeedButton41);
    listButtons->addStretch();
    listButtons->addWidget(lblqfCount);
    auto* list = new QVBoxLayout;
    list->addWidget(wrapped(QStringLiteral("等待发送电话列表(双击对应的号码可以移除)")));
    list->addWidget(lvTelList, 1);
    list->addLayout(listButtons);

    auto* lists = new QHBoxLayout;
    // The three columns share the width 2:3:3.
    lists->addLayout(shops, 2);
    lists->addLayout(candidates, 3);
    lists->addLayout(list, 3);

    auto* memoTitle = new QHBoxLayout;
    memoTitle->addWidget(
        new QLabel(QStringLiteral("发送的短信内容(一条短信字数是66个汉字,下面大概2行字)")));
    memoTitle->addWidget(SpeedButton43);
    memoTitle->addStretch();
    auto* sendButtons = new QHBoxLayout;
    sendButtons->addStretch();
    sendButtons->addWidget(SpeedButton39);
    sendButtons->addWidget(SpeedButton42);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 3);
    layout->addLayout(memoTitle);
    layout->addWidget(Memo1, 1);
    layout->addLayout(sendButtons);

    connect(m_telList, &TelList::countChanged, this, [this](int count) { showCount(count); });
    connect(DBGridEh13, &DataGrid::cellClicked, this,
            [this](int row, int) { RunGuarded([&] { DBGridEh13CellClick(row); }); });
    connect(DBGridEh14, &DataGrid::rowDoubleClicked, this,
            Guarded([this] { SpeedButton36Click(); }));
    // A double click on the list removes the selected number, the same as 清除选中.
    connect(lvTelList, &QTableView::doubleClicked, this, Guarded([this] { SpeedButton37Click(); }));
    connect(lvTelList, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmQFDel->popup(lvTelList->viewport()->mapToGlobal(at)); });
    connect(SpeedButton35, &QToolButton::clicked, this, Guarded([this] { SpeedButton35Click(); }));
    connect(SpeedButton36, &QToolButton::clicked, this, Guarded([this] { SpeedButton36Click(); }));
    connect(SpeedButton37, &QToolButton::clicked, this, Guarded([this] { SpeedButton37Click(); }));
    connect(SpeedButton38, &QToolButton::clicked, this, Guarded([this] { SpeedButton38Click(); }));
    connect(SpeedButton41, &QToolButton::clicked, this, Guarded([this] { SpeedButton41Click(); }));
    connect(SpeedButton43, &QToolButton::clicked, this, Guarded([this] { SpeedButton43Click(); }));
    connect(SpeedButton39, &QToolButton::clicked, this, Guarded([this] { SpeedButton39Click(); }));
    connect(SpeedButton42, &QToolButton::clicked, this, Guarded([this] { SpeedButton42Click(); }));
    connect(N61, &QAction::triggered, this, Guarded([this] { N61Click(); }));
    connect(N111, &QAction::triggered, this, Guarded([this] { N111Click(); }));
    connect(N1351371, &QAction::triggered, this, Guarded([this] { N1351371Click(); }));
}

// TelListed, RenumberTelList and GroupSmsNo only forward to the TelList model, which holds the
// list's state.
bool TPageGroupSms::TelListed(const QString& tel) const {
    return m_telList->TelListed(tel);
}

void TPageGroupSms::RenumberTelList() {
    m_telList->RenumberTelList();
}

int TPageGroupSms::GroupSmsNo() const {
    return m_telList->GroupSmsNo();
}

void TPageGroupSms::showCount(int count) {
    lblqfCount->setText(QStringLiteral("记录数量：") + QString::number(count));
}

void TPageGroupSms::SetUp(const QString& button) {
    Q_UNUSED(button);
    Tdmm& dmm = *m_main.dmm;
    dmm.aqyQFDept->open();
    // Opens the candidates with sp = -1 before any shop is clicked.
    dmm.aqyQFCard->setParameter(QStringLiteral("sp"), -1);
    dmm.aqyQFCard->open();
    // Each SetUp empties the waiting list; the count label is reset directly as well as through
    // the model's signal.
    m_telList->Clear();
    showCount(0);
    // The saved message replaces the one in the box; a file that cannot be read changes nothing.
    if (const auto saved = GroupSms::LoadText(m_main.Ini())) {
        Memo1->setPlainText(*saved);
    }
}

void TPageGroupSms::DBGridEh13CellClick(int row) {
    // Ignores clicks on an empty shop grid and on negative rows, which mean no row was hit.
    if (DBGridEh13->rowCount() == 0 || row < 0) {
        return;
    }
    StoreQuery* cards = m_main.dmm->aqyQFCard;
    // The shop's ShopNo becomes "sp", and the candidates reopen for that shop only.
    cards->setParameter(QStringLiteral("sp"), DBGridEh13->value(row, u"ShopNo").toInt());
    cards->open();
}

// Copies every candidate row as a (name, phone) pair and hands them to the model in one AddMembers
// call. Afterwards it selects and scrolls to the list's last row; an empty list is left
// unselected.
void TPageGroupSms::SpeedButton35Click() {
    const StoreQuery* cards = m_main.dmm->aqyQFCard;
    if (!cards->isOpen()) {
        return;
    }
    QList<QPair<QString, QString>> members;
    members.reserve(cards->recordCount());
    const QString name = QStringLiteral("Pname");
    const QString tel = QStringLiteral("Tel");
    for (int row = 0; row < cards->recordCount(); ++row) {
        members.append({cards->value(row, name).toString(), cards->value(row, tel).toString()});
    }
    m_telList->AddMembers(members);
    if (m_telList->count() > 0) {
        const QModelIndex last = m_telList->index(m_telList->count() - 1, 0);
        lvTelList->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        lvTelList->scrollTo(last);
    }
}

void TPageGroupSms::SpeedButton36Click() {
    // Adds each selected candidate one at a time; the model's AddMember decides whether each
    // number is accepted.
    for (const int row : DBGridEh14->selectedRows()) {
        m_telList->AddMember(StoreText(DBGridEh14->value(row, u"Pname")),
                             StoreText(DBGridEh14->value(row, u"Tel")));
    }
}

void TPageGroupSms::SpeedButton37Click() {
    const QModelIndexList selected = lvTelList->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        // Removes only the first selected row; with nothing selected, nothing changes.
        m_telList->RemoveAt(selected.constFirst().row());
    }
}

void TPageGroupSms::SpeedButton38Click() {
    m_telList->Clear();
}

void TPageGroupSms::N61Click() {
    // A threshold of 7 removes every number with fewer than 7 characters; N111 uses 11.
    m_telList->RemoveShorterThan(7);
}

void TPageGroupSms::N111Click() {
    m_telList->RemoveShorterThan(11);
}

void TPageGroupSms::N1351371Click() {
    m_telList->RemoveWithoutMobilePrefix();
}

void TPageGroupSms::SpeedButton41Click() {
    const QString path = ChooseOpenFileName(this, SpreadsheetReader::FileFilter());
    if (path.isEmpty()) {
        return;
    }
    // The whole file is read before the list changes: a file that fails adds nothing.
    const QList<SpreadsheetReader::Row> rows = SpreadsheetReader::ReadFirstTwoColumns(path);
    int added = 0;
    for (const SpreadsheetReader::Row& r : rows) {
        added += m_telList->AddImported(r.column1, r.column2) ? 1 : 0;
    }
    // Reports the rows read against the rows the model accepted; for example, 120 rows with 5
    // refused give totals of 120 and 115.
    ShowMessage(QStringLiteral("总共: %1条记录,成功导入: %2条记录.").arg(rows.size()).arg(added));
}

void TPageGroupSms::SpeedButton43Click() {
    // The result of SaveText is not checked; the success message follows whenever SaveText returns
    // without throwing.
    GroupSms::SaveText(m_main.Ini(), Memo1->toPlainText());
    ShowMessage(QStringLiteral("保存成功."));
}

void TPageGroupSms::SpeedButton39Click() {
    const QStringList numbers = m_telList->Numbers();
    const QString text = Memo1->toPlainText();
    const QString error = QStringLiteral("错误");
    // Refusal checks the numbers, the SMS switch and the text, and returns a message only when
    // sending must stop.
    if (const auto refusal = GroupSms::Refusal(numbers, m_main.SmsEnabled, text)) {
        MessageBox(*refusal, error, MessageIcon::Error);
        return;
    }
    const int length = SmsText::SmsTextLength(text);
    // A text over SmsText::UnitLength is only warned about; sending still goes on to the cost
    // dialog.
    if (length > SmsText::UnitLength) {
        MessageBox(QStringLiteral("为了保险意见不要超过66个汉字，否则每条短信会分拆为2条短信发送，"
                                  "你会产生双倍费用."),
                   QStringLiteral("警告"), MessageIcon::Error);
    }
    {
        // The cost dialog gets the recipient count and the text length. Any result other than "OK"
        // stops here, before the confirmation is asked.
        TfrmduanxinWarning cost(this);
        cost.RecipientCount = static_cast<int>(numbers.size());
        cost.MessageLength = length;
        cost.RunModal();
        if (cost.ResultText != QLatin1String("OK")) {
            return;
        }
    }
    if (!AskYesNo(QStringLiteral("你真的要确定要群发短信吗？会按短信条数产生费用！"),
                  QStringLiteral("送短信"), MessageIcon::Question)) {
        return;
    }
    // A queue row the store refuses throws: none of the list is queued and the guard shows the
    // database's text.
    const GroupSms::Outcome outcome =
        GroupSms::Send({m_main.Ini(), m_main.CipherKey, *m_main.dmm, m_main.SmsEnabled,
                        m_main.CurUserNo, m_main.CurShopNo},
                       numbers, text);
    // Send reports success or failure through outcome.sent; the same outcome.message is shown
    // either way, with a different title and icon.
    if (outcome.sent) {
        MessageBox(outcome.message, QStringLiteral("提示"), MessageIcon::Information);
    } else {
        MessageBox(outcome.message, error, MessageIcon::Error);
    }
}

void TPageGroupSms::SpeedButton42Click() {
    // Opens the SMS settings dialog modally, with the main form.
    TfrmSmsSetting settings(m_main);
    settings.RunModal();
}
