#pragma once

#include "ModalForm.h"

class DataGrid;
class QPushButton;
class Tdmm;

// The lines of a paid ticket, read-only: the opener gives the deduction's GUID.
class TfrmShowSaleDetail : public TModalForm {
    Q_OBJECT

public:
    TfrmShowSaleDetail(Tdmm& dmm, const QString& guid, QWidget* parent = nullptr);

    DataGrid* DBGridEh1 = nullptr;
    QPushButton* btnExit = nullptr; // 退出
};
