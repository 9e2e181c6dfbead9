/*
 * Offers four irreversible data actions, each with its own confirmation-code box and button in a
 * titled group. Every button goes through runAction, which checks that box's text against the code
 * and asks a Yes/No question from the action's texts. It then runs DataMaintenance::Run with the
 * current user and shows the success text. The hint label shows the code from SystemSettings and
 * is rebuilt at construction and on each visit.
 */
#include "TPageDataMaintenance.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "SystemSettings.h"
#include "TfrmMain.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds one titled group with any note labels stacked first, then a row of code label, code box
// and button.
QGroupBox* group(const QString& title, const QString& codeLabel, QLineEdit* codeBox,
                 QPushButton* button, const QList<QLabel*>& notes = {}) {
    auto* box = new QGroupBox(title);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(codeLabel));
    row->addWidget(codeBox);
    row->addWidget(button);
    row->addStretch();
    auto* layout = new QVBoxLayout(box);
    for (QLabel* note : notes) {
        layout->addWidget(note);
    }
    layout->addLayout(row);
    return box;
}

} // namespace

TPageDataMaintenance::TPageDataMaintenance(TfrmMain& main) : TPage(main, QStringLiteral("a13")) {
    edtAskcode = Named(new QLineEdit, "edtAskcode");
    SpeedButton14 = Named(new QPushButton(QStringLiteral("删除并结存")), "SpeedButton14");
    edtaskcodelog = Named(new QLineEdit, "edtaskcodelog");
    SpeedButton25 = Named(new QPushButton(QStringLiteral("删除所有日志")), "SpeedButton25");
    edtaskCodeCZ = Named(new QLineEdit, "edtaskCodeCZ");
    SpeedButton33 =
        Named(new QPushButton(QStringLiteral("删除所有充值和消费记录")), "SpeedButton33");
    edtaskCodeJf = Named(new QLineEdit, "edtaskCodeJf");
    SpeedButton34 = Named(new QPushButton(QStringLiteral("所有积分删除，清零")), "SpeedButton34");
    lblCodeHint = Named(new QLabel, "lblCodeHint");
    // Filled here as well so the hint is present before the first SetUp.
    showCodeHint();

    auto* warning = new QLabel(QStringLiteral("(警告！请勿删除数据，不可以恢复)"));
    auto* yearEndWarning = new QLabel(QStringLiteral(
        "(警告！删除这之前的数据不可恢复，业务记录将一起删除不可以追查，谨慎操作！)"));
    yearEndWarning->setWordWrap(true);
    for (QLabel* l : {warning, yearEndWarning}) {
        l->setStyleSheet(QStringLiteral("color: red;"));
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    // Only the year-end group carries notes: its own warning and the code hint.
    layout->addWidget(group(QStringLiteral("年结存-数据清除并结存"), QStringLiteral("确认码："),
                            edtAskcode, SpeedButton14, {yearEndWarning, lblCodeHint}));
    layout->addWidget(group(QStringLiteral("清除日志文件"), QStringLiteral("确认码："),
                            edtaskcodelog, SpeedButton25));
    layout->addWidget(group(QStringLiteral("删除充值和消费记录"), QStringLiteral("确认码"),
                            edtaskCodeCZ, SpeedButton33));
    layout->addWidget(group(QStringLiteral("删除积分和对应物品销售记录"), QStringLiteral("确认码"),
                            edtaskCodeJf, SpeedButton34));
    layout->addStretch();

    connect(SpeedButton14, &QPushButton::clicked, this, Guarded([this] { SpeedButton14Click(); }));
    connect(SpeedButton25, &QPushButton::clicked, this, Guarded([this] { SpeedButton25Click(); }));
    connect(SpeedButton33, &QPushButton::clicked, this, Guarded([this] { SpeedButton33Click(); }));
    connect(SpeedButton34, &QPushButton::clicked, this, Guarded([this] { SpeedButton34Click(); }));
}

void TPageDataMaintenance::SetUp(const QString& button) {
    Q_UNUSED(button);
    // The page switch has emptied the code boxes; the code is typed again on each visit.
    showCodeHint();
}

// MaintenanceCode is read again on each call, so a changed code shows the next time the page is
// entered.
void TPageDataMaintenance::showCodeHint() {
    lblCodeHint->setText(QStringLiteral("(确认码:") + SystemSettings::MaintenanceCode() +
                         QStringLiteral(",建议每一年年底做一次年结存)"));
}

void TPageDataMaintenance::SpeedButton14Click() {
    runAction(edtAskcode, DataMaintenance::Action::YearEnd);
}

void TPageDataMaintenance::SpeedButton25Click() {
    runAction(edtaskcodelog, DataMaintenance::Action::EmptyLog);
}

void TPageDataMaintenance::SpeedButton33Click() {
    runAction(edtaskCodeCZ, DataMaintenance::Action::EmptyMoneyJournal);
}

void TPageDataMaintenance::SpeedButton34Click() {
    runAction(edtaskCodeJf, DataMaintenance::Action::EmptyPointsAndSales);
}

void TPageDataMaintenance::runAction(const QLineEdit* codeBox, DataMaintenance::Action action) {
    // The code is compared as typed, untrimmed.
    if (!DataMaintenance::CodeMatches(codeBox->text())) {
        MessageBox(QStringLiteral("确认码不对!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // The texts are chosen by the action, so the question and the success message always belong to
    // the action that runs.
    const DataMaintenance::ActionTexts texts = DataMaintenance::TextsOf(action);
    if (!AskYesNo(texts.question, QStringLiteral("删除"), MessageIcon::Question)) {
        return;
    }
    // A failure throws: the handler's guard shows the store's reason, and nothing changed.
    DataMaintenance::Run(*m_main.dmm, action, m_main.CurUserNo);
    // Reached only when Run returned without throwing.
    MessageBox(texts.success, QStringLiteral("提示"), MessageIcon::Information);
}
