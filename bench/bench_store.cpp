// Times the store's hot paths on a large store: the member check (card look-up with balance and
// points), the card file (every card with balance and points), drawing a bill number and the
// year-end carry-forward, on SQLite and on PostgreSQL. Not a test: run it by hand.
//
//   bench_store [--backend sqlite|postgresql|both] [--cards N] [--rows N] [--repeat N]
//               [--card-file-runs N] [--year-end-runs N] [--pg "host=... port=... user=...
//               password=..."] [--keep]
//
// Defaults: 100,000 cards, 10,000,000 journal rows as BenchStore builds them, both backends
// (PostgreSQL from --pg or PARVANE_TEST_PG; its login needs CREATEDB). Results are medians.
//
// The member check is timed twice on the same probe cards (a few rows each): once when half of
// the other cards' rows are loaded and once when all are: the two medians must stay alike.

#include "BenchStore.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Options {
    QStringList backends;
    qint64 cards = 100000;
    qint64 rows = 10000000;
    int repeat = 201;
    int cardFileRuns = 3;
    int yearEndRuns = 1;
    QString pg;
    bool keep = false;
};

struct Result {
    QString backend;
    QString operation;
    QList<double> ms;
};

double median(const QList<double>& v) {
    return Median(v);
}

double timeMs(const std::function<void()>& work) {
    return TimeMs(work);
}

void say(const QString& text) {
    BenchStore::say(text);
}

constexpr qint64 cardBase = BenchStore::cardBase;

class StoreBench {
public:
    StoreBench(QString backend, const Options& options)
        : m_backend(std::move(backend)), m_options(options),
          m_store(m_backend, {options.cards, options.rows, options.pg, options.keep}) {}

    QList<Result> run() {
        m_store.setUp();
        m_dmm = &m_store.dmm();
        const qint64 probes = std::clamp<qint64>(m_options.cards / 10, 1, 200);
        m_probes = probes;
        m_store.loadCards();
        m_store.loadProbeRows(probes);
        const qint64 half = m_options.rows / 2;
        say(QStringLiteral("[%1] loading %2 journal rows (first half)").arg(m_backend).arg(half));
        m_store.loadJournal(0, half);
        m_store.analyse();
        QList<Result> results;
        results << memberCheck(QStringLiteral("member check, probe card, half journal"), true);
        say(QStringLiteral("[%1] loading the second half").arg(m_backend));
        m_store.loadJournal(half, m_options.rows);
        m_store.analyse();
        results << memberCheck(QStringLiteral("member check, probe card, full journal"), true);
        results << memberCheck(QStringLiteral("member check, any card, full journal"), false);
        results << cardFile();
        results << nextSerial();
        results << yearEnd();
        return results;
    }

private:
    QSqlDatabase db() { return m_dmm->cnn; }

    Result memberCheck(const QString& operation, bool probesOnly) {
        say(QStringLiteral("[%1] %2").arg(m_backend, operation));
        QRandomGenerator random(42);
        Result r{m_backend, operation, {}};
        for (int k = 0; k < m_options.repeat; ++k) {
            const qint64 index =
                probesOnly ? random.bounded(m_probes) : random.bounded(m_options.cards);
            const QString card = QString::number(cardBase + index);
            // By phone every other time: the other branch of the look-up.
            const QString typed =
                k % 2 ? QStringLiteral("139%1").arg(index, 8, 10, QLatin1Char('0')) : card;
            r.ms << timeMs([&] {
                if (!m_dmm->OpenCheckMember(typed)) {
                    throw AppError(QStringLiteral("card %1 not found").arg(typed));
                }
                const QString cardNo = m_dmm->aqyCheckMember->text(0, QStringLiteral("CardNo"));
                m_dmm->Balance(cardNo);
                m_dmm->Points(cardNo);
            });
        }
        if (probesOnly) {
            const std::optional<Money> b = m_dmm->Balance(QString::number(cardBase));
            if (!b || b->toString() != QLatin1String("154.00")) {
                throw AppError(QStringLiteral("probe balance wrong: %1")
                                   .arg(b ? b->toString() : QStringLiteral("null")));
            }
        }
        return r;
    }

    Result cardFile() {
        say(QStringLiteral("[%1] card file").arg(m_backend));
        Result r{m_backend, QStringLiteral("card file (aqyCardinfo, every card)"), {}};
        for (int k = 0; k < m_options.cardFileRuns; ++k) {
            r.ms << timeMs([&] { m_dmm->aqyCardinfo->open(); });
            if (m_dmm->aqyCardinfo->recordCount() != m_options.cards) {
                throw AppError(
                    QStringLiteral("card file has %1 rows").arg(m_dmm->aqyCardinfo->recordCount()));
            }
            m_dmm->aqyCardinfo->close();
        }
        return r;
    }

    Result nextSerial() {
        say(QStringLiteral("[%1] bill numbers").arg(m_backend));
        Result r{m_backend, QStringLiteral("draw a bill number (NextSerialNo)"), {}};
        for (int k = 0; k < m_options.repeat; ++k) {
            r.ms << timeMs([&] { m_dmm->NextSerialNo(QStringLiteral("KF")); });
        }
        return r;
    }

    Result yearEnd() {
        Result r{m_backend, QStringLiteral("year-end carry-forward"), {}};
        for (int k = 0; k < m_options.yearEndRuns; ++k) {
            if (k > 0) {
                say(QStringLiteral("[%1] reloading the journal").arg(m_backend));
                ExecChange(db(), QStringLiteral("DELETE FROM RechargeRecords"));
                ExecChange(db(), QStringLiteral("DELETE FROM UnRecharge"));
                ExecChange(db(), QStringLiteral("DELETE FROM Jifentable"));
                m_store.loadProbeRows(m_probes);
                m_store.loadJournal(0, m_options.rows);
                m_store.analyse();
            }
            say(QStringLiteral("[%1] year end").arg(m_backend));
            r.ms << timeMs([&] { m_dmm->RunYearClear(); });
        }
        return r;
    }

    QString m_backend;
    Options m_options;
    BenchStore m_store;
    Tdmm* m_dmm = nullptr;
    qint64 m_probes = 1;
};

bool parse(const QStringList& args, Options* o) {
    o->pg = qEnvironmentVariable("PARVANE_TEST_PG");
    QString backend = QStringLiteral("both");
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        bool ok = true;
        if (a == QLatin1String("--backend")) {
            backend = next();
        } else if (a == QLatin1String("--cards")) {
            o->cards = next().toLongLong(&ok);
        } else if (a == QLatin1String("--rows")) {
            o->rows = next().toLongLong(&ok);
        } else if (a == QLatin1String("--repeat")) {
            o->repeat = next().toInt(&ok);
        } else if (a == QLatin1String("--card-file-runs")) {
            o->cardFileRuns = next().toInt(&ok);
        } else if (a == QLatin1String("--year-end-runs")) {
            o->yearEndRuns = next().toInt(&ok);
        } else if (a == QLatin1String("--pg")) {
            o->pg = next();
        } else if (a == QLatin1String("--keep")) {
            o->keep = true;
        } else {
            return false;
        }
        if (!ok) {
            return false;
        }
    }
    if (o->cards < 10 || o->rows < 0 || o->repeat < 1 || o->cardFileRuns < 1 ||
        o->yearEndRuns < 1) {
        return false;
    }
    if (backend == QLatin1String("both")) {
        o->backends << QStringLiteral("sqlite");
        if (!o->pg.isEmpty()) {
            o->backends << QStringLiteral("postgresql");
        } else {
            say(QStringLiteral("PostgreSQL left out: give --pg or PARVANE_TEST_PG"));
        }
    } else if (backend == QLatin1String("sqlite") || backend == QLatin1String("postgresql")) {
        o->backends << backend;
    } else {
        return false;
    }
    if (o->backends.contains(QStringLiteral("postgresql")) && o->pg.isEmpty()) {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        say(QStringLiteral("usage: bench_store [--backend sqlite|postgresql|both] [--cards N] "
                           "[--rows N] [--repeat N] [--card-file-runs N] [--year-end-runs N] "
                           "[--pg \"host=... port=... user=... password=...\"] [--keep]"));
        return 2;
    }
    QList<Result> results;
    try {
        for (const QString& backend : options.backends) {
            StoreBench bench(backend, options);
            results << bench.run();
        }
    } catch (const AppError& e) {
        say(QStringLiteral("failed: ") + e.message());
        return 1;
    }
    QTextStream out(stdout);
    out << QStringLiteral("store benchmark: %1 cards, %2 journal rows\n")
               .arg(options.cards)
               .arg(options.rows);
    out << QStringLiteral("%1  %2  %3  %4  %5\n")
               .arg(QStringLiteral("backend"), -10)
               .arg(QStringLiteral("operation"), -42)
               .arg(QStringLiteral("median ms"), 12)
               .arg(QStringLiteral("min ms"), 12)
               .arg(QStringLiteral("runs"), 5);
    for (const Result& r : results) {
        out << QStringLiteral("%1  %2  %3  %4  %5\n")
                   .arg(r.backend, -10)
                   .arg(r.operation, -42)
                   .arg(median(r.ms), 12, 'f', 3)
                   .arg(*std::min_element(r.ms.begin(), r.ms.end()), 12, 'f', 3)
                   .arg(r.ms.size(), 5);
    }
    return 0;
}
