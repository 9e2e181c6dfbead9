#pragma once

#include "ModalForm.h"

// An empty window that others derive from: caption "Frm_Base", centred over its owner when
// shown (over the screen when it has none). It has no controls and no handlers of its own.
class TFrm_Base : public TModalForm {
    Q_OBJECT

public:
    explicit TFrm_Base(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

    // Moves the window so that its centre is the owner's centre.
    void CentreOnOwner();
};
