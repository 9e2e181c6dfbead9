#pragma once

#include "TFrm_Base.h"

#include <QStringList>

class DataGrid;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class Tdmm;

// "员工提成汇总": the commission of every staff member over a range of its own, one row per
// staff member (the lines that name nobody make one row), with export and print.
class TfrmTchangSum : public TFrm_Base {
    Q_OBJECT

public:
    explicit TfrmTchangSum(Tdmm& dmm, QWidget* parent = nullptr);

    // The range of the last reload, "yyyy-MM-dd HH:mm:ss" each: what the totals cover, whatever
    // the pickers show now.
    QString StartText;
    QString EndText;

    // The printout's title lines: the table's name and the range of the last reload.
    QStringList PrintTitleLines() const;

    QDateEdit* dtpSt1 = nullptr; // start date
    QTimeEdit* dtpSt2 = nullptr; // start time
    QDateEdit* dtpEd1 = nullptr; // end date
    QTimeEdit* dtpEd2 = nullptr; // end time
    DataGrid* DBGridEh1 = nullptr;
    QPushButton* btnQuery = nullptr;  // 确定
    QPushButton* btnPrint = nullptr;  // 打印
    QPushButton* btnExport = nullptr; // 导出
    QPushButton* btnExit = nullptr;   // 退出

    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();
    void btnExitClick();

protected:
    void FormShow() override;

private:
    // Forms the range from the pickers and reopens the totals over it.
    void reload();

    Tdmm& m_dmm;
};
