// Times the store's hot paths on a large store: the member check (card look-up with balance and
// points), the card file (every card with balance and points), drawing a bill number, the
// checkout of a ticket and the year-end carry-forward, on SQLite and on PostgreSQL. Not a test:
// run it by hand.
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
//
// The member check, the card file and the top-up are also timed beside a raw baseline measured
// in the same run, on the same store and connection: plain prepared QSqlQuery objects,
// forward-only, prepared once and run warm, the same statements (the member check's baseline is
// the three statements of card, balance and points). Runs alternate between the two, and the
// table gives both medians and their ratio.
//
// The checkout (a member's ticket of three lines with points, once more with a level change) is
// timed beside a raw transaction of the same statements, prepared once on the same connection;
// both medians and their ratio are printed.

#include "BenchStore.h"
#include "CardLock.h"
#include "DesCipher.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "ShippedStore.h"
#include "StoreSchema.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "TopUp.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The run's settings, read by parse(). Without flags a run uses 100,000 cards and 10,000,000
// journal rows, times 201 repeats of each short path, and makes 3 card-file runs and 1 year-end
// run.
struct Options {
    QStringList backends;
    qint64 cards = 100000;
    qint64 rows = 10000000;
    int repeat = 201;
    int cardFileRuns = 3;
    int yearEndRuns = 1;
    // The PostgreSQL connection string. It starts from PARVANE_TEST_PG and is overwritten by --pg
    // when that flag is given.
    QString pg;
    // Passed to BenchStore together with the counts and the connection string; --keep sets it, and
    // it takes no value.
    bool keep = false;
};

// The timings of one operation on one backend. A raw checkout baseline sets baselineOf to the name
// of the module operation it is paired with, and main() matches the two by that name. Every other
// Result leaves baselineOf empty.
struct Result {
    QString backend;
    QString operation;
    QList<double> ms;
    QString baselineOf; // a raw baseline: the operation it stands beside
};

// One path through the data module beside the same work in raw SQL, with the goal for their
// ratio.
struct Beside {
    QString backend;
    QString operation;
    // module and raw get one entry per timed run. The warm-up run that alternate() makes first is
    // never recorded.
    QList<double> module;
    QList<double> raw;
    // The largest module/raw median ratio that still counts as met. printBesides() adds "over the
    // goal" only when the ratio is strictly greater.
    double goal = 0;
};

// These three forward to Median, TimeMs and BenchStore::say, so the rest of the file can call them
// by short names.
double median(const QList<double>& v) {
    return Median(v);
}

double timeMs(const std::function<void()>& work) {
    return TimeMs(work);
}

void say(const QString& text) {
    BenchStore::say(text);
}

// Every card number is cardBase plus an index from 0 to cards-1. The probe cards are the first
// m_probes of them.
constexpr qint64 cardBase = BenchStore::cardBase;

// Runs every timing on one backend over one BenchStore. run() must be called first, because it
// sets m_dmm and m_probes, which all the other methods read.
class StoreBench {
public:
    // m_store is built from m_backend. That works only because m_backend is declared before
    // m_store, so it is initialised (moved in) first; reordering the fields would hand m_store an
    // empty backend name.
    StoreBench(QString backend, const Options& options)
        : m_backend(std::move(backend)), m_options(options),
          m_store(m_backend, {options.cards, options.rows, options.pg, options.keep}) {}

    // The order of steps matters. The store must be set up before dmm() is taken. The probe rows
    // and the first half of the journal must be in place, and the statistics refreshed, before the
    // first member check. The year end runs last, because every run after its first one clears and
    // reloads the journal.
    QList<Result> run() {
        m_store.setUp();
        m_dmm = &m_store.dmm();
        // For example, 100,000 cards give 10,000, which is clamped to 200 probe cards; 10 cards
        // (the smallest count parse() accepts) give 1.
        const qint64 probes = std::clamp<qint64>(m_options.cards / 10, 1, 200);
        m_probes = probes;
        m_store.loadCards();
        m_store.loadProbeRows(probes);
        // Integer halving. With 10,000,000 rows the two loads are [0, 5,000,000) and [5,000,000,
        // 10,000,000). With an odd count such as 7, they are [0, 3) and [3, 7).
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
        // Here the index is drawn over every card, not only the probes, so the look-up lands on
        // cards spread across the whole store.
        results << memberCheck(QStringLiteral("member check, any card, full journal"), false);
        results << cardFile();
        results << nextSerial();
        // The module-versus-raw comparisons go into m_beside, not into the results, and are read
        // afterwards through besideResults().
        besides();
        results << checkout(false);
        results << checkout(true);
        results << yearEnd();
        return results;
    }

    const QList<Beside>& besideResults() const { return m_beside; }

private:
    // Every statement in this class, raw or through the module, goes over the connection that the
    // data module holds.
    QSqlDatabase db() { return m_dmm->cnn; }
    bool isPostgres() const { return m_store.isPostgres(); }

    // Times repeat look-ups. Each one opens the check query and reads both money fields. An
    // unknown key throws, so a failed look-up cannot be counted as a fast one.
    Result memberCheck(const QString& operation, bool probesOnly) {
        say(QStringLiteral("[%1] %2").arg(m_backend, operation));
        // Both probe passes use the fixed seed 42 and the same bound, so the half-journal run and
        // the full-journal run draw the same sequence of probe cards and their medians can be
        // compared.
        QRandomGenerator random(42);
        Result r{m_backend, operation, {}};
        for (int k = 0; k < m_options.repeat; ++k) {
            const qint64 index =
                probesOnly ? random.bounded(m_probes) : random.bounded(m_options.cards);
            // The phone form is "139" followed by the index padded to eight digits; for example,
            // index 5 gives "13900000005".
            const QString card = QString::number(cardBase + index);
            // By phone every other time: the other branch of the look-up.
            const QString typed =
                k % 2 ? QStringLiteral("139%1").arg(index, 8, 10, QLatin1Char('0')) : card;
            r.ms << timeMs([&] {
                if (!m_dmm->OpenCheckMember(typed)) {
                    throw AppError(QStringLiteral("card %1 not found").arg(typed));
                }
                m_dmm->aqyCheckMember->money(QStringLiteral("Yue"));
                m_dmm->aqyCheckMember->money(QStringLiteral("Jifen"));
            });
        }
        // After timing, the first probe card's balance must read exactly "154.00", otherwise the
        // run throws. This check runs after both the half-journal and the full-journal pass, so
        // the value has to hold after each load.
        if (probesOnly) {
            m_dmm->OpenCheckMember(QString::number(cardBase));
            const std::optional<Money> b = m_dmm->aqyCheckMember->money(QStringLiteral("Yue"));
            if (!b || b->toString() != QLatin1String("154.00")) {
                throw AppError(QStringLiteral("probe balance wrong: %1")
                                   .arg(b ? b->toString() : QStringLiteral("null")));
            }
        }
        return r;
    }

    // Only open() is timed. The row-count check and close() run outside the timer, and a count
    // that differs from the number of cards stops the run.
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

    // Each repeat draws one more number of kind "KF".
    Result nextSerial() {
        say(QStringLiteral("[%1] bill numbers").arg(m_backend));
        Result r{m_backend, QStringLiteral("draw a bill number (NextSerialNo)"), {}};
        for (int k = 0; k < m_options.repeat; ++k) {
            r.ms << timeMs([&] { m_dmm->NextSerialNo(QStringLiteral("KF")); });
        }
        return r;
    }

    // The statements of one checkout, prepared once: the raw baseline.
    struct RawCheckout {
        // Prepares every statement of one checkout once, so the timed raw run only binds values
        // and executes. A statement that fails to prepare throws straight away.
        explicit RawCheckout(const QSqlDatabase& db) {
            const bool pg = IsPostgres(db);
            const auto prepare = [&db](QSqlQuery& q, const QString& sql) {
                q = QSqlQuery(db);
                if (!q.prepare(sql)) {
                    throw AppError(q.lastError().text());
                }
            };
            prepare(now, pg ? QStringLiteral("SELECT to_char(clock_timestamp(), "
                                             "'YYYY-MM-DD HH24:MI:SS')")
                            : QStringLiteral("SELECT datetime('now', 'localtime')"));
            // On PostgreSQL, FOR UPDATE locks the card row inside the transaction. rawCheckout
            // reads LevelId by its position, 6, in this column list, so the list must keep that
            // order.
            prepare(card, QStringLiteral("SELECT CardNo, Pname, Tel, CardState, InvaildDate, Pwd, "
                                         "LevelId, IsInvaildDate, IsPwd FROM CardInfo WHERE "
                                         "CardNo = ?") +
                              (pg ? QStringLiteral(" FOR UPDATE") : QString()));
            // Every :CNo in the balance statement is renamed to :c. rawCheckout then binds the
            // card number to it by name, before calling run() with no positional values.
            QString balanceSql = Tdmm::BalanceSql();
            balance = QSqlQuery(db);
            if (!balance.prepare(
                    balanceSql.replace(QStringLiteral(":CNo"), QStringLiteral(":c")))) {
                throw AppError(balance.lastError().text());
            }
            // Here :CNo becomes a positional ?, which first() fills from its list of values.
            prepare(points, Tdmm::PointsSql().replace(QStringLiteral(":CNo"), QStringLiteral("?")));
            prepare(level, QStringLiteral("SELECT NeedToLevel FROM ctLevel WHERE Auid = ?"));
            prepare(
                deduction,
                QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                               "ShopNo, UserNo, GUIDSTR, ModifyState, Remark, BrovoGUID, vkr, "
                               "ctmemo) VALUES (?, ?, 2, ?, ?, ?, ?, ?, 'N', ?, '', ?, ?)"));
            prepare(line, QStringLiteral("INSERT INTO SaleTable (Mid, Barcode, Goodsname, Qty, "
                                         "Danwei, OldPrice, Price, Employee, Ticheng, IsPrinted) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"));
            prepare(rate, QStringLiteral("SELECT JifenRate FROM JifenRate LIMIT 1"));
            prepare(earned, QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, "
                                           "JifenType, JifenNoStr, Beizhu, ShopNo) VALUES (?, ?, "
                                           "?, 1, ?, ?, ?)"));
            // The levels come back in ascending order of threshold, so in rawCheckout the last
            // level that fits is the highest one the card reaches.
            prepare(levels, QStringLiteral("SELECT Auid, NeedToLevel FROM ctLevel WHERE "
                                           "NeedToLevel > ? ORDER BY NeedToLevel, Auid"));
            prepare(update, QStringLiteral("UPDATE CardInfo SET LevelId = ? WHERE CardNo = ?"));
        }
        QSqlQuery now, card, balance, points, level, deduction, line, rate, earned, levels, update;
    };

    // Binds the values by position, 0 to n-1, in the order the statement's placeholders appear. A
    // failed exec throws the driver's error text.
    static void run(QSqlQuery& q, const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i) {
            q.bindValue(i, values.at(i));
        }
        if (!q.exec()) {
            throw AppError(q.lastError().text());
        }
    }

    // --- The data module beside raw SQL ---------------------------------------------------------

    void besides() {
        // Runs in the order member check, card file, top-up. Each comparison gets its own
        // statements and its own warm-up.
        m_beside << memberCheckBeside();
        m_beside << cardFileBeside();
        m_beside << topUpBeside();
    }

    // A statement prepared once on the benchmark's connection, forward-only.
    QSqlQuery prepared(const QString& sql) {
        // Each statement is set forward-only before it is prepared, so its result can be walked
        // once with next(). Prepare errors throw.
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            throw AppError(q.lastError().text());
        }
        return q;
    }

    static void run(QSqlQuery& q) {
        if (!q.exec()) {
            throw AppError(q.lastError().text());
        }
    }

    // Reads every value of every row, as a grid or a page would.
    static int drain(QSqlQuery& q) {
        // Returns the number of rows read. The raw card-file baseline and the top-up read-back
        // compare this count against what they expect.
        int rows = 0;
        while (q.next()) {
            const int n = q.record().count();
            for (int c = 0; c < n; ++c) {
                q.value(c);
            }
            ++rows;
        }
        // finish() releases the result so the same prepared statement can be run again in the next
        // repetition.
        q.finish();
        return rows;
    }

    // Runs a then b `runs` times, alternating which goes first, after one warm-up of each.
    static void alternate(int runs, Beside& r, const std::function<void(int)>& module,
                          const std::function<void(int)>& raw) {
        // The index -1 marks a warm-up run that is not timed. typedKey() and the top-up's probe()
        // both accept it.
        module(-1);
        raw(-1);
        for (int k = 0; k < runs; ++k) {
            // Even runs time the module first and odd runs time the raw statements first, so
            // neither side always runs second on a warmer cache.
            if (k % 2) {
                r.raw << timeMs([&] { raw(k); });
                r.module << timeMs([&] { module(k); });
            } else {
                r.module << timeMs([&] { module(k); });
                r.raw << timeMs([&] { raw(k); });
            }
        }
    }

    QString typedKey(int k, qint64* index) const {
        // The seed depends only on k. The module and the raw side therefore look up the same key
        // in the same run, while each run draws a different card.
        QRandomGenerator random(static_cast<quint32>(1000 + k));
        *index = random.bounded(m_options.cards);
        // The key type follows the parity of k: odd runs type a phone number such as "139" plus
        // the eight-digit index, and even runs type the card number cardBase+index.
        return k % 2 ? QStringLiteral("139%1").arg(*index, 8, 10, QLatin1Char('0'))
                     : QString::number(cardBase + *index);
    }

    Beside memberCheckBeside() {
        say(QStringLiteral("[%1] member check beside raw SQL").arg(m_backend));
        // The goal is a ratio of 1.0 on PostgreSQL and 1.2 on SQLite.
        Beside r{m_backend, QStringLiteral("member check"), {}, {}, isPostgres() ? 1.0 : 1.2};
        // The raw look-up matches either the card number or the phone, and sorts an exact
        // card-number match first. Its first row is therefore the card that was meant, even when
        // the typed key is a phone number.
        QSqlQuery card = prepared(
            QStringLiteral("SELECT c.*, l.LevelName, l.ZkRate, l.NeedToLevel FROM CardInfo c "
                           "JOIN ctLevel l ON l.Auid = c.LevelId "
                           "WHERE c.CardNo = :CNo OR c.Tel = :CNo "
                           "ORDER BY CASE WHEN c.CardNo = :CNo THEN 0 ELSE 1 END, c.CardNo"));
        QSqlQuery balance = prepared(Tdmm::BalanceSql());
        QSqlQuery points = prepared(Tdmm::PointsSql());
        alternate(
            m_options.repeat, r,
            [&](int k) {
                qint64 index = 0;
                const QString typed = typedKey(k, &index);
                if (!m_dmm->OpenCheckMember(typed)) {
                    throw AppError(QStringLiteral("card %1 not found").arg(typed));
                }
                m_dmm->aqyCheckMember->money(QStringLiteral("Yue"));
                m_dmm->aqyCheckMember->money(QStringLiteral("Jifen"));
            },
            [&](int k) {
                qint64 index = 0;
                const QString typed = typedKey(k, &index);
                card.bindValue(QStringLiteral(":CNo"), typed);
                run(card);
                if (!card.next()) {
                    throw AppError(QStringLiteral("card %1 not found").arg(typed));
                }
                const QString cardNo = card.value(QStringLiteral("CardNo")).toString();
                // Any further matching rows are skipped so that finish() leaves the statement
                // ready for its next run.
                while (card.next()) {
                }
                card.finish();
                // Balance and points are bound to the CardNo that was found, not to the typed key,
                // because the typed key may be a phone number.
                for (QSqlQuery* q : {&balance, &points}) {
                    q->bindValue(QStringLiteral(":CNo"), cardNo);
                    run(*q);
                    drain(*q);
                }
            });
        return r;
    }

    Beside cardFileBeside() {
        say(QStringLiteral("[%1] card file beside raw SQL").arg(m_backend));
        Beside r{m_backend, QStringLiteral("card file, every card"), {}, {}, 1.2};
        // The module and the raw side run this same SQL, so both read every card in CardNo order,
        // and each checks that the count equals the number of cards.
        const QString sql = Tdmm::CardinfoSql() + QStringLiteral(" ORDER BY CardNo");
        QSqlQuery raw = prepared(sql);
        alternate(
            m_options.cardFileRuns, r,
            [&](int) {
                m_dmm->aqyCardinfo->open(sql, {});
                if (m_dmm->aqyCardinfo->recordCount() != m_options.cards) {
                    throw AppError(QStringLiteral("card file has %1 rows")
                                       .arg(m_dmm->aqyCardinfo->recordCount()));
                }
                m_dmm->aqyCardinfo->close();
            },
            [&](int) {
                // For the raw side the timer covers the exec and the reading of every value.
                run(raw);
                if (drain(raw) != m_options.cards) {
                    throw AppError(QStringLiteral("raw card file is short"));
                }
            });
        return r;
    }

    // A whole top-up of 1.0 on a probe card (no waits between its steps), beside its statements:
    // the transaction, the lock, the balance and points, the retired check, the bill number, the
    // server's time, the row, the commit and the read-back.
    Beside topUpBeside() {
        say(QStringLiteral("[%1] top-up beside raw SQL").arg(m_backend));
        // The goal is a ratio of 1.5.
        Beside r{m_backend, QStringLiteral("top-up (lock to confirmation)"), {}, {}, 1.5};
        const QString cipherKey = BenchStore::cipherKey();
        const TopUp::Who who{1001, 1001, cipherKey};
        const std::optional<TopUp::Amount> amount = TopUp::ParseAmount(QStringLiteral("1"));
        // The amount text "1" is encrypted with the store's cipher key, as the module does. If
        // encryption gives no value, the raw rows carry an empty string.
        const QString vkr = DesEncryptHex(amount->text, cipherKey).value_or(QString());
        QSqlQuery lock = prepared(
            QStringLiteral("SELECT CardNo, Pname, Tel, CardState, InvaildDate, Pwd, LevelId, "
                           "IsInvaildDate, IsPwd FROM CardInfo WHERE CardNo = :CNo") +
            (isPostgres() ? QStringLiteral(" FOR UPDATE") : QString()));
        QSqlQuery sums = prepared(Tdmm::BalanceAndPointsSql());
        QSqlQuery retired = prepared(QStringLiteral("SELECT 1 FROM BlackList WHERE CardNo = :CNo"));
        // An upsert that returns the new counter. The first call for kind "CZ" inserts 1, and each
        // later call adds 1 to the stored value.
        QSqlQuery serial = prepared(QStringLiteral(
            "INSERT INTO BillSerial (Kind, LastSerial) VALUES (:kind, 1) "
            "ON CONFLICT (Kind) DO UPDATE SET LastSerial = BillSerial.LastSerial + 1 "
            "RETURNING LastSerial"));
        QSqlQuery now = prepared(
            isPostgres() ? QStringLiteral("SELECT to_char(clock_timestamp(), "
                                          "'YYYY-MM-DD HH24:MI:SS') AS ServerDateTime")
                         : QStringLiteral("SELECT datetime('now', 'localtime') AS ServerDateTime"));
        QSqlQuery insert = prepared(
            QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                           "ShopNo, UserNo, GUIDSTR, ModifyState, Remark, vkr) "
                           "VALUES (:CardNo, :Rvalue, 1, :Rdate, :Rsn, :ShopNo, :UserNo, "
                           ":GUIDSTR, 'N', :Remark, :vkr)"));
        QSqlQuery check =
            prepared(QStringLiteral("SELECT 1 FROM RechargeRecords WHERE GUIDSTR = :GUIDSTR"));
        // Runs cycle through the probe cards. With 200 probes, run 205 uses cardBase+5, and the
        // warm-up (k = -1) uses cardBase. The module and the raw side hit the same card in the
        // same run.
        auto probe = [&](int k) { return QString::number(cardBase + (k < 0 ? 0 : k) % m_probes); };
        alternate(
            m_options.repeat, r,
            [&](int k) {
                // The two callbacks are no-ops, so nothing waits between steps. Any outcome that
                // is not confirmed throws with its reason.
                const TopUp::Outcome out = TopUp::Run(
                    *m_dmm, who, probe(k), *amount, [](const QString&) {}, [](int) {});
                if (!out.confirmed) {
                    throw AppError(QStringLiteral("top-up failed: ") + out.reason);
                }
            },
            [&](int k) {
                const QString cardNo = probe(k);
                // The lock, the sums, the bill number and the row all happen inside this
                // transaction. The read-back comes after the commit.
                StoreTransaction unit(db());
                lock.bindValue(QStringLiteral(":CNo"), cardNo);
                run(lock);
                drain(lock);
                sums.bindValue(QStringLiteral(":CNo"), cardNo);
                run(sums);
                sums.next();
                // Only column 0, the balance, is used. If no value comes back, the remark below
                // starts from a default Money.
                const std::optional<Money> balance = Money::fromVariant(sums.value(0));
                sums.finish();
                retired.bindValue(QStringLiteral(":CNo"), cardNo);
                run(retired);
                drain(retired);
                serial.bindValue(QStringLiteral(":kind"), QStringLiteral("CZ"));
                run(serial);
                serial.next();
                const qlonglong n = serial.value(0).toLongLong();
                serial.finish();
                run(now);
                now.next();
                const QString date = now.value(0).toString();
                now.finish();
                const QString guid = Tdmm::NewGuidStr();
                insert.bindValue(QStringLiteral(":CardNo"), cardNo);
                insert.bindValue(QStringLiteral(":Rvalue"), amount->value.toBindValue());
                insert.bindValue(QStringLiteral(":Rdate"), date);
                // The bill number is "CZ1001" followed by the counter padded to six digits; for
                // example, 42 gives "CZ1001000042".
                insert.bindValue(QStringLiteral(":Rsn"),
                                 QStringLiteral("CZ1001%1").arg(n, 6, 10, QLatin1Char('0')));
                insert.bindValue(QStringLiteral(":ShopNo"), 1001);
                insert.bindValue(QStringLiteral(":UserNo"), 1001);
                insert.bindValue(QStringLiteral(":GUIDSTR"), guid);
                // The remark holds the balance after the top-up; for example, a balance of 10.00
                // plus 1.00 gives "11.00".
                insert.bindValue(QStringLiteral(":Remark"),
                                 (balance.value_or(Money()) + amount->value).toString());
                insert.bindValue(QStringLiteral(":vkr"), vkr);
                run(insert);
                if (insert.numRowsAffected() != 1) {
                    throw AppError(QStringLiteral("raw top-up wrote no row"));
                }
                insert.finish();
                // The read-back runs after the commit. It must find exactly one row with this
                // run's new GUID, otherwise the run throws.
                unit.commit();
                check.bindValue(QStringLiteral(":GUIDSTR"), guid);
                run(check);
                if (drain(check) != 1) {
                    throw AppError(QStringLiteral("raw top-up row missing"));
                }
            });
        return r;
    }

    // Returns the first column of the first row, or an invalid QVariant when there is no row. It
    // then finishes the statement so it can run again.
    static QVariant first(QSqlQuery& q, const QVariantList& values) {
        run(q, values);
        const QVariant v = q.next() ? q.value(0) : QVariant();
        q.finish();
        return v;
    }

    // The raw checkout. Inside one transaction it reads the server time, the card (locked on
    // PostgreSQL), the balance, the points and the current level's threshold. It then writes the
    // deduction, the lines and the earned points, and moves the card up to the highest level those
    // points reach.
    void rawCheckout(RawCheckout& raw, const SaleCheckout::Payment& p) {
        const QString guid = Tdmm::NewGuidStr();
        const QString vkr = DesEncryptHex(p.amountText, BenchStore::cipherKey()).value();
        StoreTransaction unit(db());
        const QString time = first(raw.now, {}).toString();
        run(raw.card, {p.cardNo});
        if (!raw.card.next()) {
            throw AppError(QStringLiteral("no card"));
        }
        // This is LevelId, column 6 of the card statement. It selects the threshold that the level
        // search starts above.
        const int levelId = raw.card.value(6).toInt();
        raw.card.finish();
        raw.balance.bindValue(QStringLiteral(":c"), p.cardNo);
        run(raw.balance, {});
        const Money balance = raw.balance.next()
                                  ? Money::fromVariant(raw.balance.value(0)).value_or(Money())
                                  : Money();
        raw.balance.finish();
        // A missing points or threshold value counts as a default Money, so a card without any
        // rows of either still checks out.
        const Money points = Money::fromVariant(first(raw.points, {p.cardNo})).value_or(Money());
        const Money threshold = Money::fromVariant(first(raw.level, {levelId})).value_or(Money());
        // The deduction row stores the balance left after payment in Remark; for example, 10.00
        // minus 1.00 gives "9.00".
        run(raw.deduction, {p.cardNo, p.amount.toBindValue(), time, p.bill, p.shopNo, p.userNo,
                            guid, (balance - p.amount).toString(), vkr, p.memo});
        for (const SaleCheckout::Line& l : p.lines) {
            run(raw.line, {guid, l.Barcode, l.Goodsname, l.Qty->toBindValue(), l.Danwei,
                           l.OldPrice->toBindValue(), l.Price->toBindValue(), l.Employee,
                           l.Ticheng->toBindValue()});
        }
        // The points earned are the amount divided by the first JifenRate row. A payment of 1.00
        // at rate 1 earns 1.00.
        const Money rate = Money::fromVariant(first(raw.rate, {})).value();
        const Money earned = *p.amount.dividedBy(rate);
        run(raw.earned,
            {time, p.cardNo, earned.toBindValue(), p.bill, Sale::PointsRemark(rate), p.shopNo});
        run(raw.levels, {threshold.toBindValue()});
        std::optional<int> reached;
        // Each level whose threshold fits under points plus earned overwrites reached, so the last
        // fitting level wins. In the level-change round, with 50.00 points plus 1.00 earned, the
        // 50.5 level fits and the 100000 level does not.
        while (raw.levels.next()) {
            if (Money::fromVariant(raw.levels.value(1)).value_or(Money()) <= points + earned) {
                reached = raw.levels.value(0).toInt();
            }
        }
        raw.levels.finish();
        if (reached) {
            run(raw.update, {*reached, p.cardNo});
        }
        unit.commit();
    }

    // A member's ticket of three lines with points; with levelChange each payment also moves the
    // card to the level just above its points (its level is put back between runs, untimed).
    QList<Result> checkout(bool levelChange) {
        const QString what = levelChange ? QStringLiteral("checkout, 3 lines, points, level change")
                                         : QStringLiteral("checkout, 3 lines, points");
        say(QStringLiteral("[%1] %2").arg(m_backend, what));
        // The round number goes into the bill numbers, so the two checkout rounds never repeat a
        // bill.
        ++m_checkoutRound;
        // Probe cards hold 50.00 points; paying 1.00 at rate 1 reaches 51.00.
        ExecChange(db(), QStringLiteral("DELETE FROM ctLevel WHERE Auid > 1"));
        if (levelChange) {
            ExecChange(db(), QStringLiteral("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) "
                                            "VALUES ('银卡', 0.9, 50.5), ('金卡', 0.8, 100000)"));
        }
        RawCheckout raw(db());
        // A fixed seed, so every run of the benchmark checks out the same sequence of probe cards.
        QRandomGenerator random(7);
        Result timed{m_backend, what, {}, {}};
        // Setting baselineOf to the module operation's name lets main() print the pair's ratio
        // after the table.
        Result baseline{m_backend, QStringLiteral("raw: ") + what, {}, what};
        for (int k = 0; k < m_options.repeat; ++k) {
            const QString card = QString::number(cardBase + random.bounded(m_probes));
            // Each repeat first puts the card back to level 1, untimed, so the level search always
            // starts from the same level.
            ExecChange(db(), QStringLiteral("UPDATE CardInfo SET LevelId = 1 WHERE CardNo = :c"),
                       {{QStringLiteral("c"), card}});
            // The points rows written by earlier benchmark checkouts (bills starting "KF1001B")
            // are removed, untimed, so the card starts again from its loaded points.
            ExecChange(db(),
                       QStringLiteral("DELETE FROM Jifentable WHERE CardNo = :c AND "
                                      "JifenNoStr LIKE 'KF1001B%'"),
                       {{QStringLiteral("c"), card}});
            // The module's payment carries 'S' in its bill. The raw side builds its own payment
            // with 'R', so the two never write the same bill number.
            const SaleCheckout::Payment p = payment(card, k, false);
            // Alternate which goes first, so that neither always finds the cache warmer.
            const auto ours = [&] {
                timed.ms << timeMs([&] {
                    const SaleCheckout::Outcome out = SaleCheckout::Record(*m_dmm, p);
                    if (out.result != SaleCheckout::Result::Recorded) {
                        throw AppError(QStringLiteral("checkout failed: ") + out.reason);
                    }
                });
            };
            const auto plain = [&] {
                const SaleCheckout::Payment q = payment(card, k, true);
                baseline.ms << timeMs([&] { rawCheckout(raw, q); });
            };
            // The order alternates with the parity of k. Between the two checkouts the card goes
            // back to level 1, untimed, so the second checkout also has a level change to make.
            if (k % 2) {
                ours();
                ExecChange(db(),
                           QStringLiteral("UPDATE CardInfo SET LevelId = 1 WHERE CardNo = :c"),
                           {{QStringLiteral("c"), card}});
                plain();
            } else {
                plain();
                ExecChange(db(),
                           QStringLiteral("UPDATE CardInfo SET LevelId = 1 WHERE CardNo = :c"),
                           {{QStringLiteral("c"), card}});
                ours();
            }
        }
        return {timed, baseline};
    }

    // A payment of 1.00 (100 cents), which matches the amount text "1" that gets encrypted.
    SaleCheckout::Payment payment(const QString& card, int k, bool raw) const {
        SaleCheckout::Payment p;
        p.cardNo = card;
        p.amount = Money::fromCents(100);
        p.amountText = QStringLiteral("1");
        p.memo = QStringLiteral("bench");
        // For example, the second round (m_checkoutRound 2) at k 7 on the raw side gives
        // "KF1001BR200007".
        p.bill =
            QStringLiteral("KF1001B%1%2").arg(raw ? 'R' : 'S').arg(k + m_checkoutRound * 100000);
        p.shopNo = 1001;
        p.userNo = 1001;
        p.cipherKey = BenchStore::cipherKey();
        SaleCheckout::Line l;
        l.Barcode = QStringLiteral("1001");
        l.Goodsname = QStringLiteral("剪发");
        l.Danwei = QStringLiteral("次");
        l.Employee = QStringLiteral("Tom");
        l.Qty = Money::fromCents(100);
        l.OldPrice = Money::fromCents(50);
        l.Price = Money::fromCents(40);
        l.Ticheng = Money::fromCents(5);
        // Three copies of one line; the third is then given a price of 20 cents instead of 40.
        p.lines = {l, l, l};
        p.lines[2].Price = Money::fromCents(20);
        return p;
    }

    Result yearEnd() {
        // Only RunYearClear is timed.
        Result r{m_backend, QStringLiteral("year-end carry-forward"), {}};
        for (int k = 0; k < m_options.yearEndRuns; ++k) {
            // Every run after the first clears the three journal tables, then reloads the probe
            // rows and the whole journal and refreshes the statistics, all untimed. Each timed
            // carry-forward therefore starts from the same data.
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

    // The declaration order of these fields is the order the constructor initialises them in,
    // which is what m_store relies on.
    QString m_backend;
    Options m_options;
    BenchStore m_store;
    Tdmm* m_dmm = nullptr;
    // Set by run(). Until then the value is 1, so the bounds drawn from it are never zero.
    qint64 m_probes = 1;
    QList<Beside> m_beside;
    // Counts the checkout() calls, so the first round is 1 and the second is 2.
    int m_checkoutRound = 0;
};

// Returns false on an unknown flag, a flag missing its value, a number that does not parse, an
// out-of-range count or an unknown backend; main() then prints the usage.
bool parse(const QStringList& args, Options* o) {
    // Read before the flags, so --pg wins whenever it is given.
    o->pg = qEnvironmentVariable("PARVANE_TEST_PG");
    QString backend = QStringLiteral("both");
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // A missing value comes back as an empty string. That fails toLongLong or toInt through
        // ok, and --backend treats it as an unknown backend.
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
    // Every count needs at least one run, there must be at least 10 cards, and rows may be 0.
    if (o->cards < 10 || o->rows < 0 || o->repeat < 1 || o->cardFileRuns < 1 ||
        o->yearEndRuns < 1) {
        return false;
    }
    // With "both", SQLite always runs and PostgreSQL runs only when a connection string is known.
    // Without one, a notice is printed instead of failing.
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
    // Naming postgresql explicitly without a connection string is an error, not a silent skip.
    if (o->backends.contains(QStringLiteral("postgresql")) && o->pg.isEmpty()) {
        return false;
    }
    return true;
}

// Prints one row per comparison, with the two medians, their ratio, the goal and the number of
// module runs.
void printBesides(QTextStream& out, const QList<Beside>& besides) {
    out << QStringLiteral("\ndata module beside raw SQL (same run, same store and connection)\n");
    out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
               .arg(QStringLiteral("backend"), -10)
               .arg(QStringLiteral("path"), -30)
               .arg(QStringLiteral("module ms"), 12)
               .arg(QStringLiteral("raw ms"), 12)
               .arg(QStringLiteral("ratio"), 7)
               .arg(QStringLiteral("goal"), 6)
               .arg(QStringLiteral("runs"), 5);
    for (const Beside& b : besides) {
        const double module = median(b.module);
        const double raw = median(b.raw);
        // A raw median of 0 gives a ratio of 0, which never shows as over the goal.
        const double ratio = raw > 0 ? module / raw : 0;
        // For example, a module median of 3.000 ms against a raw median of 2.000 ms gives 1.50.
        // That does not exceed the top-up goal of 1.5x, so no flag is printed.
        out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7%8\n")
                   .arg(b.backend, -10)
                   .arg(b.operation, -30)
                   .arg(module, 12, 'f', 3)
                   .arg(raw, 12, 'f', 3)
                   .arg(ratio, 7, 'f', 2)
                   .arg(QStringLiteral("%1x").arg(b.goal, 0, 'f', 1), 6)
                   .arg(b.module.size(), 5)
                   .arg(ratio <= b.goal ? QString() : QStringLiteral("  over the goal"));
    }
}

} // namespace

// Exit code 2 means bad arguments, 1 means a failure while timing, and 0 means the tables were
// printed.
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
    QList<Beside> besides;
    try {
        // The backends run one after another, each with its own StoreBench and store, and each is
        // destroyed before the next begins.
        for (const QString& backend : options.backends) {
            StoreBench bench(backend, options);
            results << bench.run();
            besides << bench.besideResults();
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
    // The table gives the median and the minimum of each operation's runs, including the raw
    // checkout baselines.
    for (const Result& r : results) {
        out << QStringLiteral("%1  %2  %3  %4  %5\n")
                   .arg(r.backend, -10)
                   .arg(r.operation, -42)
                   .arg(median(r.ms), 12, 'f', 3)
                   .arg(*std::min_element(r.ms.begin(), r.ms.end()), 12, 'f', 3)
                   .arg(r.ms.size(), 5);
    }
    printBesides(out, besides);
    // Each raw checkout baseline is paired with the module result of the same backend whose
    // operation it names, and the ratio of their medians is printed on one line.
    for (const Result& raw : results) {
        if (raw.baselineOf.isEmpty()) {
            continue;
        }
        for (const Result& r : results) {
            if (r.backend == raw.backend && r.operation == raw.baselineOf) {
                out << QStringLiteral("%1  %2  %3 ms / raw %4 ms = %5x\n")
                           .arg(r.backend, -10)
                           .arg(r.operation, -42)
                           .arg(median(r.ms), 0, 'f', 3)
                           .arg(median(raw.ms), 0, 'f', 3)
                           .arg(median(r.ms) / median(raw.ms), 0, 'f', 2);
            }
        }
    }
    return 0;
}
