/*
 * Builds receipt print jobs. ReceiptSettingsOf copies the printer, copies, remarks, shop name and
 * program folder from the main window at each call. PrintMainReceipt pairs those settings with a
 * job and hands both to PrintReceipt. Three builders turn a recharge, sale or cancellation struct
 * into a ReceiptJob. The job holds a template file, name-to-text pairs and, for sales, bands and
 * item lines. TopUpReceipt fills a RechargeReceipt from a confirmed top-up so that page and dialog
 * print alike.
 */
#include "Receipts.h"

#include "TfrmMain.h"

ReceiptSettings ReceiptSettingsOf(const TfrmMain& main) {
    ReceiptSettings s;
    s.programFolder = main.ProgramFolder();
    s.printer = main.ReceiptPrinter;
    s.copies = main.ReceiptCopies;
    s.remark1 = main.ReceiptRemark1;
    s.remark2 = main.ReceiptRemark2;
    s.shopName = main.CurShopName;
    return s;
}

bool PrintMainReceipt(const TfrmMain& main, const ReceiptJob& job) {
    // The settings are read again on every print, so a changed printer or remark takes effect on
    // the next receipt.
    return PrintReceipt(ReceiptSettingsOf(main), job);
}

ReceiptJob RechargeReceiptJob(const RechargeReceipt& r) {
    ReceiptJob job;
    job.templateFile = QStringLiteral("RechargePager.rmf");
    job.texts = {
        {QStringLiteral("meoTitle"), r.title},
        {QStringLiteral("meoSn"), r.bill},
        {QStringLiteral("meoDate"), r.date},
        {QStringLiteral("meoCardNo"), r.cardNo + QLatin1Char('(') + r.name + QLatin1Char(')')},
        {QStringLiteral("meoJinE"), r.amountLine}};
    // Without a last balance the meoLastYuE pair is left out of the texts altogether.
    if (r.lastBalance) {
        job.texts.append({QStringLiteral("meoLastYuE"), *r.lastBalance});
    }
    job.texts.append({QStringLiteral("meoYuE"), r.balance});
    return job;
}

RechargeReceipt TopUpReceipt(const TopUp::Outcome& out, const QString& cardNo, const QString& name,
                             const TopUp::Amount& amount, const QString& lastBalance) {
    RechargeReceipt receipt;
    receipt.title = QStringLiteral("充值小票");
    receipt.bill = out.row.Rsn;
    receipt.date = out.row.Rdate;
    receipt.cardNo = cardNo;
    receipt.name = name;
    receipt.amountLine = QStringLiteral("充值金额：") + amount.value.toString();
    // Always set here, so a top-up receipt always carries meoLastYuE.
    receipt.lastBalance = lastBalance;
    // The new balance text comes from the stored row's Remark field.
    receipt.balance = out.row.Remark;
    return receipt;
}

ReceiptJob SaleReceiptJob(const SaleReceipt& r) {
    ReceiptJob job;
    job.templateFile = QStringLiteral("SalePager.rmf");
    job.texts = {
        {QStringLiteral("meoSn"), r.bill},
        {QStringLiteral("meoDate"), r.date},
        {QStringLiteral("meoCardNo"), r.cardNo + QLatin1Char('(') + r.name + QLatin1Char(')')},
        {QStringLiteral("meoJinE"), r.amount},
        {QStringLiteral("meoLastYuE"), r.lastBalance},
        {QStringLiteral("meoYuE"), r.balance}};
    // The three point texts are added only when the sale has points, that is, for members.
    if (r.points) {
        job.texts.append({QStringLiteral("meoOldJifen"), r.points->before});
        job.texts.append({QStringLiteral("meoBenci"), r.points->earned});
        job.texts.append({QStringLiteral("meoJifen"), r.points->after});
    }
    // phMember prints only when points exist and printPoints is set; mht and mdd both follow
    // printItems.
    job.bands = {{QStringLiteral("phMember"), r.points && r.printPoints},
                 {QStringLiteral("mht"), r.printItems},
                 {QStringLiteral("mdd"), r.printItems}};
    job.lines = r.lines;
    return job;
}

ReceiptJob CancellationReceiptJob(const CancellationReceipt& r) {
    ReceiptJob job;
    // Template and title both follow the kind; unlike a recharge, no meoLastYuE is set.
    job.templateFile = Cancellation::ReceiptTemplate(r.kind);
    job.texts = {
        {QStringLiteral("meoTitle"), Cancellation::ReceiptTitle(r.kind)},
        {QStringLiteral("meoSn"), r.bill},
        {QStringLiteral("meoDate"), r.date},
        {QStringLiteral("meoCardNo"), r.cardNo + QLatin1Char('(') + r.name + QLatin1Char(')')},
        {QStringLiteral("meoJinE"), r.amount},
        {QStringLiteral("meoYuE"), r.balance}};
    return job;
}
