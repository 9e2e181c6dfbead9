#pragma once

#include "ModalForm.h"

class DataGrid;
class QPushButton;
class Tdmm;

// The gift history: one row per gift line, oldest first, for one card or for every card.
class TfrmZengsongLishi : public TModalForm {
    Q_OBJECT

public:
    TfrmZengsongLishi(Tdmm& dmm, const QString& cardNo, QWidget* parent = nullptr);

    DataGrid* DBGridEh1 = nullptr;
    QPushButton* Button2 = nullptr; // 全部会员
    QPushButton* Button1 = nullptr; // 退出

    void Button2Click();

    // The card whose gifts show: "-1" for every card.
    static QString EveryCard() { return QStringLiteral("-1"); }

private:
    void Show(const QString& cardNo);

    Tdmm& m_dmm;
};
