// Times the rebuild of all goods initials (RebuildGoodsPinyin) over 20,000 goods, beside raw
// SQL that makes the same reads and updates with the initials computed beforehand, in the same
// run, on SQLite and on PostgreSQL. Not a test: run it by hand.
//
//   bench_goods_pinyin [--backend sqlite|postgresql|both] [--goods N] [--runs N]
//                      [--pg "host=... port=... user=... password=..."]
//
// Defaults: 20,000 goods, 11 runs of each, both backends (PostgreSQL from --pg or
// PARVANE_TEST_PG; its login needs CREATEDB). Results are medians; the ratio is the rebuild's
// median over the raw statements' median.

#include "DesCipher.h"
#include "Goods.h"
#include "HzSpell.h"
#include "ShippedStore.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The key both encrypts the PostgreSQL password in the settings and is passed when creating and
// opening the store.
const QString cipherKey = QStringLiteral("kelmira");

struct Options {
    QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    int goods = 20000;
    int runs = 11;
    // The PostgreSQL connection text defaults to the PARVANE_TEST_PG environment variable. When
    // both it and --pg are empty, main drops the postgresql backend.
    QString pg = qEnvironmentVariable("PARVANE_TEST_PG");
};

// Sorts a copy and returns the middle value, or the mean of the two middles for an even count. An
// empty list gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double timeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Any failed statement throws, so a broken timed run stops the benchmark rather than yielding a
// misleading time.
void run(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        throw StoreError(q.lastError().text());
    }
}

// A goods name of 2 to 8 characters: mostly GB2312 characters, some ASCII letters and digits.
QString randomName(QRandomGenerator& random) {
    // A decoder is created per call, so no decoding state carries over between names.
    QStringDecoder gbk("GBK");
    QString name;
    // bounded(7) gives 0 to 6, so names have 2 to 8 characters.
    const int length = 2 + random.bounded(7);
    for (int i = 0; i < length; ++i) {
        // About one character in five is an uppercase ASCII letter. Each of the others is one
        // two-byte pair from fixed ranges, decoded as GBK.
        if (random.bounded(5) == 0) {
            name += QLatin1Char(static_cast<char>('A' + random.bounded(26)));
            continue;
        }
        const char bytes[2] = {static_cast<char>(0xB0 + random.bounded(0xD7 - 0xB0)),
                               static_cast<char>(0xA1 + random.bounded(94))};
        name += gbk.decode(QByteArrayView(bytes, 2));
    }
    return name;
}

struct Figures {
    QString backend;
    double rebuild = 0;
    double raw = 0;
};

Figures bench(const QString& backend, const Options& options) {
    QTemporaryDir dir;
    DatabaseSettings settings;
    const bool pg = backend == QLatin1String("postgresql");
    if (pg) {
        QHash<QString, QString> p;
        // section keeps everything after the first '=', so "a=b=c" gives key a and value "b=c". A
        // part with no '=' becomes a key with an empty value.
        for (const QString& part : options.pg.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            p.insert(part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
        }
        settings.SqlServerIp = p.value(QStringLiteral("host")) + QLatin1Char(':') +
                               p.value(QStringLiteral("port"), QStringLiteral("5432"));
        settings.Database =
            QStringLiteral("Sorvel_pinyin_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        settings.LoginName = p.value(QStringLiteral("user"));
        settings.PassWrod =
            DesEncryptHex(p.value(QStringLiteral("password")), cipherKey).value_or(QString());
        settings.WindowsNT = QStringLiteral("0");
    } else {
        settings.SqlServerIp = QStringLiteral("(local)");
        settings.Database = QStringLiteral("Sorvel");
        settings.WindowsNT = QStringLiteral("1");
    }
    ShippedStore::Create(settings, dir.path(), cipherKey, QStringLiteral("574"));
    Figures figures{backend};
    {
        Tdmm dmm(QStringLiteral("bench-") + backend);
        QString error;
        if (!dmm.OpenConnection(settings, dir.path(), cipherKey, &error)) {
            throw AppError(error);
        }
        QSqlDatabase db = dmm.cnn;

        say(QStringLiteral("[%1] loading %2 goods").arg(backend).arg(options.goods));
        // The fixed seed makes every run and backend load the same goods names and barcodes.
        QRandomGenerator random(21);
        {
            StoreTransaction unit(db);
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO Base_table (barcode, goodsname, price, "
                                          "Mprice, UserMprice, ProKindId) VALUES (?, ?, 1, 1, 0, "
                                          "'101')"));
            for (int i = 0; i < options.goods; ++i) {
                // A 10-digit zero-padded random number followed by the row index. The prefix has
                // fixed width and the index differs on each row, so barcodes never repeat. For
                // example, random 42 with i = 7 gives "00000000427".
                insert.bindValue(0, QStringLiteral("%1").arg(random.bounded(1000000000), 10, 10,
                                                             QLatin1Char('0')) +
                                        QString::number(i));
                insert.bindValue(1, randomName(random));
                if (!insert.exec()) {
                    throw StoreError(insert.lastError().text());
                }
            }
            unit.commit();
        }
        if (pg) {
            run(db, QStringLiteral("ANALYZE Base_table"));
        }

        // The raw statements' initials, computed before the clock starts.
        QHash<int, QString> initials;
        {
            // The raw statements' initials are computed before any timing, so the raw side
            // measures only the reads and updates.
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT id, goodsname FROM Base_table"));
            while (q.next()) {
                initials.insert(q.value(0).toInt(), THzSpell::InitialsOf(q.value(1).toString()));
            }
        }
        auto rawRebuild = [&] {
            // On SQLite, BEGIN IMMEDIATE takes the write lock when the transaction starts rather
            // than at the first UPDATE.
            run(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
            QList<int> ids;
            {
                QSqlQuery rows(db);
                rows.setForwardOnly(true);
                rows.exec(QStringLiteral("SELECT id, goodsname FROM Base_table ORDER BY barcode, "
                                         "id"));
                while (rows.next()) {
                    ids.append(rows.value(0).toInt());
                    // The name is read and discarded so the raw side pays the same read cost as a
                    // rebuild that fetches each name.
                    rows.value(1).toString();
                }
            }
            QSqlQuery update(db);
            update.prepare(QStringLiteral("UPDATE Base_table SET pinyin = ? WHERE id = ?"));
            for (int id : ids) {
                update.bindValue(0, initials.value(id));
                update.bindValue(1, id);
                if (!update.exec()) {
                    throw StoreError(update.lastError().text());
                }
            }
            // Releases the prepared UPDATE before the COMMIT, so no statement is still active when
            // the transaction ends.
            update.finish();
            run(db, QStringLiteral("COMMIT"));
        };

        QList<double> rebuild;
        QList<double> raw;
        say(QStringLiteral("[%1] %2 runs of each, alternating").arg(backend).arg(options.runs));
        for (int i = 0; i < options.runs; ++i) {
            // The order alternates: even runs time the rebuild first and odd runs time the raw
            // statements first. This way neither side always runs right after the other has warmed
            // the caches.
            if (i % 2 == 0) {
                rebuild << timeMs([&] { Goods::RebuildGoodsPinyin(db); });
                raw << timeMs(rawRebuild);
            } else {
                raw << timeMs(rawRebuild);
                rebuild << timeMs([&] { Goods::RebuildGoodsPinyin(db); });
            }
        }
        figures.rebuild = median(rebuild);
        figures.raw = median(raw);
        dmm.CloseConnection();
    }
    // Runs after the scope so the data module and its handle are gone before the connection is
    // removed.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-") + backend);
    if (pg) {
        DatabaseSettings maintenance = settings;
        maintenance.Database = QStringLiteral("postgres");
        {
            // The drop goes through the server's postgres database because the benchmark database
            // cannot be dropped from a session connected to it.
            QSqlDatabase db = PrepareStoreConnection(maintenance, dir.path(),
                                                     QStringLiteral("bench-drop"), cipherKey);
            QString error;
            if (OpenStoreConnection(db, &error)) {
                run(db, QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)")
                            .arg(settings.Database));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-drop"));
    }
    return figures;
}

bool parse(const QStringList& args, Options* options) {
    // Arguments are read in flag-value pairs. A flag without a value or an unknown flag fails the
    // parse.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) {
            return false;
        }
        const QString value = args[++i];
        if (a == QLatin1String("--backend")) {
            // Any value other than both is used as a single backend name unchanged.
            options->backends =
                value == QLatin1String("both")
                    ? QStringList{QStringLiteral("sqlite"), QStringLiteral("postgresql")}
                    : QStringList{value};
        } else if (a == QLatin1String("--goods")) {
            options->goods = value.toInt();
        } else if (a == QLatin1String("--runs")) {
            options->runs = value.toInt();
        } else if (a == QLatin1String("--pg")) {
            options->pg = value;
        } else {
            return false;
        }
    }
    // toInt returns 0 for text that is not a number, so this check rejects non-numeric goods and
    // runs as well as zero or negative ones.
    return options->goods > 0 && options->runs > 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        say(QStringLiteral("usage: bench_goods_pinyin [--backend sqlite|postgresql|both] "
                           "[--goods N] [--runs N] [--pg \"host=... port=... user=... "
                           "password=...\"]"));
        // Exit code 2 means bad arguments, and 1 below means a store failure. Results print only
        // when every backend succeeds.
        return 2;
    }
    if (options.pg.isEmpty()) {
        options.backends.removeAll(QStringLiteral("postgresql"));
        say(QStringLiteral("PostgreSQL left out: no --pg and no PARVANE_TEST_PG"));
    }
    QList<Figures> results;
    try {
        for (const QString& backend : options.backends) {
            results << bench(backend, options);
        }
    } catch (const AppError& e) {
        say(QStringLiteral("failed: ") + e.message());
        return 1;
    }
    QTextStream out(stdout);
    out << QStringLiteral("rebuild of the goods initials: %1 goods, medians of %2 runs\n")
               .arg(options.goods)
               .arg(options.runs);
    // A negative field width left-aligns the backend column; the numeric columns are
    // right-aligned.
    out << QStringLiteral("%1  %2  %3  %4\n")
               .arg(QStringLiteral("backend"), -10)
               .arg(QStringLiteral("RebuildGoodsPinyin ms"), 22)
               .arg(QStringLiteral("raw SQL ms"), 12)
               .arg(QStringLiteral("ratio"), 6);
    for (const Figures& f : results) {
        out << QStringLiteral("%1  %2  %3  %4\n")
                   .arg(f.backend, -10)
                   .arg(f.rebuild, 22, 'f', 1)
                   .arg(f.raw, 12, 'f', 1)
                   .arg(f.raw > 0 ? f.rebuild / f.raw : 0, 6, 'f', 2);
    }
    return 0;
}
