/*
 * Edits one staff member in a modal dialog. The constructor builds the boxes, FormShow copies
 * Record into them, and btnSaveClick copies them back into a copy of Record. That copy is saved
 * through Staff::Save on the main form's connection, and Record is replaced only after the save
 * returns. Text boxes are capped at the width StoreSchema reports for their Employee column. Both
 * choice lists open with nothing selected, so a stored value that is not in a list leaves it
 * blank. Cancel rejects without touching Record.
 */
#include "TfrmEmployee.h"

#include "DateBox.h"
#include "ErrorGuard.h"
#include "Messages.h"
#include "Named.h"
#include "StoreSchema.h"
#include "Tdmm.h"
#include "TfrmMain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a named line edit capped at the Employee column's text width; a reported width of zero or
// less sets no cap, leaving the box at its default length limit.
QLineEdit* staffEdit(const char* name, const char* column) {
    auto* edit = Named(new QLineEdit, name);
    const int width = StoreSchema::TextWidth(QStringLiteral("Employee"), QLatin1String(column));
    if (width > 0) {
        edit->setMaxLength(width);
    }
    return edit;
}

// The list starts at index -1, so it shows nothing until FormShow selects a stored value.
QComboBox* list(const char* name, const QStringList& items) {
    auto* box = Named(new QComboBox, name);
    box->addItems(items);
    box->setCurrentIndex(-1);
    return box;
}

} // namespace

TfrmEmployee::TfrmEmployee(TfrmMain& main, const Staff::Record& record)
    : TModalForm(&main), Record(record), m_main(main) {
    setObjectName(QStringLiteral("frmEmployee"));
    edtmpNo = staffEdit("edtmpNo", "mpNo");
    edtmpName = staffEdit("edtmpName", "mpName");
    cbbSex = list("cbbSex", {QStringLiteral("男"), QStringLiteral("女")});
    edtAge = staffEdit("edtAge", "age");
    edtTel = staffEdit("edtTel", "tel");
    dtpWorkDate = Named(new DateBox(false), "dtpWorkDate");
    edtmpLevel = staffEdit("edtmpLevel", "mpLevel");
    cbbmpState = list("cbbmpState",
                      {QStringLiteral("正常"), QStringLiteral("请教"), QStringLiteral("离职")});
    edtShenfenzheng = staffEdit("edtShenfenzheng", "shenfenzheng");
    edtAddr = staffEdit("edtAddr", "addr");
    edtmpMemo = staffEdit("edtmpMemo", "mpMemo");
    btnSave = Named(new QPushButton(QStringLiteral("保存")), "btnSave");
    btnCancel = Named(new QPushButton(QStringLiteral("取消")), "btnCancel");

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("编号"), edtmpNo);
    left->addRow(QStringLiteral("姓名"), edtmpName);
    left->addRow(QStringLiteral("性别"), cbbSex);
    left->addRow(QStringLiteral("年龄"), edtAge);
    left->addRow(QStringLiteral("电话"), edtTel);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("入职时间："), dtpWorkDate);
    right->addRow(QStringLiteral("级别"), edtmpLevel);
    right->addRow(QStringLiteral("状态"), cbbmpState);
    right->addRow(QStringLiteral("身份证"), edtShenfenzheng);
    right->addRow(QStringLiteral("地址"), edtAddr);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* memo = new QFormLayout;
    memo->addRow(QStringLiteral("备注"), edtmpMemo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(memo);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmEmployee::FormShow() {
    edtmpNo->setText(Record.mpNo);
    edtmpName->setText(Record.mpName);
    // findText gives -1 for a sex that is neither item (an empty one, for instance), which clears
    // the selection instead of showing a wrong value.
    cbbSex->setCurrentIndex(cbbSex->findText(Record.sex));
    edtAge->setText(Record.age);
    edtTel->setText(Record.tel);
    dtpWorkDate->setDateValue(Record.WorkDate);
    edtmpLevel->setText(Record.mpLevel);
    cbbmpState->setCurrentIndex(cbbmpState->findText(Record.mpState));
    edtShenfenzheng->setText(Record.shenfenzheng);
    edtAddr->setText(Record.addr);
    edtmpMemo->setText(Record.mpMemo);
}

void TfrmEmployee::btnSaveClick() {
    // Starting from a copy carries fields the dialog does not show, such as the id, into the save,
    // and keeps Record as it was until the save has returned.
    Staff::Record record = Record;
    record.mpNo = edtmpNo->text().trimmed();
    record.mpName = edtmpName->text().trimmed();
    // With no selection currentText is empty, so an unset sex or state is saved as an empty
    // string.
    record.sex = cbbSex->currentText();
    record.age = edtAge->text().trimmed();
    record.tel = edtTel->text().trimmed();
    record.WorkDate = dtpWorkDate->dateValue();
    record.mpLevel = edtmpLevel->text().trimmed();
    record.mpState = cbbmpState->currentText();
    record.shenfenzheng = edtShenfenzheng->text().trimmed();
    record.addr = edtAddr->text().trimmed();
    record.mpMemo = edtmpMemo->text().trimmed();
    // Nothing here inspects an outcome; the handler runs inside the Guarded wrapper connected in
    // the constructor, so the lines below run only once this call has returned.
    Staff::Save(m_main.dmm->cnn, record);
    Record = record;
    ShowMessage(QStringLiteral("保存成功."));
    // The opener takes ResultText "OK" as the sign that Record now holds the saved staff member.
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}
