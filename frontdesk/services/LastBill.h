#pragma once

#include <QString>
#include <optional>

class Tdmm;

// The last bill of a kind in the money journal, over all shops and workstations: what the
// reprint page offers to print again.
struct LastBill {
    QString Rsn;
    QString Rdate; // "yyyy-MM-dd HH:mm:ss"
    QString CardNo;
    QString name;   // the member's name, or "无"
    QString Rvalue; // as stored, "0.00"
    QString Remark; // the balance after the bill, as stored

    // RType 1 top-ups, 2 deductions; a cancelled top-up is still the last top-up. Nothing when
    // there is no such row. Throws StoreError.
    static std::optional<LastBill> Of(Tdmm& dmm, int rType);
};
