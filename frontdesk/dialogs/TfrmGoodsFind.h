#pragma once

#include "ModalForm.h"

class DataGrid;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class Tdmm;

// The goods picker: a category tree, the goods of the shared goods query, and two search boxes
// (name, initials). The opener runs it and reads BarcodeText (empty when nothing was picked).
class TfrmGoodsFind : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmGoodsFind(Tdmm& dmm, QWidget* parent = nullptr);

    QString BarcodeText;

    QTreeView* ClientList = nullptr;
    DataGrid* dgGoods = nullptr;
    QLineEdit* edtName = nullptr;   // 名称
    QLineEdit* edtSzm = nullptr;    // 首字母
    QPushButton* btnPick = nullptr; // 确定选择
    QPushButton* btnExit = nullptr; // 退出

    void ClientListClick(const QModelIndex& index);
    void edtNameChange();
    void edtSzmChange();
    void btnPickClick();
    void btnExitClick();

protected:
    void FormShow() override;

private:
    Tdmm& m_dmm;
    QStandardItemModel* m_tree = nullptr;
};
