// Times the group message's two data paths on a store of 100,000 cards, each beside raw SQL
// doing the same work, in the same run, on SQLite and on PostgreSQL. Not a test: run it by hand.
//
//   bench_group_sms [--backend sqlite|postgresql|both] [--cards N] [--numbers N] [--runs N]
//                   [--pg "host=... port=... user=... password=..."]
//
// - ">>": the candidates of every shop read as the page reads them (aqyQFCard, sp = -1) and all
//   added to an empty list of numbers (TelList), beside a raw SELECT of the same rows that reads
//   every column of every row.
// - Queueing: GroupSms::QueueAll of N numbers (one transaction, the server's time per row),
//   beside a raw batch INSERT of the same rows in one transaction.
//
// Defaults: 100,000 cards, 10,000 numbers, 7 runs of each, both backends (PostgreSQL from --pg
// or PARVANE_TEST_PG; its login needs CREATEDB). Results are medians; a ratio is the data
// path's median over its raw baseline's median.

#include "BenchStore.h"
#include "GroupSms.h"
#include "StoreQuery.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "TelList.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

namespace {

struct Options {
    QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    qint64 cards = 100000;
    int numbers = 10000;
    int runs = 7;
    QString pg = qEnvironmentVariable("PARVANE_TEST_PG");
};

struct Figures {
    QString backend;
    QString operation;
    double path = 0;
    double raw = 0;
};

const QString message = QStringLiteral("周末会员日，全场八折，欢迎光临！");

// ">>" as the page runs it: the open candidate query's names and numbers into the list.
int addAll(Tdmm& dmm) {
    StoreQuery* cards = dmm.aqyQFCard;
    cards->setParameter(QStringLiteral("sp"), -1);
    cards->open();
    QList<QPair<QString, QString>> members;
    members.reserve(cards->recordCount());
    for (int row = 0; row < cards->recordCount(); ++row) {
        members.append(
            {cards->text(row, QStringLiteral("Pname")), cards->text(row, QStringLiteral("Tel"))});
    }
    TelList list;
    const int added = list.AddMembers(members);
    cards->close();
    return added;
}

// The raw baseline: the same rows, every column read.
qint64 selectAll(const QSqlDatabase& db) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM CardInfo ORDER BY CardNo"))) {
        throw StoreError(q.lastError().text());
    }
    qint64 rows = 0;
    QList<QList<QVariant>> kept;
    const int n = q.record().count();
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            row.append(q.value(i));
        }
        kept.append(std::move(row));
        ++rows;
    }
    q.finish();
    return rows;
}

void insertBatch(Tdmm& dmm, const QStringList& numbers) {
    const QString now = dmm.ServerNowText();
    QVariantList texts, tels, states, dates, users, shops;
    for (const QString& tel : numbers) {
        texts << message;
        tels << tel;
        states << QStringLiteral("未发送");
        dates << now;
        users << QStringLiteral("1001");
        shops << QStringLiteral("1001");
    }
    StoreTransaction unit(dmm.cnn);
    QSqlQuery q(dmm.cnn);
    if (!q.prepare(QStringLiteral("INSERT INTO SmsTable (SmsText, SmsTel, State, SmsDate, "
                                  "UserNo, ShopNo) VALUES (?, ?, ?, ?, ?, ?)"))) {
        throw StoreError(q.lastError().text());
    }
    for (const QVariantList& column : {texts, tels, states, dates, users, shops}) {
        q.addBindValue(column);
    }
    if (!q.execBatch()) {
        throw StoreError(q.lastError().text());
    }
    unit.commit();
}

qint64 queuedRows(Tdmm& dmm) {
    return ExecScalar(dmm.cnn, QStringLiteral("SELECT COUNT(*) FROM SmsTable")).toLongLong();
}

void emptyQueue(Tdmm& dmm) {
    ExecChange(dmm.cnn, QStringLiteral("DELETE FROM SmsTable"));
}

QList<Figures> bench(const QString& backend, const Options& options) {
    BenchStore store(backend, {options.cards, 0, options.pg, false});
    store.setUp();
    store.loadCards();
    store.analyse();
    Tdmm& dmm = store.dmm();

    QList<double> path, raw;
    BenchStore::say(QStringLiteral("[%1] \">>\" over %2 cards").arg(backend).arg(options.cards));
    for (int run = 0; run < options.runs; ++run) {
        int added = 0;
        qint64 read = 0;
        path << TimeMs([&] { added = addAll(dmm); });
        raw << TimeMs([&] { read = selectAll(dmm.cnn); });
        if (added != options.cards || read != options.cards) {
            throw AppError(QStringLiteral("\">>\" added %1 and the raw select read %2 of %3 cards")
                               .arg(added)
                               .arg(read)
                               .arg(options.cards));
        }
    }
    QList<Figures> figures;
    figures << Figures{backend, QStringLiteral(">> (open + add all)"), Median(path), Median(raw)};

    QStringList numbers;
    for (int i = 0; i < options.numbers; ++i) {
        numbers << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    }
    path.clear();
    raw.clear();
    BenchStore::say(QStringLiteral("[%1] queueing %2 numbers").arg(backend).arg(options.numbers));
    for (int run = 0; run < options.runs; ++run) {
        emptyQueue(dmm);
        path << TimeMs([&] { GroupSms::QueueAll(dmm, numbers, message, 1001, 1001); });
        const qint64 queued = queuedRows(dmm);
        emptyQueue(dmm);
        raw << TimeMs([&] { insertBatch(dmm, numbers); });
        if (queued != options.numbers || queuedRows(dmm) != options.numbers) {
            throw AppError(QStringLiteral("queued %1 rows of %2").arg(queued).arg(options.numbers));
        }
    }
    emptyQueue(dmm);
    figures << Figures{backend, QStringLiteral("queue (QueueAll)"), Median(path), Median(raw)};
    return figures;
}

bool parse(const QStringList& args, Options* options) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) {
            return false;
        }
        const QString value = args[++i];
        if (a == QLatin1String("--backend")) {
            options->backends =
                value == QLatin1String("both")
                    ? QStringList{QStringLiteral("sqlite"), QStringLiteral("postgresql")}
                    : QStringList{value};
        } else if (a == QLatin1String("--cards")) {
            options->cards = value.toLongLong();
        } else if (a == QLatin1String("--numbers")) {
            options->numbers = value.toInt();
        } else if (a == QLatin1String("--runs")) {
            options->runs = value.toInt();
        } else if (a == QLatin1String("--pg")) {
            options->pg = value;
        } else {
            return false;
        }
    }
    return options->cards > 0 && options->numbers > 0 && options->runs > 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        BenchStore::say(QStringLiteral(
            "usage: bench_group_sms [--backend sqlite|postgresql|both] [--cards N] "
            "[--numbers N] [--runs N] [--pg \"host=... port=... user=... password=...\"]"));
        return 2;
    }
    if (options.pg.isEmpty()) {
        options.backends.removeAll(QStringLiteral("postgresql"));
        BenchStore::say(QStringLiteral("PostgreSQL left out: no --pg and no PARVANE_TEST_PG"));
    }
    QList<Figures> results;
    try {
        for (const QString& backend : options.backends) {
            results << bench(backend, options);
        }
    } catch (const AppError& e) {
        BenchStore::say(QStringLiteral("failed: ") + e.message());
        return 1;
    }
    QTextStream out(stdout);
    out << QStringLiteral("group message: %1 cards, %2 numbers queued, medians of %3 runs\n")
               .arg(options.cards)
               .arg(options.numbers)
               .arg(options.runs);
    out << QStringLiteral("%1  %2  %3  %4  %5\n")
               .arg(QStringLiteral("backend"), -10)
               .arg(QStringLiteral("operation"), -20)
               .arg(QStringLiteral("path ms"), 10)
               .arg(QStringLiteral("raw SQL ms"), 10)
               .arg(QStringLiteral("ratio"), 6);
    for (const Figures& f : results) {
        out << QStringLiteral("%1  %2  %3  %4  %5\n")
                   .arg(f.backend, -10)
                   .arg(f.operation, -20)
                   .arg(f.path, 10, 'f', 1)
                   .arg(f.raw, 10, 'f', 1)
                   .arg(f.raw > 0 ? f.path / f.raw : 0, 6, 'f', 2);
    }
    return 0;
}
