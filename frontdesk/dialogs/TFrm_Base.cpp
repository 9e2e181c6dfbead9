/*
 * Each time the window is shown, it is centred over its owner's top-level window, or over the
 * screen's available area when it has no parent, before the base class handles the show.
 */
#include "TFrm_Base.h"

#include <QScreen>

TFrm_Base::TFrm_Base(QWidget* parent) : TModalForm(parent) {
    setWindowTitle(QStringLiteral("Frm_Base"));
}

void TFrm_Base::showEvent(QShowEvent* event) {
    CentreOnOwner();
    TModalForm::showEvent(event);
}

void TFrm_Base::CentreOnOwner() {
    QRect area;
    if (QWidget* owner = parentWidget()) {
        QWidget* top = owner->window();
        area = top->frameGeometry();
    } else if (QScreen* s = screen()) {
        area = s->availableGeometry();
    }
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}
