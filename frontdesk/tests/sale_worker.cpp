// A second workstation for the checkout tests: a process of its own that pays from one card on
// the store named by the Option.ini of a program folder.
//
//   sale_worker <folder> pay <cardNo> <amount> <count>
//       pays <count> times, one line per attempt: "OK <guid> <bill>", "REFUSED <result>" or
//       "FAILED <reason>".
//   sale_worker <folder> hold-written <cardNo> <amount>
//   sale_worker <folder> hold-committed <cardNo> <amount>
//       pays once and stops inside the transaction with every row written ("INSIDE"), or just
//       after the commit ("COMMITTED"), until its standard input ends.
#include "DatabaseSettings.h"
#include "OptionIni.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "Tdmm.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

SaleCheckout::Payment PaymentOf(Tdmm& dmm, const QString& cardNo, const QString& amount) {
    SaleCheckout::Payment p;
    p.cardNo = cardNo;
    p.amount = *Sale::ParseAmount(amount);
    p.amountText = amount;
    p.memo = QStringLiteral("worker");
    p.bill = Sale::DrawBill(dmm, 1001);
    p.shopNo = 1001;
    p.userNo = 1001;
    p.cipherKey = QStringLiteral("kelmira");
    // Two lines that together make the amount.
    SaleCheckout::Line a;
    a.Barcode = QStringLiteral("W1");
    a.Goodsname = QStringLiteral("洗发");
    a.Qty = Money::fromCents(100);
    a.Price = p.amount;
    a.OldPrice = p.amount;
    a.Ticheng = Money();
    SaleCheckout::Line b = a;
    b.Barcode = QStringLiteral("W2");
    b.Goodsname = QStringLiteral("赠品");
    b.Price = Money();
    p.lines = {a, b};
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        Say(QStringLiteral("usage: sale_worker <folder> <mode> <cardNo> <amount> [count]"));
        return 2;
    }
    const QString folder = args.at(1);
    const QString mode = args.at(2);
    const QString cardNo = args.at(3);
    const QString amount = args.at(4);
    Tdmm dmm(QStringLiteral("worker"));
    QString error;
    if (!dmm.OpenConnection(DatabaseSettings::read(OptionIni(folder)), folder,
                            QStringLiteral("kelmira"), &error)) {
        Say(QStringLiteral("NOCONNECTION ") + error);
        return 3;
    }
    if (mode == QLatin1String("pay")) {
        const int count = args.value(5).toInt();
        for (int i = 0; i < count; ++i) {
            const SaleCheckout::Payment p = PaymentOf(dmm, cardNo, amount);
            const SaleCheckout::Outcome out = SaleCheckout::Record(dmm, p);
            if (out.result == SaleCheckout::Result::Recorded) {
                Say(QStringLiteral("OK ") + out.guid + QLatin1Char(' ') + p.bill);
            } else if (out.result == SaleCheckout::Result::Failed) {
                Say(QStringLiteral("FAILED ") + out.reason.simplified());
            } else {
                Say(QStringLiteral("REFUSED %1").arg(int(out.result)));
            }
        }
        return 0;
    }
    const SaleCheckout::Stage stop = mode == QLatin1String("hold-written")
                                         ? SaleCheckout::Stage::Written
                                         : SaleCheckout::Stage::Committed;
    const SaleCheckout::Outcome out =
        SaleCheckout::Record(dmm, PaymentOf(dmm, cardNo, amount), [&](SaleCheckout::Stage s) {
            if (s != stop) {
                return;
            }
            Say(s == SaleCheckout::Stage::Written ? QStringLiteral("INSIDE")
                                                  : QStringLiteral("COMMITTED"));
            std::string line;
            std::getline(std::cin, line); // held here until the test kills this process
        });
    Say(QStringLiteral("DONE %1").arg(int(out.result)));
    return 0;
}
