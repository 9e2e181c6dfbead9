#pragma once

#include "ModalForm.h"

#include <QVariant>
#include <functional>

class DateBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class StoreQuery;

// "查看": one member's details, read-only, from a row of the data set that the opener hands it
// (the birthday window's selected member).
class TFrmMemberInfoLook : public TModalForm {
    Q_OBJECT

public:
    explicit TFrmMemberInfoLook(QWidget* parent = nullptr);

    // The data set and row shown (DataSource1); fields CardNO, Pname, Psex, Paddr, tel and
    // Birthday, found without regard to case. Missing fields show empty.
    void SetDataSet(const StoreQuery* dataSet, int row);
    // The same fields from any row the opener holds (a grid's row): the value of a field by
    // name, null when the row has no such field.
    using Fields = std::function<QVariant(const QString& field)>;
    void SetFields(const Fields& field);

    QTabWidget* PageControl1 = nullptr;
    QLineEdit* edtCardNO = nullptr;      // 会员号
    QLineEdit* edtPname = nullptr;       // 会员名称
    QLineEdit* edtPsex = nullptr;        // 姓别
    QLineEdit* edtPaddr = nullptr;       // 住址
    QLineEdit* edttel = nullptr;         // 联系电话
    DateBox* dtpBirthday = nullptr;      // 出生年月
    QPushButton* SpeedButton2 = nullptr; // 退出

    void SpeedButton2Click();
};
