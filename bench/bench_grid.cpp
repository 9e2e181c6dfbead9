// The grid's data paths at 100,000 rows: reading a query, the title sort, the footer sums and
// the spreadsheet export. Run by hand (build with -DPARVANE_BUILD_BENCH=ON):
//   bench_grid [rows] [repetitions]
// Prints the median of each measurement in milliseconds.
#include "GridModel.h"
#include "XlsExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// prepare runs before the timer starts in every repetition, so resetting state costs nothing in
// the figures. The result is the median in milliseconds.
double measure(int repetitions, const std::function<void()>& prepare,
               const std::function<void()>& work) {
    QList<double> times;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        times.append(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int repetitions = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    QTextStream out(stdout);

    QTemporaryDir dir;
    {
        // The scope ends the first handle. The connection stays registered and is fetched again by
        // name below.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        if (!db.open()) {
            out << "cannot open the bench database\n";
            return 1;
        }
    }
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"));
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE records (n integer, CardNo varchar(20), Pname varchar(50), "
                          "Rvalue numeric(18,2), Rdate timestamp, Remark varchar(100))"));
    const QStringList surnames = {"张", "李", "王", "赵", "陈", "刘", "杨", "黄", "周", "吴"};
    const QStringList given = {"伟", "芳", "娜", "敏", "静", "强", "磊", "洋", "艳", "勇", "军"};
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO records VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        q.bindValue(0, i);
        // Multiplying by 7919 scatters six-digit card numbers so they are not inserted in sorted
        // order. For example, i = 1 gives 107919.
        q.bindValue(1, QString::number(100000 + (i * 7919) % 900000));
        // Names combine a surname and two given characters, repeating every 1,210 rows. For
        // example, i = 123 gives surnames[3], given[1] and given[1].
        q.bindValue(2, surnames[i % 10] + given[(i / 10) % 11] + given[(i / 110) % 11]);
        // Every 17th amount is NULL, which exercises NULL handling in sorting and sums. For
        // example, i = 1 gives "31.01".
        q.bindValue(3, i % 17 == 0 ? QVariant()
                                   : QVariant(QStringLiteral("%1.%2")
                                                  .arg((i * 31) % 5000)
                                                  .arg(i % 100, 2, 10, QLatin1Char('0'))));
        // Month, day, hour and minute cycle independently. For example, i = 13 gives "2024-02-14
        // 13:13:00".
        q.bindValue(4, QStringLiteral("2024-%1-%2 %3:%4:00")
                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                           .arg(i % 24, 2, 10, QLatin1Char('0'))
                           .arg(i % 60, 2, 10, QLatin1Char('0')));
        q.bindValue(5, i % 3 ? QStringLiteral("消费") : QStringLiteral("充值"));
        q.exec();
    }
    db.commit();

    GridModel model;
    // Rvalue carries the sum footer and n the count footer. CardNo shows the footer label.
    model.setColumns({GridColumn("CardNo", "卡号").sortable().footerText("合计"),
                      GridColumn("Pname", "姓名").sortable(),
                      GridColumn("Rvalue", "金额").format("0.00").sortable().sum(),
                      GridColumn("Rdate", "日期").sortable(), GridColumn("Remark", "备注"),
                      GridColumn("n", "序号").count()});
    auto nothing = [] {};
    auto load = [&] {
        QSqlQuery s(db);
        s.setForwardOnly(true);
        s.exec(QStringLiteral("SELECT * FROM records"));
        model.load(s);
    };

    out << "rows: " << rows << ", repetitions: " << repetitions << " (median ms)\n";
    out << "load (fetch every row)    " << measure(repetitions, nothing, load) << "\n";
    out << "sort amounts (numbers)    "
        << measure(repetitions, nothing, [&] { model.sort(2, Qt::AscendingOrder); }) << "\n";
    out << "sort names (pinyin)       "
        << measure(repetitions, nothing, [&] { model.sort(1, Qt::AscendingOrder); }) << "\n";
    out << "sort dates                "
        << measure(repetitions, nothing, [&] { model.sort(3, Qt::DescendingOrder); }) << "\n";
    out << "sort card numbers (text)  "
        << measure(repetitions, nothing, [&] { model.sort(0, Qt::AscendingOrder); }) << "\n";
    const int n = model.fieldIndex(u"n");
    out << "footer sums               "
        << measure(
               repetitions, [&] { model.table()->setValue(0, n, 0); }, // forgets the sums
               [&] { model.footerText(2); })
        << "  (sum " << model.footerText(2) << ")\n";
    int sequence = 0;
    out << "export .xls               "
        << measure(repetitions, nothing,
                   [&] {
                       // The counter gives each export its own file. The reported size is from
                       // x0.xls, the first export.
                       WriteXlsFile(dir.filePath(QStringLiteral("x%1.xls").arg(sequence++)),
                                    *model.sheet());
                   })
        << "  (" << QFileInfo(dir.filePath(QStringLiteral("x0.xls"))).size() / 1024 << " KiB)\n";
    return 0;
}
