/*
 * Builds a throwaway benchmark store on SQLite or PostgreSQL and fills it in bulk. The constructor
 * only records the backend and options. setUp fills the connection settings, creates the shipped
 * store and opens the data module. loadCards, loadProbeRows, loadJournal and analyse all run SQL
 * through that connection, so setUp must come first; build runs them in that order. loadJournal
 * keeps bulk rows off the probe cards by shifting card numbers past the count that loadProbeRows
 * stored. The destructor closes the connection, drops the PostgreSQL database unless keep is set,
 * and leaves the temporary folder to m_dir.
 */
#include "BenchStore.h"

#include "DesCipher.h"
#include "ShippedStore.h"
#include "StoreSchema.h"
#include "StoreSql.h"

#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>

// Progress goes to stderr, so stdout stays free for results; the flush makes each line show at
// once during long loads.
void BenchStore::say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Splits on spaces and then at the first '=' of each part, so "host=h port=5433" gives {host: h,
// port: 5433}. A part with no '=', or one starting with '=', is skipped. A value cannot contain a
// space. A repeated key keeps its last value.
QHash<QString, QString> BenchStore::pgParameters(const QString& text) {
    QHash<QString, QString> map;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0) {
            map.insert(part.left(eq), part.mid(eq + 1));
        }
    }
    return map;
}

// Takes the list by value because it sorts it. For {3, 1, 2} the sorted middle is 2. For {4, 1, 3,
// 2} it averages the two middles: (2 + 3) / 2 = 2.5. An empty list gives 0.
double Median(QList<double> v) {
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// steady_clock is monotonic, so a wall-clock change during the work cannot skew the result.
double TimeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

BenchStore::BenchStore(QString backend, Options options)
    : m_backend(std::move(backend)), m_options(std::move(options)) {}

// The connection name is read before the data module is destroyed. Qt's removeDatabase needs every
// handle to the connection gone, so it runs only after reset.
BenchStore::~BenchStore() {
    if (m_dmm) {
        m_dmm->CloseConnection();
        const QString name = m_dmm->connectionName();
        m_dmm.reset();
        QSqlDatabase::removeDatabase(name);
    }
    // Only a database that setUp actually created is dropped. The inner scope destroys the
    // maintenance handle before removeDatabase. Failures are only reported, because a destructor
    // must not throw.
    if (m_created && isPostgres() && !m_options.keep) {
        try {
            const QString maintenance = QStringLiteral("bench-drop");
            DatabaseSettings s = m_settings;
            // PostgreSQL cannot drop the database a session is connected to, so the drop goes
            // through the server's postgres database. FORCE also ends any sessions still open on
            // the bench database.
            s.Database = QStringLiteral("postgres");
            {
                QSqlDatabase db = PrepareStoreConnection(s, m_folder, maintenance, cipherKey());
                QString error;
                if (OpenStoreConnection(db, &error)) {
                    ExecChange(db, QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)")
                                       .arg(m_settings.Database));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(maintenance);
        } catch (const AppError& e) {
            say(QStringLiteral("could not drop %1: %2").arg(m_settings.Database, e.message()));
        }
    }
    // Turning off auto-removal keeps the SQLite folder after the run. Its path, or the PostgreSQL
    // database name, is printed so it can be inspected.
    if (m_options.keep) {
        m_dir.setAutoRemove(false);
        say(QStringLiteral("kept: %1").arg(isPostgres() ? m_settings.Database : m_folder));
    }
}

void BenchStore::setUp() {
    m_folder = m_dir.path();
    // Id128 is 32 hex digits with no braces. The first 8 make the PostgreSQL database name unique
    // per run, for example Sorvel_bench_ plus 8 hex digits.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (isPostgres()) {
        const QHash<QString, QString> pg = pgParameters(m_options.pg);
        m_settings.SqlServerIp = pg.value(QStringLiteral("host")) + QLatin1Char(':') +
                                 pg.value(QStringLiteral("port"), QStringLiteral("5432"));
        m_settings.Database = QStringLiteral("Sorvel_bench_") + id;
        m_settings.LoginName = pg.value(QStringLiteral("user"));
        // The settings hold the password encrypted with the same key that later opens the
        // connection. If encryption fails, the password is left empty.
        m_settings.PassWrod =
            DesEncryptHex(pg.value(QStringLiteral("password")), cipherKey()).value_or(QString());
        m_settings.WindowsNT = QStringLiteral("0");
    } else {
        m_settings.SqlServerIp = QStringLiteral("(local)");
        m_settings.Database = QStringLiteral("Sorvel");
        m_settings.WindowsNT = QStringLiteral("1");
    }
    say(QStringLiteral("[%1] creating the shipped store").arg(m_backend));
    ShippedStore::Create(m_settings, m_folder, cipherKey(), QStringLiteral("574"));
    // Set right after creation so the destructor drops the PostgreSQL database even if opening the
    // connection below throws.
    m_created = true;
    m_dmm = std::make_unique<Tdmm>(QStringLiteral("bench-") + m_backend);
    QString error;
    if (!m_dmm->OpenConnection(m_settings, m_folder, cipherKey(), &error)) {
        throw AppError(error);
    }
    if (!isPostgres()) {
        // SQLite reads a negative cache_size as a size in KiB rather than pages. This gives the
        // bulk loads and the queries a large page cache.
        ExecChange(db(), QStringLiteral("PRAGMA cache_size = -200000"));
    }
    // Operators 1001 to 1005 and shops 1001 to 1004 (1001 of each comes with the store).
    for (int k = 2; k <= 5; ++k) {
        // k = 2 to 5 gives UserNo 1002 to 1005, so journal rows can use 1001 + i % 5.
        ExecChange(db(),
                   QStringLiteral("INSERT INTO UserInfo (UserNo, UserName, ModifyState) "
                                  "VALUES (:n, :name, 'N')"),
                   {{QStringLiteral("n"), 1000 + k},
                    {QStringLiteral("name"), QStringLiteral("操作员%1").arg(k)}});
    }
    // k = 2 to 4 gives ShopNo 1002 to 1004, matching 1001 + i % 4 in the journal rows.
    for (int k = 2; k <= 4; ++k) {
        ExecChange(db(),
                   QStringLiteral("INSERT INTO ShopInfo (ShopNo, ShopName, ModifyState) "
                                  "VALUES (:n, :name, 'N')"),
                   {{QStringLiteral("n"), 1000 + k},
                    {QStringLiteral("name"), QStringLiteral("分店%1").arg(k)}});
    }
}

// The order matters. setUp opens the connection the others use, and loadProbeRows sets m_probes
// before loadJournal offsets card numbers by it. Statistics are gathered last, after all rows and
// indexes exist.
void BenchStore::build(qint64 probes) {
    setUp();
    loadCards();
    loadProbeRows(probes);
    loadJournal(0, m_options.rows);
    analyse();
}

QString BenchStore::rowDate(qint64 i) const {
    // The same spread as loadJournal's money rows, which start at row 0.
    const qint64 moneyRows = std::max<qint64>(1, static_cast<qint64>(m_options.rows * 0.6));
    const qint64 seconds = i * spanSeconds / moneyRows;
    return DateTimeText(QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(seconds));
}

QStringList BenchStore::journalIndexes() const {
    QStringList result;
    for (const QString& s : StoreSchema::Statements(
             StoreSchema::Script(isPostgres() ? StoreBackend::Postgres : StoreBackend::Sqlite))) {
        // A statement qualifies only if it mentions INDEX and one of the four journal tables with
        // a space on each side of the name.
        if (s.contains(QLatin1String("INDEX")) && (s.contains(QLatin1String(" RechargeRecords ")) ||
                                                   s.contains(QLatin1String(" UnRecharge ")) ||
                                                   s.contains(QLatin1String(" Jifentable ")) ||
                                                   s.contains(QLatin1String(" SaleTable ")))) {
            result << s;
        }
    }
    return result;
}

void BenchStore::loadCards() {
    say(QStringLiteral("[%1] loading %2 cards").arg(m_backend).arg(m_options.cards));
    // Cards are numbered cardBase to cardBase + n − 1, one per series value. Tel is '139' followed
    // by the number padded to 8 digits, and GuidStr is a random value in braces.
    const qint64 n = m_options.cards;
    StoreTransaction unit(db());
    if (isPostgres()) {
        ExecChange(db(), QStringLiteral(
                             "INSERT INTO CardInfo (CardNo, Pname, Tel, CardState, LevelId, "
                             "RegisterDate, ShopNo, RegShopName, ModifyState, GuidStr) "
                             "SELECT (%1 + i)::text, '会员' || i, '139' || lpad(i::text, 8, '0'), "
                             "'正常', 1, timestamp '2024-01-01 08:00:00', 1001, '总店', 'E', "
                             "'{' || upper(gen_random_uuid()::text) || '}' "
                             "FROM generate_series(0, %2) i")
                             .arg(cardBase)
                             .arg(n - 1));
    } else {
        ExecChange(db(),
                   QStringLiteral("INSERT INTO CardInfo (CardNo, Pname, Tel, CardState, LevelId, "
                                  "RegisterDate, ShopNo, RegShopName, ModifyState, GuidStr) "
                                  "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s "
                                  "WHERE i < %2) "
                                  "SELECT CAST(%1 + i AS TEXT), '会员' || i, "
                                  "'139' || printf('%08d', i), '正常', 1, '2024-01-01 08:00:00', "
                                  "1001, '总店', 'E', '{' || hex(randomblob(16)) || '}' FROM s")
                       .arg(cardBase)
                       .arg(n - 1));
    }
    unit.commit();
}

void BenchStore::loadProbeRows(qint64 probes) {
    m_probes = probes;
    StoreTransaction unit(db());
    for (qint64 p = 0; p < m_probes; ++p) {
        // Probe p uses card cardBase + p. These are the lowest-numbered cards, which the bulk
        // journal skips.
        const QString card = QString::number(cardBase + p);
        for (int k = 0; k < 4; ++k) {
            // k is a single digit and ends the suffix, so suffixes never collide. For example, p =
            // 12 and k = 3 give 'P123', producing Rsn 'CZP123' and 'KFP123'.
            const QString suffix = QStringLiteral("P%1%2").arg(p).arg(k);
            const StoreParams params = {
                {QStringLiteral("c"), card},
                {QStringLiteral("b"), suffix},
                {QStringLiteral("d"), QStringLiteral("2024-02-01 10:00:00")}};
            ExecChange(db(),
                       QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, "
                                      "Rsn, ShopNo, UserNo, ModifyState) "
                                      "VALUES (:c, 50, 1, :d, 'CZ' || :b, 1001, 1001, 'N')"),
                       params);
            ExecChange(db(),
                       QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, "
                                      "Rsn, ShopNo, UserNo, ModifyState) "
                                      "VALUES (:c, 12.5, 2, :d, 'KF' || :b, 1001, 1001, 'N')"),
                       params);
            // Each cancellation names the KF row of the same probe and round as its UnSn, and the
            // points row carries the same KF number.
            ExecChange(db(),
                       QStringLiteral("INSERT INTO UnRecharge (CardNo, Uvalue, UType, Udate, Usn, "
                                      "UnSn, ShopNo, UserNo, ModifyState) "
                                      "VALUES (:c, 1, 2, :d, 'ZK' || :b, 'KF' || :b, 1001, 1001, "
                                      "'N')"),
                       params);
            ExecChange(db(),
                       QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, "
                                      "JifenType, JifenNoStr, ShopNo) "
                                      "VALUES (:d, :c, 12.5, 1, 'KF' || :b, 1001)"),
                       params);
        }
    }
    // All 16 rows per probe card go in one transaction and become visible together.
    unit.commit();
}

void BenchStore::loadJournal(qint64 from, qint64 to) {
    say(QStringLiteral("[%1] loading journal rows %2 to %3").arg(m_backend).arg(from).arg(to));
    // Indexes are dropped before the bulk inserts and rebuilt afterwards from the same schema
    // statements. This avoids index upkeep on every row.
    const QStringList indexes = journalIndexes();
    auto indexName = [](const QString& statement) {
        const QStringList words = statement.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Takes the word after INDEX as the name. For example, "CREATE INDEX IX_a ON T (c)" gives
        // IX_a.
        return words.at(words.indexOf(QStringLiteral("INDEX")) + 1);
    };
    for (const QString& index : indexes) {
        ExecChange(db(), QStringLiteral("DROP INDEX %1").arg(indexName(index)));
    }
    // Bulk rows cycle through the non-probe cards. For cards = 100,000 and probes = 10, row i =
    // 99,995 goes to card cardBase + 10 + 5. The max of 1 keeps the modulo from dividing by zero.
    const qint64 others = std::max<qint64>(1, m_options.cards - m_probes);
    const qint64 total = m_options.rows;
    // Each kind of row is one slice of the numbers of the whole journal; within its slice, row
    // numbers run evenly over the two years.
    struct Slice {
        qint64 first; // first row number of the kind over the whole journal
        qint64 count;
    };
    // With total = 10,000,000, money is rows 0 to 5,999,999, cancellations 6,000,000 to 6,999,999
    // and points 7,000,000 to 9,999,999. The count is at least 1.
    auto slice = [&](double a, double b) {
        return Slice{
            static_cast<qint64>(total * a),
            std::max<qint64>(1, static_cast<qint64>(total * b) - static_cast<qint64>(total * a))};
    };
    // Intersects a slice with [from, to), so a partial load inserts only its share of each kind.
    // An empty intersection is skipped by insertSeries.
    auto clip = [&](const Slice& s) {
        return qMakePair(std::max(from, s.first), std::min(to, s.first + s.count));
    };
    const Slice money = slice(0, 0.6);
    const Slice cancel = slice(0.6, 0.7);
    const Slice points = slice(0.7, 1.0);
    const bool pg = isPostgres();
    const QString card =
        pg ? QStringLiteral("(%1 + %2 + (i % %3))::text").arg(cardBase).arg(m_probes).arg(others)
           : QStringLiteral("CAST(%1 + %2 + (i % %3) AS TEXT)")
                 .arg(cardBase)
                 .arg(m_probes)
                 .arg(others);
    auto date = [&](const Slice& s) {
        // Spreads a slice's rows evenly over two years using integer seconds: (i − first) ×
        // spanSeconds / count. Row first lands on 2024-01-01 00:00:00.
        return pg ? QStringLiteral("timestamp '2024-01-01' + ((i::bigint - %1) * %2 / %3) * "
                                   "interval '1 second'")
                        .arg(s.first)
                        .arg(spanSeconds)
                        .arg(s.count)
                  : QStringLiteral("datetime('2024-01-01', '+' || ((i - %1) * %2 / %3) || "
                                   "' seconds')")
                        .arg(s.first)
                        .arg(spanSeconds)
                        .arg(s.count);
    };
    auto number = [&](const QString& expression) {
        // Zero-pads to 9 digits, so row 42 gives '000000042' and Rsn 'CZ1001000000042'.
        return pg ? QStringLiteral("lpad((%1)::text, 9, '0')").arg(expression)
                  : QStringLiteral("printf('%09d', %1)").arg(expression);
    };
    auto decimal = [&](const QString& expression) {
        // PostgreSQL gets an explicit numeric(18,2). SQLite takes the expression as it is.
        return pg ? QStringLiteral("(%1)::numeric(18,2)").arg(expression) : expression;
    };
    StoreTransaction unit(db());
    const auto m = clip(money);
    // Every third money row (i % 3 = 0) is a KF deduction with RType 2; the others are CZ top-ups
    // with RType 1. GUIDSTR 'G' || i is the key the sale lines use as Mid.
    insertSeries(QStringLiteral("RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                                "UserNo, GUIDSTR, ModifyState, Remark)"),
                 QStringLiteral("%1, %2, CASE WHEN i % 3 = 0 THEN 2 ELSE 1 END, %3, "
                                "CASE WHEN i % 3 = 0 THEN 'KF' ELSE 'CZ' END || '1001' || %4, "
                                "1001 + i % 4, 1001 + i % 5, 'G' || i, 'N', ''")
                     .arg(card, decimal(QStringLiteral("(i % 9000) / 100.0 + 1")), date(money),
                          number(QStringLiteral("i"))),
                 m.first, m.second);
    // One to three sale lines for each deduction.
    for (int k = 0; k < 3; ++k) {
        // Round k adds line k + 1 only to deductions whose (i / 3) % 3 is at least k. For i = 3,
        // (i / 3) % 3 = 1, so it gets two lines. For i = 6 it is 2, giving three lines with Qty 1,
        // 2 and 3.
        insertSeries(QStringLiteral("SaleTable (Mid, Barcode, Goodsname, Qty, Danwei, OldPrice, "
                                    "Price, Employee, Ticheng, IsPrinted)"),
                     QStringLiteral("'G' || i, 'B' || (i % 50), '商品' || (i % 50), %1, '个', "
                                    "%2, %2, '员工' || ((i + %1) % 8), %3, 1")
                         .arg(k + 1)
                         .arg(decimal(QStringLiteral("(i % 3000) / 100.0 + 1")),
                              decimal(QStringLiteral("(i % 300) / 100.0"))),
                     m.first, m.second, QStringLiteral("i % 3 = 0 AND (i / 3) % 3 >= %1").arg(k));
    }
    const auto c = clip(cancel);
    insertSeries(QStringLiteral("UnRecharge (CardNo, Uvalue, UType, Udate, Usn, UnSn, ShopNo, "
                                "UserNo, GUIDSTR, ModifyState)"),
                 QStringLiteral("%1, %2, 1 + i % 2, %3, "
                                "CASE WHEN i % 2 = 0 THEN 'ZC' ELSE 'ZK' END || '1001' || %4, "
                                "'CZ1001' || %4, 1001 + i % 4, 1001 + i % 5, 'G' || i, 'N'")
                     .arg(card, decimal(QStringLiteral("(i % 500) / 100.0 + 1")), date(cancel),
                          number(QStringLiteral("i"))),
                 c.first, c.second);
    const auto p = clip(points);
    insertSeries(QStringLiteral("Jifentable (jfDate, CardNo, jiFenShu, JifenType, JifenNoStr, "
                                "Beizhu, ShopNo)"),
                 QStringLiteral("%1, %2, %3, 1 + i % 3, 'KF1001' || %4, '', 1001 + i % 4")
                     .arg(date(points), card, decimal(QStringLiteral("(i % 700) / 100.0 + 0.5")),
                          number(QStringLiteral("i"))),
                 p.first, p.second);
    // Rebuilding the indexes inside the transaction means the commit publishes rows and indexes
    // together.
    for (const QString& index : indexes) {
        ExecChange(db(), index);
    }
    // The counters continue after the loaded bill numbers, as they would have been drawn.
    ExecChange(db(), QStringLiteral("UPDATE BillSerial SET LastSerial = %1").arg(to));
    unit.commit();
}

void BenchStore::insertSeries(const QString& target, const QString& values, qint64 from, qint64 to,
                              const QString& where) {
    // The SQLite CTE always yields its starting row, so returning early keeps an empty range from
    // inserting one stray row.
    if (to <= from) {
        return;
    }
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    if (isPostgres()) {
        // Rows cover [from, to), so the series ends at to − 1 inclusive. The optional filter
        // refers to the series variable i, as in the sale-line condition.
        ExecChange(db(), QStringLiteral("INSERT INTO %1 SELECT %2 FROM generate_series(%3, %4) i%5")
                             .arg(target, values)
                             .arg(from)
                             .arg(to - 1)
                             .arg(filter));
    } else {
        ExecChange(db(), QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(i) AS (SELECT %3 UNION "
                                        "ALL SELECT i + 1 FROM s WHERE i < %4) SELECT %2 FROM s%5")
                             .arg(target, values)
                             .arg(from)
                             .arg(to - 1)
                             .arg(filter));
    }
}

void BenchStore::analyse() {
    // On PostgreSQL only the benchmark tables are analysed. SQLite's plain ANALYZE covers the
    // whole database.
    ExecChange(db(), isPostgres() ? QStringLiteral("ANALYZE CardInfo, RechargeRecords, "
                                                   "UnRecharge, Jifentable, SaleTable, ctLevel, "
                                                   "UserInfo, ShopInfo")
                                  : QStringLiteral("ANALYZE"));
}
