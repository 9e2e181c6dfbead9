/*
 * Looks up one member's card by a chosen field and a typed value, and fills fourteen read-only
 * boxes from the first row found. CardQuery::Build turns the combo index and the trimmed value
 * into SQL and parameters, which run on the shared aqyQuery. The query is closed once its row is
 * read, and the level name, balance and points are then fetched by separate calls. A blacklist
 * check follows each successful find, and the reset button hands clearing to the main window.
 */
#include "TPageCardQuery.h"

#include "CardQuery.h"
#include "ErrorGuard.h"
#include "MemberRegistration.h"
#include "Named.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TPageCardQuery::TPageCardQuery(TfrmMain& main) : TPage(main, QStringLiteral("a14")) {
    cbbFilterField = new QComboBox;
    cbbFilterField->setObjectName(QStringLiteral("cbbFilterField"));
    cbbFilterField->addItems(CardQuery::FieldNames());
    edtFilterValue = new QLineEdit;
    edtFilterValue->setObjectName(QStringLiteral("edtFilterValue"));
    sbtnQuery = new QToolButton;
    sbtnQuery->setObjectName(QStringLiteral("sbtnQuery"));
    sbtnQuery->setText(QStringLiteral("查询"));
    Button21 = Named(new QPushButton(QStringLiteral("重输")), "Button21");
    auto* filter = new QHBoxLayout;
    filter->addWidget(cbbFilterField);
    filter->addWidget(edtFilterValue, 1);
    filter->addWidget(sbtnQuery);
    filter->addWidget(Button21);

    auto box = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        return edit;
    };
    edtQryCardNo = box("edtQryCardNo");
    edtQryState = box("edtQryState");
    edtQryName = box("edtQryName");
    edtQrySex = box("edtQrySex");
    edtQryTel = box("edtQryTel");
    edtQryRegDate = box("edtQryRegDate");
    edtQryAddr = box("edtQryAddr");
    edtQryRemark = box("edtQryRemark");
    edtQryValid = box("edtQryValid");
    edtQryBirthday = box("edtQryBirthday");
    edtQryIdCard = box("edtQryIdCard");
    edtQryLevel = box("edtQryLevel");
    edtQryYue = box("edtQryYue");
    edtQryJifen = box("edtQryJifen");
    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("卡号"), edtQryCardNo);
    left->addRow(QStringLiteral("状态"), edtQryState);
    left->addRow(QStringLiteral("姓名"), edtQryName);
    left->addRow(QStringLiteral("性别"), edtQrySex);
    left->addRow(QStringLiteral("电话"), edtQryTel);
    left->addRow(QStringLiteral("开卡"), edtQryRegDate);
    left->addRow(QStringLiteral("地址"), edtQryAddr);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("备注"), edtQryRemark);
    right->addRow(QStringLiteral("有效"), edtQryValid);
    right->addRow(QStringLiteral("生日"), edtQryBirthday);
    right->addRow(QStringLiteral("证件"), edtQryIdCard);
    right->addRow(QStringLiteral("级别"), edtQryLevel);
    right->addRow(QStringLiteral("余额"), edtQryYue);
    right->addRow(QStringLiteral("积分"), edtQryJifen);
    auto* info = new QHBoxLayout;
    info->addLayout(left, 1);
    info->addLayout(right, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addLayout(info);
    layout->addStretch();

    connect(sbtnQuery, &QToolButton::clicked, this, Guarded([this] { sbtnQueryClick(); }));
    connect(edtFilterValue, &QLineEdit::returnPressed, this, Guarded([this] { sbtnQueryClick(); }));
    connect(Button21, &QPushButton::clicked, this, Guarded([this] { Button21Click(); }));
}

// Lists the boxes in form order. A new box must be added here and the array size raised, or it
// keeps stale text after an empty search.
std::array<QLineEdit*, 14> TPageCardQuery::InfoBoxes() const {
    return {edtQryCardNo,  edtQryState, edtQryName,   edtQrySex,   edtQryTel,
            edtQryRegDate, edtQryAddr,  edtQryRemark, edtQryValid, edtQryBirthday,
            edtQryIdCard,  edtQryLevel, edtQryYue,    edtQryJifen};
}

void TPageCardQuery::SetUp(const QString& button) {
    Q_UNUSED(button);
    // Each visit resets the field choice to the first entry; the typed value is kept.
    cbbFilterField->setCurrentIndex(0);
    edtFilterValue->setFocus();
}

void TPageCardQuery::sbtnQueryClick() {
    // The combo's index, not its text, selects the field, so the order of FieldNames and Build's
    // index handling go together.
    const CardQuery::Statement statement =
        CardQuery::Build(cbbFilterField->currentIndex(), edtFilterValue->text().trimmed());
    StoreQuery* found = m_main.dmm->aqyQuery;
    found->open(statement.sql, statement.params);
    // An empty result clears every box, so no earlier member's data stays beside the error.
    if (found->isEmpty()) {
        found->close();
        for (QLineEdit* box : InfoBoxes()) {
            box->clear();
        }
        MessageBox(QStringLiteral("查不到相关信息!"), QStringLiteral("错误"), MessageIcon::Error);
        return;
    }
    // Only row 0 is read; any further matches are ignored.
    auto text = [found](const char* field) { return found->text(0, QLatin1String(field)); };
    const QString cardNo = text("CardNo");
    edtQryCardNo->setText(cardNo);
    edtQryState->setText(text("CardState"));
    edtQryName->setText(text("Pname"));
    edtQrySex->setText(text("Psex"));
    edtQryTel->setText(text("Tel"));
    edtQryRegDate->setText(text("RegisterDate"));
    edtQryAddr->setText(text("Paddr"));
    edtQryRemark->setText(text("Remark"));
    edtQryValid->setText(text("InvaildDate"));
    edtQryBirthday->setText(text("Birthday"));
    edtQryIdCard->setText(text("ShenfenZheng"));
    // LevelId is taken before close(), and its name is resolved afterwards through the connection.
    const QVariant levelId = found->value(0, QStringLiteral("LevelId"));
    found->close();
    edtQryLevel->setText(CardQuery::LevelName(m_main.dmm->cnn, levelId));
    // No money rows: no balance; no points rows: none, shown as 0.00.
    const std::optional<Money> balance = m_main.dmm->Balance(cardNo);
    // An empty optional leaves the balance box blank, whereas missing points show a default Money.
    edtQryYue->setText(balance ? balance->toString() : QString());
    edtQryJifen->setText(m_main.dmm->Points(cardNo).value_or(Money()).toString());
    ShowMessage(QStringLiteral("成功查询."));
    // The blacklist check comes after the success message, so a found but voided card shows both.
    if (MemberRegistration::IsBlackListed(m_main.dmm->cnn, cardNo)) {
        MessageBox(QStringLiteral("次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!"),
                   QStringLiteral("错误"), MessageIcon::Error);
    }
}

void TPageCardQuery::Button21Click() {
    // The main window's ResetPage does the clearing; this page only puts the focus back.
    m_main.ResetPage();
    edtFilterValue->setFocus();
}
