/*
 * Runs the checkout: the due amount sits in edtys, the paid amount is typed into edtss and the
 * change shows in edtzl. Each edit of the paid box recomputes the change with Sale::Change. Enter
 * in that box moves the focus to 确定. 确定 accepts any pair of amounts that Sale::Change can read.
 * The key filter drops non-numeric characters from the paid box as they are typed.
 */
#include "TfrmPayEnd.h"

#include "ErrorGuard.h"
#include "Named.h"
#include "Sale.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmPayEnd::TfrmPayEnd(QWidget* parent) : TModalForm(parent) {
    setObjectName(QStringLiteral("frmPayEnd"));
    setWindowTitle(QStringLiteral("结账"));
    edtys = Named(new QLineEdit, "edtys");
    edtys->setReadOnly(true);
    edtss = Named(new QLineEdit, "edtss");
    edtzl = Named(new QLineEdit, "edtzl");
    edtzl->setReadOnly(true);
    btnOk = Named(new QPushButton(QStringLiteral("确定")), "btnOk");
    // No button is auto-default, so Enter in the paid box only runs edtssKeyEnter and never
    // presses a button by itself.
    btnOk->setAutoDefault(false);
    btnCancel = Named(new QPushButton(QStringLiteral("取消")), "btnCancel");
    btnCancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("应收"), edtys);
    form->addRow(QStringLiteral("实收"), edtss);
    form->addRow(QStringLiteral("找零"), edtzl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // With the filter installed, key presses for edtss pass through eventFilter below before the
    // box sees them.
    edtss->installEventFilter(this);
    connect(edtss, &QLineEdit::textChanged, this, Guarded([this] { edtssChange(); }));
    connect(edtss, &QLineEdit::returnPressed, this, Guarded([this] { edtssKeyEnter(); }));
    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
}

// Centred on the screen; the paid box starts at the amount due, selected.
void TfrmPayEnd::FormShow() {
    if (QScreen* s = screen()) {
        adjustSize();
        move(s->availableGeometry().center() - rect().center());
    }
    // Setting the paid text fires textChanged, so edtssChange fills edtzl at once. With 25 due,
    // the paid box shows 25 and the change is zero.
    edtss->setText(edtys->text());
    edtss->setFocus();
    edtss->selectAll();
}

// The paid box takes digits, the point, Backspace and Enter; other characters are dropped.
bool TfrmPayEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtss && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character of the key's text is checked. Digits and the point pass, and so
        // do keys whose text is empty or non-printable, such as Backspace and Enter. Typing 'a' is
        // swallowed by returning true.
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit() &&
            text.at(0) != QLatin1Char('.')) {
            return true;
        }
    }
    return TModalForm::eventFilter(watched, event);
}

bool TfrmPayEnd::edtssChange() {
    // Sale::Change reads both texts. For 25 due and 30 paid, edtzl shows a change of 5. When
    // either text is not an amount, the message appears and edtzl is left unchanged.
    const std::optional<Money> change = Sale::Change(edtys->text(), edtss->text());
    if (!change) {
        ShowMessage(Sale::AmountErrorText());
        return false;
    }
    edtzl->setText(change->toString());
    return true;
}

void TfrmPayEnd::edtssKeyEnter() {
    // The focus moves to 确定 only when both amounts are valid, so the cashier can confirm with the
    // next key press.
    if (edtssChange()) {
        btnOk->setFocus();
    }
}

void TfrmPayEnd::btnOkClick() {
    // The paid amount is not compared with the due: less is taken, with a negative change.
    if (!Sale::Change(edtys->text(), edtss->text())) {
        ShowMessage(Sale::AmountErrorText());
        return;
    }
    // The change is recomputed so that edtzl matches the paid text at the moment of confirming,
    // since the opener reads edtzl.
    edtssChange();
    ResultText = QStringLiteral("OK");
    close();
}

void TfrmPayEnd::btnCancelClick() {
    // Cleared so that ResultText is empty after a cancel, the value the opener treats as not
    // confirmed.
    ResultText.clear();
    close();
}
