/*
 * Shows the members whose birthday is today, within a week, two weeks or a month, on four
 * read-only grid tabs. FormShow reads the lists once by the workstation's date and keeps them in
 * m_lists. The detail button opens the current tab's selected row. The greeting button checks
 * GreetingRefusal and then texts only today's members. In AutoMode, a one-millisecond timer closes
 * the window when nobody has a birthday today.
 */
#include "TFrmMemberBirthday.h"

#include "AppError.h"
#include "Clock.h"
#include "DataGrid.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "SmsSettings.h"
#include "TFrmMemberInfoLook.h"
#include "TfrmMain.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString optionFile = QStringLiteral("Option.ini");
// These model field names follow the column order of memberGrid and the value order of
// showMembers, so all three must change together.
const QStringList fields = {QStringLiteral("CardNo"), QStringLiteral("Pname"),
                            QStringLiteral("Psex"),   QStringLiteral("Birthday"),
                            QStringLiteral("Tel"),    QStringLiteral("Paddr")};

DataGrid* memberGrid(const char* name) {
    auto* grid = Named(new DataGrid, name);
    grid->setColumns({
        GridColumn(QStringLiteral("CardNo"), QStringLiteral("会员号")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("Pname"), QStringLiteral("姓名")),
        GridColumn(QStringLiteral("Psex"), QStringLiteral("性别")),
        GridColumn(QStringLiteral("Birthday"), QStringLiteral("出生年月")),
        GridColumn(QStringLiteral("Tel"), QStringLiteral("电话")).kind(ColumnKind::Text),
        GridColumn(QStringLiteral("Paddr"), QStringLiteral("现住地址")),
    });
    grid->setReadOnly(true);
    // At most one selected row, since the detail button reads only the current row.
    grid->setMultiSelect(false);
    return grid;
}

void showMembers(DataGrid* grid, const QList<Birthdays::Member>& members) {
    // Replaces the grid's whole content; an empty list clears it, as after a failed read.
    QList<QVariantList> rows;
    rows.reserve(members.size());
    for (const Birthdays::Member& m : members) {
        rows.append({m.cardNo, m.pname, m.psex, m.birthday, m.tel, m.paddr});
    }
    grid->model()->setRows(fields, rows);
}

} // namespace

TFrmMemberBirthday::TFrmMemberBirthday(TfrmMain& main) : TFrm_Base(&main), m_main(main) {
    setObjectName(QStringLiteral("FrmMemberBirthday"));
    setWindowTitle(QStringLiteral("会员生日提醒"));
    resize(760, 480);

    DBGridEh1 = memberGrid("DBGridEh1");
    DBGridEh2 = memberGrid("DBGridEh2");
    DBGridEh3 = memberGrid("DBGridEh3");
    DBGridEh4 = memberGrid("DBGridEh4");
    PageControl1 = Named(new QTabWidget, "PageControl1");
    PageControl1->addTab(DBGridEh1, QStringLiteral("今天生日的会员"));
    PageControl1->addTab(DBGridEh2, QStringLiteral("未来一周"));
    PageControl1->addTab(DBGridEh3, QStringLiteral("未来两周"));
    PageControl1->addTab(DBGridEh4, QStringLiteral("未来一个月"));

    Button1 = Named(new QPushButton(QStringLiteral("查看详细信息")), "Button1");
    Button3 = Named(new QPushButton(QStringLiteral("发送祝福短信")), "Button3");
    Button2 = Named(new QPushButton(QStringLiteral("退出")), "Button2");
    CheckBox1 = Named(new QCheckBox(QStringLiteral("启动时要提示")), "CheckBox1");
    Timer1 = Named(new QTimer(this), "Timer1");
    // One millisecond: the timer only moves the close to the event loop and adds no delay that
    // matters.
    Timer1->setInterval(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    // clicked, not toggled: only the operator's click writes the setting.
    connect(CheckBox1, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
}

void TFrmMemberBirthday::FormShow() {
    // One clock for the four lists: the workstation's.
    m_lists = {};
    try {
        // On a database error a message is shown, and the window still opens with empty grids.
        m_lists = Birthdays::Read(*m_main.dmm, Clock::Now().date());
    } catch (const AppError&) {
        ShowMessage(QStringLiteral("出错,有会员生日没有写!"));
    }
    showMembers(DBGridEh1, m_lists.today);
    showMembers(DBGridEh2, m_lists.oneWeek);
    showMembers(DBGridEh3, m_lists.twoWeeks);
    showMembers(DBGridEh4, m_lists.oneMonth);

    // Checked only when the stored value is exactly "1"; a missing key or any other value leaves
    // it unchecked.
    CheckBox1->setChecked(
        m_main.ReadOptionIni(optionFile, QStringLiteral("Other"), QStringLiteral("ShowBirthday")) ==
        QLatin1String("1"));
    // Closed from the event loop: the window cannot close while it is being shown.
    if (AutoMode && m_lists.today.isEmpty()) {
        Timer1->start();
    }
}

void TFrmMemberBirthday::Timer1Timer() {
    // Stopped first: the timer repeats, and the close would otherwise fire every millisecond.
    Timer1->stop();
    close();
}

DataGrid* TFrmMemberBirthday::activeGrid() const {
    return qobject_cast<DataGrid*>(PageControl1->currentWidget());
}

void TFrmMemberBirthday::Button1Click() {
    DataGrid* grid = activeGrid();
    // No grid on the current tab, or no selected row, does nothing.
    const int row = grid ? grid->currentRow() : -1;
    if (row < 0) {
        return;
    }
    TFrmMemberInfoLook look(this);
    look.SetFields([&](const QString& field) { return grid->value(row, field); });
    look.RunModal();
}

void TFrmMemberBirthday::Button2Click() {
    close();
}

void TFrmMemberBirthday::Button3Click() {
    const OptionIni& ini = m_main.Ini();
    // The refusal depends on the send mode, whether the today tab is showing, whether today's list
    // is empty, and the IsBosday setting; its text is shown as it is.
    const std::optional<QString> refusal = Birthdays::GreetingRefusal(
        SmsSettings::SendMode(ini), PageControl1->currentIndex() == 0, m_lists.today.isEmpty(),
        SmsSettings::Read(ini, QStringLiteral("IsBosday")));
    if (refusal) {
        ShowMessage(*refusal);
        return;
    }
    // Greetings go only to today's list, whatever tab is showing. Each member gets the Bosday text
    // through the main window's SMS sender, and the members it failed for are returned.
    const QList<Birthdays::Member> failed = Birthdays::SendGreetings(
        m_lists.today, SmsSettings::Read(ini, QStringLiteral("Bosday")),
        [this](const QString& text, const QString& tel) { return m_main.SendSmsText(text, tel); });
    if (failed.isEmpty()) {
        ShowMessage(QStringLiteral("发送完毕."));
    } else {
        MessageBox(Birthdays::FailureReport(failed), QStringLiteral("错误"), MessageIcon::Error);
    }
}

void TFrmMemberBirthday::CheckBox1Click() {
    // Writes 1 or 0 under Other/ShowBirthday in Option.ini, the key that FormShow reads back.
    m_main.WriteOptionIni(optionFile, QStringLiteral("Other"), QStringLiteral("ShowBirthday"),
                          CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}
