/*
 * Scripts modal windows in tests. The constructor installs an open observer that logs each
 * window's objectName, and a modal hook that hands each shown window to the next queued step, or
 * closes it when no step is left. The destructor puts back both hooks it replaced. Type, Click and
 * PressEnter act on controls found by object name.
 */
#include "ModalScript.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

ModalScript::ModalScript() {
    m_previousObserver =
        TModalForm::SetOpenObserver([this](TModalForm& form) { m_opened << form.objectName(); });
    m_previous = TModalForm::SetModalHook([this](TModalForm& form) {
        if (m_steps.isEmpty()) {
            form.close();
            return;
        }
        Step step = m_steps.takeFirst();
        step(form);
    });
}

ModalScript::~ModalScript() {
    TModalForm::SetModalHook(std::move(m_previous));
    TModalForm::SetOpenObserver(std::move(m_previousObserver));
}

void Type(QWidget& window, const char* edit, const QString& text) {
    Control<QLineEdit>(window, edit)->setText(text);
}

void Click(QWidget& window, const char* button) {
    Control<QAbstractButton>(window, button)->click();
}

void PressEnter(QWidget& window, const char* edit) {
    QTest::keyClick(Control<QLineEdit>(window, edit), Qt::Key_Return);
}
