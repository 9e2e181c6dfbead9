#pragma once

#include "DatabaseSettings.h"
#include "Tdmm.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// A large store for the benchmarks, on SQLite or PostgreSQL: `cards` cards and `rows` journal
// rows (60 % money rows, a third of them deductions; 10 % cancellations; 30 % points rows) dated
// evenly over two years from 2024-01-01, by five operators at four shops, each deduction with
// one to three sale lines (staff names, commissions). The first `probes` cards get a few rows of
// each kind and no bulk row. Built by bench_store, bench_records and the reports' benchmark.
class BenchStore {
public:
    static constexpr qint64 cardBase = 1000000000;
    static constexpr qint64 spanSeconds = 2LL * 365 * 24 * 3600; // two years
    static QString cipherKey() { return QStringLiteral("kelmira"); }

    struct Options {
        qint64 cards = 100000;
        qint64 rows = 10000000;
        QString pg; // "host=... port=... user=... password=..." (login with CREATEDB)
        bool keep = false;
    };

    BenchStore(QString backend, Options options);
    ~BenchStore();
    BenchStore(const BenchStore&) = delete;
    BenchStore& operator=(const BenchStore&) = delete;

    // Creates the shipped store and connects the data module. Throws AppError.
    void setUp();
    void loadCards();
    // The probe cards: four rows of each kind each, 2024-02-01 10:00:00.
    void loadProbeRows(qint64 probes);
    // Journal rows number `from` to `to` - 1 of `rows`, spread over the cards that are not probes
    // (indexes dropped while loading and made again from the schema script).
    void loadJournal(qint64 from, qint64 to);
    void analyse();
    // Everything: cards, probe rows, the whole journal, statistics.
    void build(qint64 probes);

    // The date and time of journal row i ("yyyy-MM-dd HH:mm:ss").
    QString rowDate(qint64 i) const;

    bool isPostgres() const { return m_backend == QLatin1String("postgresql"); }
    const QString& backend() const { return m_backend; }
    const Options& options() const { return m_options; }
    qint64 probes() const { return m_probes; }
    Tdmm& dmm() { return *m_dmm; }
    QSqlDatabase db() { return m_dmm->cnn; }

    static void say(const QString& text);
    static QHash<QString, QString> pgParameters(const QString& text);

private:
    QStringList journalIndexes() const;
    void insertSeries(const QString& target, const QString& values, qint64 from, qint64 to,
                      const QString& where = QString());

    QString m_backend;
    Options m_options;
    QTemporaryDir m_dir;
    QString m_folder;
    DatabaseSettings m_settings;
    std::unique_ptr<Tdmm> m_dmm;
    bool m_created = false;
    qint64 m_probes = 1;
};

// Timing helpers of the benchmarks.
double Median(QList<double> v);
double TimeMs(const std::function<void()>& work);
