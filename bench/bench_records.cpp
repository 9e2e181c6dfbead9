// Times the money records on a large store, on SQLite and on PostgreSQL: the records page's
// listing of each mode for one day, the listing narrowed by "卡号 = a card", one card's journal and
// the four totals of one day. Each is timed on the page's path (the data-module query opened with
// the page's statement and values, a grid model over it and its footer sums) and, in the same
// run on the same warm connection, as the same statement read raw (forward-only QSqlQuery, every
// column of every row); the ratio of the medians is printed. Not a test: run it by hand.
//
//   bench_records [--backend sqlite|postgresql|both] [--cards N] [--rows N] [--repeat N]
//                 [--pg "host=... port=... user=... password=..."] [--keep]
//
// Defaults: 100,000 cards, 10,000,000 journal rows over two years (BenchStore), 21 runs each.

#include "BenchStore.h"
#include "DateRange.h"
#include "GridModel.h"
#include "MoneyRecords.h"
#include "StoreSql.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <cstdio>

namespace {

// Times the records page's listings, one card's journal and one day's four totals, each on the
// page's data path and as the same statement read raw, on one or both backends, and prints a table
// of medians. parse fills these options from the command line, with the PostgreSQL login from the
// environment as the default. main then runs one RecordsBench per chosen backend. run builds that
// backend's store once, then passes each operation to time, which pairs the page path with readRaw
// on the same connection. The page's result must be looked at in the same way on every run: a
// footer sum and a row count.
struct Options {
    QStringList backends;
    BenchStore::Options store;
    int repeat = 21;
};

// One printed line; rows comes from the page path's warm-up call, and the two times are medians
// over the repeated runs.
struct Result {
    QString backend;
    QString operation;
    int rows = 0;
    double pageMs = 0;
    double rawMs = 0;
};

// Reads every column of every row of the statement, as the baseline.
int readRaw(const QSqlDatabase& db, const QString& sql, const StoreParams& params) {
    // The baseline touches each value only through isNull, so it pays for fetching every column
    // but not for any formatting.
    QSqlQuery q = ExecStatement(db, sql, params);
    const int columns = q.record().count();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i) {
            // The volatile store keeps each value fetch from being dropped as unused.
            volatile bool null = q.value(i).isNull();
            (void)null;
        }
        ++rows;
    }
    q.finish();
    return rows;
}

// Each instance owns the store of one backend, so a second backend gets a store built from
// scratch.
class RecordsBench {
public:
    RecordsBench(const QString& backend, const Options& options)
        : m_options(options), m_store(backend, options.store) {}

    QList<Result> run() {
        // One tenth of the cards, held between 1 and 200; since parse demands at least 20,000
        // cards, this is always 200 here (20,000 / 10 = 2,000, cut to 200).
        const qint64 probes = std::clamp<qint64>(m_options.store.cards / 10, 1, 200);
        m_store.build(probes);
        Tdmm& dmm = m_store.dmm();
        const StoreBackend backend = BackendOf(dmm.cnn);
        const DateRange day = DateRange::Day(QDate(2025, 1, 15));
        // The probed card is cardBase + probes + 12346, which with 200 probes is cardBase + 12546.
        const QString card = QString::number(BenchStore::cardBase + probes + 12346);

        // The records grid as the page declares it, and the card journal's.
        GridModel records;
        records.setColumns({GridColumn(QStringLiteral("CardNo"), QStringLiteral("卡号"))
                                .footerText(QStringLiteral("合计")),
                            GridColumn(QStringLiteral("Rvalue"), QStringLiteral("充值金额"))
                                .format(QStringLiteral("0.00"))
                                .sum(),
                            GridColumn(QStringLiteral("Rdate"), QStringLiteral("充值日期")),
                            GridColumn(QStringLiteral("Rsn"), QStringLiteral("单号")),
                            GridColumn(QStringLiteral("UserName"), QStringLiteral("操作员")),
                            GridColumn(QStringLiteral("ShopName"), QStringLiteral("店名")),
                            GridColumn(QStringLiteral("Rtype"), QStringLiteral("类型")),
                            GridColumn(QStringLiteral("Remark"), QStringLiteral("备注"))});
        // The grid reads straight from the data-module query, so each reopen of aqyRecharge is
        // what the footer sum then runs over.
        records.setSourceModel(dmm.aqyRecharge);
        GridModel journal;
        journal.setColumns(
            {GridColumn(QStringLiteral("Rdate"), QStringLiteral("日期"))
                 .footerText(QStringLiteral("总计")),
             GridColumn(QStringLiteral("Rsn"), QStringLiteral("单号")),
             GridColumn(QStringLiteral("type1"), QStringLiteral("类型")),
             GridColumn(QStringLiteral("Rvalue"), QStringLiteral("金额")).format("0.00").sum()});
        journal.setSourceModel(dmm.aqyLiushui);

        QList<Result> results;
        // Opens aqyRecharge with the statement's own SQL and values and asks for the footer of
        // column 1, the summed Rvalue column. This makes the page path pay for the sum as well as
        // the fetch, and it returns the rows the grid shows.
        auto listing = [&](const QString& name, const MoneyRecords::Statement& s) {
            results << time(name, s.sql, s.params, [&] {
                dmm.aqyRecharge->open(s.sql, s.params);
                records.footerText(1);
                return records.rowCount();
            });
        };
        listing(QStringLiteral("top-ups of one day"),
                MoneyRecords::Listing(MoneyRecords::Mode::TopUp, day));
        listing(QStringLiteral("deductions of one day"),
                MoneyRecords::Listing(MoneyRecords::Mode::Deduction, day));
        // The condition listing needs the backend to build its statement; its result is
        // dereferenced without a check, so this condition must always yield a statement.
        listing(
            QStringLiteral("top-ups, 卡号 = a card"),
            *MoneyRecords::ConditionListing(backend, MoneyRecords::Mode::TopUp,
                                            {{QStringLiteral("卡号"), QStringLiteral("="), card}}));
        const StoreParams cardParams = {{QStringLiteral("CNo"), card}};
        // The raw side runs the journal query's own SQL with the same CNo value the page path
        // binds, so both read the same rows.
        results << time(QStringLiteral("one card's journal"), dmm.aqyLiushui->sql(), cardParams,
                        [&] {
                            dmm.aqyLiushui->setParameter(QStringLiteral("CNo"), card);
                            dmm.aqyLiushui->open();
                            journal.footerText(3);
                            return journal.rowCount();
                        });
        // ReadTotals gives no row count, so this operation reports 1 row.
        results << time(QStringLiteral("four totals of one day"), MoneyRecords::TotalsSql(),
                        day.params(), [&] {
                            MoneyRecords::ReadTotals(dmm.cnn, day);
                            return 1;
                        });
        return results;
    }

private:
    // Runs both paths once untimed, then repeat times alternately, raw first. Each median
    // therefore comes from runs interleaved with the other path's runs.
    Result time(const QString& name, const QString& sql, const StoreParams& params,
                const std::function<int()>& page) {
        BenchStore::say(QStringLiteral("[%1] %2").arg(m_store.backend(), name));
        QSqlDatabase db = m_store.db();
        Result r{m_store.backend(), name, 0, 0, 0};
        // Warm both paths first.
        readRaw(db, sql, params);
        // Only this warm-up call's row count is kept; the timed calls' counts are ignored.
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
    // The environment value is set before the arguments are read, so a later --pg replaces it.
    o->store.pg = qEnvironmentVariable("PARVANE_TEST_PG");
    QString backend = QStringLiteral("both");
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // A flag given last with no value gets an empty string. A number then fails toLongLong or
        // toInt and makes parse return false, and an empty --backend is rejected further down.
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
    // Fewer than 20,000 cards, or a zero or negative row or repeat count, is refused.
    if (o->store.cards < 20000 || o->store.rows < 1 || o->repeat < 1) {
        return false;
    }
    // With "both", PostgreSQL is added only when a login is known; otherwise only SQLite runs,
    // after a notice.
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
    // An explicit --backend postgresql with no login from --pg or the environment is refused.
    return !(o->backends.contains(QStringLiteral("postgresql")) && o->store.pg.isEmpty());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        BenchStore::say(QStringLiteral(
            "usage: bench_records [--backend sqlite|postgresql|both] [--cards N (>= 20000)] "
            "[--rows N] [--repeat N] [--pg \"host=... port=... user=... password=...\"] [--keep]"));
        // Exit code 2 means bad arguments; 1 means a run failed.
        return 2;
    }
    QList<Result> results;
    try {
        // Backends run one after another; an AppError from any of them ends the program with exit
        // code 1, and no table is printed, not even for backends that finished.
        for (const QString& backend : options.backends) {
            RecordsBench bench(backend, options);
            results << bench.run();
        }
    } catch (const AppError& e) {
        BenchStore::say(QStringLiteral("failed: ") + e.message());
        return 1;
    }
    QTextStream out(stdout);
    out << QStringLiteral("records benchmark: %1 cards, %2 journal rows, %3 runs, medians\n")
               .arg(options.store.cards)
               .arg(options.store.rows)
               .arg(options.repeat);
    out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
               .arg(QStringLiteral("backend"), -10)
               .arg(QStringLiteral("operation"), -26)
               .arg(QStringLiteral("rows"), 6)
               .arg(QStringLiteral("page ms"), 10)
               .arg(QStringLiteral("raw SQL ms"), 10)
               .arg(QStringLiteral("page/raw"), 8);
    for (const Result& r : results) {
        out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                   .arg(r.backend, -10)
                   .arg(r.operation, -26)
                   .arg(r.rows, 6)
                   .arg(r.pageMs, 10, 'f', 3)
                   .arg(r.rawMs, 10, 'f', 3)
                   .arg(r.rawMs > 0 ? r.pageMs / r.rawMs : 0, 8, 'f', 2);
    }
    return 0;
}
