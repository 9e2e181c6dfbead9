// Times the commission, member-sales and member-points reports on a large store, on SQLite and on
// PostgreSQL, each for one month: the commission lines (everybody, one staff member), the
// commission summary, the member sales (everybody, one member), the member points (everybody, one
// member), and the opening of the member list. Each is timed on the page's path (the data-module
// query opened with the page's values, a grid model over it with the page's columns, and its
// footer sums) and, in the same run on the same warm connection, as the same statement read raw
// (forward-only QSqlQuery, every column of every row); the ratio of the medians is printed, and
// the page's path is meant to stay within 1.5 times the raw statement. Not a test: run it by hand.
//
//   bench_reports [--backend sqlite|postgresql|both] [--cards N] [--rows N] [--repeat N]
//                 [--pg "host=... port=... user=... password=..."] [--keep]
//
// Defaults: 100,000 cards and 2,000,000 journal rows over two years, 11 runs each; the full store
// of the money records is --rows 10000000.

#include "BenchStore.h"
#include "DateRange.h"
#include "GridModel.h"
#include "MemberReports.h"
#include "StoreSql.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <cstdio>

namespace {

struct Options {
    QStringList backends;
    BenchStore::Options store;
    int repeat = 11;
};

struct Result {
    QString backend;
    QString operation;
    int rows = 0;
    double pageMs = 0;
    double rawMs = 0;
};

// Reads every column of every row of the statement, as the baseline.
int readRaw(const QSqlDatabase& db, const QString& sql, const StoreParams& params) {
    QSqlQuery q = ExecStatement(db, sql, params);
    const int columns = q.record().count();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i) {
            volatile bool null = q.value(i).isNull();
            (void)null;
        }
        ++rows;
    }
    q.finish();
    return rows;
}

GridColumn money(const char* field, const char* title) {
    return GridColumn(QString::fromUtf8(field), QString::fromUtf8(title))
        .format(QStringLiteral("0.00"));
}

GridColumn plain(const char* field, const char* title) {
    return GridColumn(QString::fromUtf8(field), QString::fromUtf8(title));
}

// The grids of the three pages and of the summary window, as they declare them.
QList<GridColumn> commissionColumns() {
    return {plain("Rdate", "日期"),         plain("Employee", "姓名"),
            money("Ticheng", "提成").sum(), plain("Goodsname", "物品名称"),
            plain("Qty", "数量"),           plain("Danwei", "单位"),
            money("Price", "单价"),         money("Amt", "金额").sum()};
}

QList<GridColumn> summaryColumns() {
    return {plain("Employee", "姓名"), plain("tc", "提成金额").sum()};
}

QList<GridColumn> memberSaleColumns() {
    return {plain("Rdate", "日期"),    plain("Pname", "会员姓名"), plain("Goodsname", "消费物品"),
            plain("Qty", "数量"),      plain("Danwei", "单位"),    money("Price", "单价"),
            money("Amt", "金额").sum()};
}

QList<GridColumn> memberPointsColumns() {
    return {plain("jfDate", "日期"), plain("Pname", "会员姓名"), plain("jiFenShu", "积分").sum(),
            plain("Beizhu", "备注")};
}

class ReportsBench {
public:
    ReportsBench(const QString& backend, const Options& options)
        : m_options(options), m_store(backend, options.store) {}

    QList<Result> run() {
        const qint64 probes = std::clamp<qint64>(m_options.store.cards / 10, 1, 200);
        m_store.build(probes);
        Tdmm& dmm = m_store.dmm();
        const DateRange month =
            DateRange::Between(QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                               QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59)));
        const QString staff = QStringLiteral("员工3");
        // A member with sales in the month, and one with points (every member's name is his
        // own in this store).
        const StoreParams range = month.params();
        const QString buyer =
            ExecScalar(dmm.cnn,
                       QStringLiteral("SELECT MIN(c.Pname) FROM RechargeRecords r "
                                      "JOIN CardInfo c ON c.CardNo = r.CardNo WHERE r.RType = 2 "
                                      "AND r.Rdate >= :st AND r.Rdate <= :et"),
                       range)
                .toString();
        const QString earner =
            ExecScalar(dmm.cnn,
                       QStringLiteral("SELECT MIN(c.Pname) FROM Jifentable j "
                                      "JOIN CardInfo c ON c.CardNo = j.CardNo "
                                      "WHERE j.jfDate >= :st AND j.jfDate <= :et"),
                       range)
                .toString();

        QList<Result> results;
        // A report as its page shows it: the query opened with the page's values (range and
        // name), under the page's grid, with the footer's sums.
        auto report = [&](const QString& operation, StoreQuery* query, QList<GridColumn> columns,
                          const std::function<void()>& open) {
            GridModel grid;
            grid.setColumns(std::move(columns));
            grid.setSourceModel(query);
            QList<int> sums;
            for (int c = 0; c < grid.columns().size(); ++c) {
                if (grid.columns().at(c).footerKind() == FooterKind::Sum) {
                    sums << c;
                }
            }
            open();
            results << time(operation, query->sql(), query->parameters(), [&] {
                open();
                for (int c : sums) {
                    grid.footerText(c);
                }
                return grid.rowCount();
            });
        };
        auto commission = [&](const std::optional<QString>& name) {
            StoreQuery& q = *dmm.aqyTiChangDetail;
            q.close();
            q.setParameter(QStringLiteral("st"), month.start);
            q.setParameter(QStringLiteral("et"), month.end);
            Tdmm::BindReportName(q, QStringLiteral("empy"), name);
            q.open();
        };
        report(QStringLiteral("commission lines, everybody"), dmm.aqyTiChangDetail,
               commissionColumns(), [&] { commission(std::nullopt); });
        report(QStringLiteral("commission lines, one staff"), dmm.aqyTiChangDetail,
               commissionColumns(), [&] { commission(staff); });
        report(QStringLiteral("commission summary"), dmm.aqyTcSum, summaryColumns(),
               [&] { dmm.aqyTcSum->open(dmm.aqyTcSum->sql(), month.params()); });
        report(QStringLiteral("member sales, everybody"), dmm.aqyMemberSale, memberSaleColumns(),
               [&] { MemberReports::OpenSales(dmm, month, std::nullopt); });
        report(QStringLiteral("member sales, one member"), dmm.aqyMemberSale, memberSaleColumns(),
               [&] { MemberReports::OpenSales(dmm, month, buyer); });
        report(QStringLiteral("member points, everybody"), dmm.aqyMemberJifen,
               memberPointsColumns(), [&] { MemberReports::OpenPoints(dmm, month, std::nullopt); });
        report(QStringLiteral("member points, one member"), dmm.aqyMemberJifen,
               memberPointsColumns(), [&] { MemberReports::OpenPoints(dmm, month, earner); });
        // The member list of the sale and points query dialog: the query itself is the model.
        StoreQuery* cards = dmm.aqyCardList;
        results << time(QStringLiteral("member list"), cards->sql(), {}, [&] {
            cards->open();
            return cards->rowCount();
        });
        return results;
    }

private:
    Result time(const QString& name, const QString& sql, const StoreParams& params,
                const std::function<int()>& page) {
        BenchStore::say(QStringLiteral("[%1] %2").arg(m_store.backend(), name));
        QSqlDatabase db = m_store.db();
        Result r{m_store.backend(), name, 0, 0, 0};
        // Warm both paths first.
        readRaw(db, sql, params);
        r.rows = page();
        QList<double> pageMs;
        QList<double> rawMs;
        for (int k = 0; k < m_options.repeat; ++k) {
            // Alternated, so that both see the same state of the machine.
            rawMs << TimeMs([&] { readRaw(db, sql, params); });
            pageMs << TimeMs([&] { page(); });
        }
        r.pageMs = Median(pageMs);
        r.rawMs = Median(rawMs);

        return r;
    }

    Options m_options;
    BenchStore m_store;
};

bool parse(const QStringList& args, Options* o) {
    o->store.pg = qEnvironmentVariable("PARVANE_TEST_PG");
    o->store.rows = 2000000;
    QString backend = QStringLiteral("both");
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        bool ok = true;
        if (a == QLatin1String("--backend")) {
            backend = next();
        } else if (a == QLatin1String("--cards")) {
            o->store.cards = next().toLongLong(&ok);
        } else if (a == QLatin1String("--rows")) {
            o->store.rows = next().toLongLong(&ok);
        } else if (a == QLatin1String("--repeat")) {
            o->repeat = next().toInt(&ok);
        } else if (a == QLatin1String("--pg")) {
            o->store.pg = next();
        } else if (a == QLatin1String("--keep")) {
            o->store.keep = true;
        } else {
            return false;
        }
        if (!ok) {
            return false;
        }
    }
    if (o->store.cards < 20000 || o->store.rows < 1 || o->repeat < 1) {
        return false;
    }
    if (backend == QLatin1String("both")) {
        o->backends << QStringLiteral("sqlite");
        if (!o->store.pg.isEmpty()) {
            o->backends << QStringLiteral("postgresql");
        } else {
            BenchStore::say(QStringLiteral("PostgreSQL left out: give --pg or PARVANE_TEST_PG"));
        }
    } else if (backend == QLatin1String("sqlite") || backend == QLatin1String("postgresql")) {
        o->backends << backend;
    } else {
        return false;
    }
    return !(o->backends.contains(QStringLiteral("postgresql")) && o->store.pg.isEmpty());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        BenchStore::say(QStringLiteral(
            "usage: bench_reports [--backend sqlite|postgresql|both] [--cards N (>= 20000)] "
            "[--rows N] [--repeat N] [--pg \"host=... port=... user=... password=...\"] [--keep]"));
        return 2;
    }
    QList<Result> results;
    try {
        for (const QString& backend : options.backends) {
            ReportsBench bench(backend, options);
            results << bench.run();
        }
    } catch (const AppError& e) {
        BenchStore::say(QStringLiteral("failed: ") + e.message());
        return 1;
    }
    QTextStream out(stdout);
    out << QStringLiteral("reports benchmark: %1 cards, %2 journal rows, one month, %3 runs, "
                          "medians\n")
               .arg(options.store.cards)
               .arg(options.store.rows)
               .arg(options.repeat);
    out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
               .arg(QStringLiteral("backend"), -10)
               .arg(QStringLiteral("operation"), -28)
               .arg(QStringLiteral("rows"), 7)
               .arg(QStringLiteral("page ms"), 10)
               .arg(QStringLiteral("raw SQL ms"), 10)
               .arg(QStringLiteral("page/raw"), 8);
    for (const Result& r : results) {
        out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                   .arg(r.backend, -10)
                   .arg(r.operation, -28)
                   .arg(r.rows, 7)
                   .arg(r.pageMs, 10, 'f', 3)
                   .arg(r.rawMs, 10, 'f', 3)
                   .arg(r.rawMs > 0 ? r.pageMs / r.rawMs : 0, 8, 'f', 2);
    }
    return 0;
}
