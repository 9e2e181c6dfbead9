/*
 * Registers a new member card with the page in one of two states. In the idle state only the card
 * box and 检查卡 are usable. Button1Click checks the number against the blacklist and CardInfo, loads
 * the levels, appends a row to aqyCardReg, sets m_entering and unlocks the member boxes.
 * SpeedButton7Click gathers the boxes into a NewMember, checks it and calls
 * MemberRegistration::Register. sbtnRegCanceClick and toIdle return to idle and close both
 * queries. Any close of aqyCardReg also clears m_entering, so saving is then refused.
 */
#include "TPageRegister.h"

#include "Clock.h"
#include "DateBox.h"
#include "ErrorGuard.h"
#include "Named.h"
#include "StoreSchema.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The limit is the width StoreSchema reports for the CardInfo column; a width of zero or less
// leaves the box unlimited.
QLineEdit* cardInfoEdit(const char* name, const char* column) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    // As wide as the column: PostgreSQL would refuse longer text.
    const int width = StoreSchema::TextWidth(QStringLiteral("CardInfo"), QLatin1String(column));
    if (width > 0) {
        edit->setMaxLength(width);
    }
    return edit;
}

} // namespace

TPageRegister::TPageRegister(TfrmMain& main) : TPage(main, QStringLiteral("a3")) {
    edtRegCardNo = cardInfoEdit("edtRegCardNo", "CardNo");
    Button1 = Named(new QPushButton(QStringLiteral("检查卡")), "Button1");
    auto* cardRow = new QHBoxLayout;
    cardRow->addWidget(new QLabel(QStringLiteral("卡号")));
    cardRow->addWidget(edtRegCardNo, 1);
    cardRow->addWidget(Button1);

    dbePname = cardInfoEdit("dbePname", "Pname");
    dbcPsex = new QComboBox;
    dbcPsex->setObjectName(QStringLiteral("dbcPsex"));
    // NoInsert keeps a typed sex text out of the item list, while currentText still hands it to
    // collect.
    dbcPsex->setEditable(true); // a typed text is taken as well
    dbcPsex->setInsertPolicy(QComboBox::NoInsert);
    dbcPsex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    dbcPsex->lineEdit()->setMaxLength(
        StoreSchema::TextWidth(QStringLiteral("CardInfo"), QStringLiteral("Psex")));
    dbeTel = cardInfoEdit("dbeTel", "Tel");
    dbePaddr = cardInfoEdit("dbePaddr", "Paddr");
    dtpBirthday = new DateBox(false);
    dtpBirthday->setObjectName(QStringLiteral("dtpBirthday"));
    dbeShenfenZheng = cardInfoEdit("dbeShenfenZheng", "ShenfenZheng");
    dblcLevel = new QComboBox;
    dblcLevel->setObjectName(QStringLiteral("dblcLevel"));
    chkIsInvaildDate = Named(new QCheckBox(QStringLiteral("此卡有效期至")), "chkIsInvaildDate");
    dtpInvaildDate = new DateBox(false);
    dtpInvaildDate->setObjectName(QStringLiteral("dtpInvaildDate"));
    chkIsPwd = Named(new QCheckBox(QStringLiteral("消费需要密码")), "chkIsPwd");
    dbePwd = new QLineEdit;
    dbePwd->setObjectName(QStringLiteral("dbePwd"));
    dbePwd->setEchoMode(QLineEdit::Password);
    dbePwd2 = new QLineEdit;
    dbePwd2->setObjectName(QStringLiteral("dbePwd2"));
    dbePwd2->setEchoMode(QLineEdit::Password);
    dbeRemark = cardInfoEdit("dbeRemark", "Remark");
    dbeRegisterDate = new QLineEdit;
    dbeRegisterDate->setObjectName(QStringLiteral("dbeRegisterDate"));
    dbeRegisterDate->setReadOnly(true);

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("姓名"), dbePname);
    left->addRow(QStringLiteral("性别"), dbcPsex);
    left->addRow(QStringLiteral("电话"), dbeTel);
    left->addRow(QStringLiteral("地址"), dbePaddr);
    left->addRow(QStringLiteral("生日"), dtpBirthday);
    left->addRow(QStringLiteral("身份证"), dbeShenfenZheng);
    left->addRow(QStringLiteral("登记日期"), dbeRegisterDate);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("级别"), dblcLevel);
    right->addRow(chkIsInvaildDate, dtpInvaildDate);
    right->addRow(QString(), chkIsPwd);
    right->addRow(QStringLiteral("密码"), dbePwd);
    right->addRow(QStringLiteral("确认密码"), dbePwd2);
    right->addRow(QStringLiteral("备注"), dbeRemark);
    auto* boxes = new QHBoxLayout;
    boxes->addLayout(left, 1);
    boxes->addLayout(right, 1);

    // The buttons sit in their own widget so that SetUp can move them as one unit.
    pnlRegButtons = new QWidget;
    pnlRegButtons->setObjectName(QStringLiteral("pnlRegButtons"));
    SpeedButton7 = new QToolButton;
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setText(QStringLiteral("保存"));
    sbtnRegCance = new QToolButton;
    sbtnRegCance->setObjectName(QStringLiteral("sbtnRegCance"));
    sbtnRegCance->setText(QStringLiteral("撤销"));
    auto* buttons = new QHBoxLayout(pnlRegButtons);
    buttons->addStretch();
    buttons->addWidget(SpeedButton7);
    buttons->addWidget(sbtnRegCance);

    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(cardRow);
    m_layout->addLayout(boxes);
    m_layout->addStretch();
    m_layout->addWidget(pnlRegButtons);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(edtRegCardNo, &QLineEdit::returnPressed, this, Guarded([this] { Button1Click(); }));
    connect(SpeedButton7, &QToolButton::clicked, this, Guarded([this] { SpeedButton7Click(); }));
    connect(sbtnRegCance, &QToolButton::clicked, this, Guarded([this] { sbtnRegCanceClick(); }));
    // Closing the record's query (the page switch does) discards the unsaved record.
    connect(m_main.dmm->aqyCardReg, &StoreQuery::closed, this, [this] { m_entering = false; });
    // The page starts idle, with the member boxes disabled and both queries closed.
    toIdle();
}

// 检查卡 serves as this page's confirm button.
QAbstractButton* TPageRegister::confirmButton() const {
    return Button1;
}

void TPageRegister::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Any unfinished record is cancelled first, which shows "已撤销" if one was being entered.
    sbtnRegCanceClick();
    // On a narrow screen the buttons go to the top, where they stay in sight.
    const bool narrow = screen() && screen()->geometry().width() < 1000;
    // The panel is removed before it is inserted, so repeated SetUp calls place it once.
    m_layout->removeWidget(pnlRegButtons);
    if (narrow) {
        m_layout->insertWidget(0, pnlRegButtons);
    } else {
        m_layout->addWidget(pnlRegButtons);
    }
    edtRegCardNo->setFocus();
}

bool TPageRegister::ButtonsDockedTop() const {
    return m_layout->indexOf(pnlRegButtons) == 0;
}

void TPageRegister::Button1Click() {
    const QString cardNo = edtRegCardNo->text().trimmed();
    if (cardNo.isEmpty()) {
        ShowMessage(QStringLiteral("请先输入卡号."));
        return;
    }
    // A blacklisted card stops here, before CardInfo is queried.
    if (MemberRegistration::IsBlackListed(m_main.dmm->cnn, cardNo)) {
        MessageBox(QStringLiteral("卡号:") + cardNo +
                       QStringLiteral(",此卡已经作废，请找管理处进行核对!"),
                   QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    StoreQuery* record = m_main.dmm->aqyCardReg;
    // The same query first checks whether the card exists, then takes the appended new row.
    record->setSql(QStringLiteral("SELECT * FROM CardInfo WHERE CardNo = :CNo"));
    record->setParameter(QStringLiteral("CNo"), cardNo);
    record->open();
    if (!record->isEmpty()) {
        // Closing here emits closed, which clears m_entering.
        record->close();
        ShowMessage(QStringLiteral("该卡号已经在使用."));
        return;
    }

    Button1->setEnabled(false);
    edtRegCardNo->setEnabled(false);
    sbtnRegCance->setEnabled(true);
    SpeedButton7->setEnabled(true);
    // Levels are reloaded for each card and left unselected, and collect leaves LevelId unset
    // until one is chosen.
    loadLevels();
    record->appendRow();
    m_entering = true;
    // The registration time comes from the server and is kept, so the save uses the time shown in
    // the box.
    m_registerDate = m_main.dmm->ServerNow();
    clearMemberBoxes();
    setMemberBoxesEnabled(true);
    dbeRegisterDate->setText(DateTimeText(m_registerDate));
    dbePname->setFocus();
}

MemberRegistration::NewMember TPageRegister::collect() const {
    MemberRegistration::NewMember m;
    m.CardNo = edtRegCardNo->text().trimmed();
    m.Pname = dbePname->text().trimmed();
    m.Psex = dbcPsex->currentText().trimmed();
    m.Tel = dbeTel->text().trimmed();
    m.Paddr = dbePaddr->text().trimmed();
    m.Birthday = dtpBirthday->dateValue();
    m.ShenfenZheng = dbeShenfenZheng->text().trimmed();
    // An index of -1 means no level was picked, and LevelId keeps its default.
    if (dblcLevel->currentIndex() >= 0) {
        m.LevelId = dblcLevel->currentData().toInt();
    }
    m.IsInvaildDate = chkIsInvaildDate->isChecked();
    m.InvaildDate = dtpInvaildDate->dateValue();
    m.IsPwd = chkIsPwd->isChecked();
    m.Pwd = dbePwd->text();
    m.Pwd2 = dbePwd2->text();
    m.Remark = dbeRemark->text().trimmed();
    m.RegisterDate = m_registerDate;
    return m;
}

void TPageRegister::SpeedButton7Click() {
    // Nothing is saved unless a checked card number has an open record; a close of aqyCardReg or a
    // cancel ends that.
    if (!m_entering) {
        return;
    }
    const MemberRegistration::NewMember member = collect();
    // Each problem stops the save with the record kept open, so the operator can correct it and
    // save again.
    switch (MemberRegistration::Check(member)) {
    case MemberRegistration::Problem::NoName:
        MessageBox(QStringLiteral("姓名不能为空!!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    case MemberRegistration::Problem::PasswordsDiffer:
        ShowMessage(QStringLiteral("两次输入的密码不一致."));
        return;
    case MemberRegistration::Problem::NoLevel:
        ShowMessage(QStringLiteral("会员等级必须要选择."));
        return;
    case MemberRegistration::Problem::None:
        break;
    }
    // A failed insert leaves the record unsaved, to be corrected and saved again.
    MemberRegistration::Register(m_main.dmm->cnn, member, m_main.CurShopNo, m_main.CurShopName);
    MessageBox(QStringLiteral("登记保存成功!"), QStringLiteral("提示"), MessageIcon::Information);
    // This log entry takes the local clock, while the register date was taken from the server.
    m_main.WriteAppLog(m_main.CurUserNo, QStringLiteral("卡登记操作，卡号：") + member.CardNo,
                       Clock::Now());
    m_entering = false;
    toIdle();
}

void TPageRegister::sbtnRegCanceClick() {
    // The cancel message appears only when a record was being entered, so SetUp on an idle page is
    // silent.
    if (m_entering) {
        m_entering = false;
        MessageBox(QStringLiteral("已撤销"), QStringLiteral("提示"), MessageIcon::Warning);
    }
    toIdle();
    edtRegCardNo->setFocus();
}

// Closing aqyCardReg discards the appended row and, through its closed signal, clears m_entering
// too.
void TPageRegister::toIdle() {
    m_entering = false;
    edtRegCardNo->setEnabled(true);
    edtRegCardNo->clear();
    sbtnRegCance->setEnabled(false);
    SpeedButton7->setEnabled(false);
    Button1->setEnabled(true);
    m_main.dmm->aqyListLevel->close();
    m_main.dmm->aqyCardReg->close();
    dblcLevel->clear();
    clearMemberBoxes();
    setMemberBoxesEnabled(false);
}

void TPageRegister::loadLevels() {
    StoreQuery* levels = m_main.dmm->aqyListLevel;
    levels->open();
    // Items are rebuilt from the query, each holding its Auid as data for collect.
    dblcLevel->clear();
    for (int row = 0; row < levels->recordCount(); ++row) {
        dblcLevel->addItem(levels->text(row, QStringLiteral("LevelName")),
                           levels->value(row, QStringLiteral("Auid")).toInt());
    }
    dblcLevel->setCurrentIndex(-1);
}

void TPageRegister::clearMemberBoxes() {
    for (QLineEdit* e : {dbePname, dbeTel, dbePaddr, dbeShenfenZheng, dbePwd, dbePwd2, dbeRemark,
                         dbeRegisterDate}) {
        e->clear();
    }
    // The box is editable, so both the chosen index and any typed text must be cleared.
    dbcPsex->setCurrentIndex(-1);
    dbcPsex->clearEditText();
    dtpBirthday->setNull();
    dtpInvaildDate->setNull();
    chkIsInvaildDate->setChecked(false);
    chkIsPwd->setChecked(false);
    dblcLevel->setCurrentIndex(-1);
}

void TPageRegister::setMemberBoxesEnabled(bool on) {
    // The register date box is disabled with the rest even though it is already read-only.
    for (QWidget* w : std::initializer_list<QWidget*>{
             dbePname, dbcPsex, dbeTel, dbePaddr, dtpBirthday, dbeShenfenZheng, dblcLevel,
             chkIsInvaildDate, dtpInvaildDate, chkIsPwd, dbePwd, dbePwd2, dbeRemark,
             dbeRegisterDate}) {
        w->setEnabled(on);
    }
}
