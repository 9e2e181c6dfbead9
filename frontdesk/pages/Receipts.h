#pragma once

#include "Cancellation.h"
#include "ReceiptPrint.h"
#include "TopUp.h"

#include <QString>
#include <optional>

class TfrmMain;

// The receipt settings that the signed-in main window holds.
ReceiptSettings ReceiptSettingsOf(const TfrmMain& main);

// Prints a receipt on the main window's receipt printer (see PrintReceipt): false when printing
// is off. Throws AppError when the receipt cannot be printed.
bool PrintMainReceipt(const TfrmMain& main, const ReceiptJob& job);

// The texts of "RechargePager.rmf": the top-up receipt and the reprints of top-ups and
// deductions.
struct RechargeReceipt {
    QString title;  // meoTitle
    QString bill;   // meoSn
    QString date;   // meoDate
    QString cardNo; // meoCardNo is cardNo + "(" + name + ")"
    QString name;
    QString amountLine;                 // meoJinE: "充值金额：12.30"
    std::optional<QString> lastBalance; // meoLastYuE, when the receipt sets it
    QString balance;                    // meoYuE
};

ReceiptJob RechargeReceiptJob(const RechargeReceipt& receipt);

// The receipt of a confirmed top-up, as the top-up page and the top-up dialog print it.
RechargeReceipt TopUpReceipt(const TopUp::Outcome& out, const QString& cardNo, const QString& name,
                             const TopUp::Amount& amount, const QString& lastBalance);

// The texts, bands and lines of "SalePager.rmf", the receipt of a paid ticket.
struct SaleReceipt {
    QString bill;   // meoSn
    QString date;   // meoDate
    QString cardNo; // meoCardNo is cardNo + "(" + name + ")"
    QString name;
    QString amount;      // meoJinE
    QString lastBalance; // meoLastYuE
    QString balance;     // meoYuE
    struct Points {
        QString before; // meoOldJifen
        QString earned; // meoBenci
        QString after;  // meoJifen
    };
    std::optional<Points> points; // members only
    bool printPoints = false;     // band phMember
    bool printItems = false;      // bands mht and mdd
    ReceiptLines lines;
};

ReceiptJob SaleReceiptJob(const SaleReceipt& receipt);

// The texts of "UnRecharge_z_Pager.rmf" and "UnRecharge_k_Pager.rmf", the receipts of a cancelled
// top-up and a cancelled deduction.
struct CancellationReceipt {
    Cancellation::Kind kind = Cancellation::Kind::TopUp;
    QString bill;   // meoSn: the new "ZC"/"ZK" number
    QString date;   // meoDate
    QString cardNo; // meoCardNo is cardNo + "(" + name + ")"
    QString name;
    QString amount;  // meoJinE
    QString balance; // meoYuE: after the cancellation
};

ReceiptJob CancellationReceiptJob(const CancellationReceipt& receipt);
