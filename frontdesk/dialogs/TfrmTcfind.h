#pragma once

#include "ModalForm.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class Tdmm;

// "查询" of the commission page: a range of dates and times and, when one is chosen, a staff
// member whose lines alone are listed.
class TfrmTcfind : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmTcfind(Tdmm& dmm, QWidget* parent = nullptr);

    // Set by "确定(&O)" ("OK" in ResultText): "yyyy-MM-dd HH:mm:ss" each, and the name of the
    // staff member chosen (empty when none was).
    QString StartText;
    QString EndText;
    QString EmployeeText;
    // Whether a staff member was chosen: one without a name narrows to the lines that name
    // nobody, while no choice at all lists everybody.
    bool EmployeeChosen = false;
    // The staff name to narrow to; nullopt for everybody.
    std::optional<QString> Employee() const;

    QDateEdit* dtpSt1 = nullptr;         // start date
    QTimeEdit* dtpSt2 = nullptr;         // start time
    QDateEdit* dtpEd1 = nullptr;         // end date
    QTimeEdit* dtpEd2 = nullptr;         // end time
    QComboBox* cboEmployee = nullptr;    // 姓    名: the staff by mpNo, showing mpName
    QPushButton* SpeedButton1 = nullptr; // 确定(&O)
    QPushButton* SpeedButton2 = nullptr; // 取消(&C)

    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void FormShow() override;

private:
    Tdmm& m_dmm;
};
