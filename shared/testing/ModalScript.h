#pragma once

#include "ModalForm.h"

#include <QList>
#include <QStringList>
#include <functional>

// Drives the modal windows that the code under test opens, in order: each window is handed to
// the next step of the script, which fills its edits and presses its buttons. A window with no
// step left is closed as the close box would (windows that refuse stay "open" and return). A
// window that closed itself while it was being shown takes no step.
class ModalScript {
public:
    using Step = std::function<void(TModalForm&)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& then(Step step) {
        m_steps.append(std::move(step));
        return *this;
    }

    // The objectNames of the windows opened so far, in order.
    const QStringList& opened() const { return m_opened; }
    int stepsLeft() const { return static_cast<int>(m_steps.size()); }

private:
    TModalForm::Hook m_previous;
    TModalForm::Hook m_previousObserver;
    QList<Step> m_steps;
    QStringList m_opened;
};

// Helpers for steps: find a control of a window by its object name, type into it, click it.
template <class T> T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) {
        qFatal("no control %s in %s", name, qPrintable(window.objectName()));
    }
    return control;
}
void Type(QWidget& window, const char* edit, const QString& text);
void Click(QWidget& window, const char* button);
void PressEnter(QWidget& window, const char* edit);
