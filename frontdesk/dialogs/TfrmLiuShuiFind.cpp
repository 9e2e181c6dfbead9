/*
 * Builds a list of filter conditions for the records page's listing. The user picks a column and a
 * comparison, types a value and presses 添加 to append a ConditionItem. Choosing a connective in the
 * comparison box makes the value box read-only, and an item added then carries only that
 * connective. m_items is the working list; the read-only memo only shows one MemoLine per item, so
 * 添加 and 清除 always change both together. 确定(&O) hands the list over as ConditionItems.
 */
#include "TfrmLiuShuiFind.h"

#include "Named.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLiuShuiFind::TfrmLiuShuiFind(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmLiuShuiFind"));
    setWindowTitle(QStringLiteral("查找"));

    cboFilter1 = Named(new QComboBox, "cboFilter1");
    // The column and comparison names come from MoneyRecords. btnAddClick stores the chosen text
    // itself, not the index.
    cboFilter1->addItems(MoneyRecords::FieldNames());
    cboFilter2 = Named(new QComboBox, "cboFilter2");
    cboFilter2->addItems(MoneyRecords::ComparisonNames());
    edtValue = Named(new QLineEdit, "edtValue");
    meoFilter = Named(new QPlainTextEdit, "meoFilter");
    // The memo is read-only so it cannot drift from m_items. The list changes only through 添加 and
    // 清除.
    meoFilter->setReadOnly(true);
    btnAdd = Named(new QPushButton(QStringLiteral("添加")), "btnAdd");
    btnClear = Named(new QPushButton(QStringLiteral("清除")), "btnClear");
    SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
    SpeedButton2 = Named(new QPushButton(QStringLiteral("取消(&C)")), "SpeedButton2");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("条件")), 0, 0);
    grid->addWidget(cboFilter1, 0, 1);
    grid->addWidget(cboFilter2, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("条件值")), 1, 0);
    grid->addWidget(edtValue, 1, 1, 1, 2);
    grid->addWidget(btnAdd, 0, 3);
    grid->addWidget(btnClear, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("(2个条件之间用And或者Or隔开)")));
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(meoFilter, 1);
    layout->addLayout(buttons);

    connect(cboFilter2, &QComboBox::currentIndexChanged, this, [this] { cboFilter2Change(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
}

void TfrmLiuShuiFind::cboFilter2Change() {
    // A connective takes no value: the box empties and reads as a tip.
    const bool connective = MoneyRecords::IsConnective(cboFilter2->currentText());
    if (connective) {
        edtValue->clear();
    }
    edtValue->setReadOnly(connective);
    QPalette palette = edtValue->palette();
    // A connective gives the box the palette's tooltip background. Any other choice restores the
    // Base colour of a default palette, not the box's earlier colour.
    palette.setColor(QPalette::Base, connective ? palette.color(QPalette::ToolTipBase)
                                                : QPalette().color(QPalette::Base));
    edtValue->setPalette(palette);
}

void TfrmLiuShuiFind::btnAddClick() {
    MoneyRecords::ConditionItem item;
    item.comparison = cboFilter2->currentText();
    // The read-only state set by cboFilter2Change marks a connective. With one, field and value
    // keep their defaults and only the comparison is stored.
    if (!edtValue->isReadOnly()) {
        item.field = cboFilter1->currentText();
        item.value = edtValue->text();
    }
    // Items keep the order they were added in, the same order as the memo lines.
    m_items.append(item);
    meoFilter->appendPlainText(MoneyRecords::MemoLine(item));
}

void TfrmLiuShuiFind::btnClearClick() {
    // Both are emptied together to keep exactly one memo line per item.
    m_items.clear();
    meoFilter->clear();
}

void TfrmLiuShuiFind::SpeedButton1Click() {
    // The list is copied out, so a later 清除 in this dialog does not change what the opener already
    // took.
    ConditionItems = m_items;
    ResultText = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmLiuShuiFind::SpeedButton2Click() {
    // Cancelling empties ConditionItems but leaves m_items and the memo. If the same dialog is
    // shown again, the conditions built so far are still listed.
    ConditionItems.clear();
    ResultText = QStringLiteral("Cancel");
    done(QDialog::Rejected);
}
