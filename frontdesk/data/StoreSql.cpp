#include "StoreSql.h"

#include "DatabaseSettings.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <unordered_map>
#include <vector>

namespace {

QString errorText(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

void runPlain(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        throw StoreError(errorText(q.lastError()));
    }
    q.finish();
}

} // namespace

StoreBackend BackendOf(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL") ? StoreBackend::Postgres
                                                     : StoreBackend::Sqlite;
}

QString DateTimeText(const QDateTime& time) {
    if (!time.isValid()) {
        return QString();
    }
    const QDate d = time.date();
    const QTime t = time.time();
    if (d.year() < 0 || d.year() > 9999) {
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Written by hand: the records pages read one for every row of the larger stores.
    char text[19];
    auto put = [&text](int at, int value, int digits) {
        for (int k = digits - 1; k >= 0; --k) {
            text[at + k] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, d.year(), 4);
    text[4] = '-';
    put(5, d.month(), 2);
    text[7] = '-';
    put(8, d.day(), 2);
    text[10] = ' ';
    put(11, t.hour(), 2);
    text[13] = ':';
    put(14, t.minute(), 2);
    text[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(text, sizeof text);
}

QString DateText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString StoreText(const QVariant& value) {
    if (value.isNull()) {
        return QString();
    }
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return DateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

QDateTime StoreDateTime(const QVariant& value) {
    if (value.isNull()) {
        return QDateTime();
    }
    if (value.metaType().id() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    if (value.metaType().id() == QMetaType::QDate) {
        return value.toDate().startOfDay();
    }
    const QString text = value.toString().trimmed();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) {
            t = d.startOfDay();
        }
    }
    return t;
}

namespace {

// One session of a connection: the driver's handle (sqlite3*, PGconn*) and the number that
// OpenStoreConnection gives each open (the handle alone may come back at the same address).
struct Session {
    const void* handle = nullptr;
    qulonglong number = 0;
    bool operator==(const Session&) const = default;
};

Session sessionOf(const QSqlDriver* driver) {
    Session s;
    const QVariant handle = driver->handle();
    if (handle.isValid() && handle.metaType().sizeOf() == sizeof(void*)) {
        s.handle = *static_cast<const void* const*>(handle.constData());
    }
    s.number = driver->property(StoreSessionProperty).toULongLong();
    return s;
}

// The statements kept prepared on one connection. A child of the connection's driver: removing
// the connection destroys the driver and them with it (their results then no longer reach the
// driver, so nothing runs on a connection that is gone).
class PreparedStatements : public QObject {
public:
    explicit PreparedStatements(QSqlDriver* driver) : QObject(driver) { setObjectName(name()); }
    static QString name() { return QStringLiteral("StorePreparedStatements"); }

    std::unordered_map<QString, QSqlQuery> statements; // nodes: references stay valid
    Session session;                                   // the session they were prepared in
    // Statements that may no longer be run, kept until the driver goes: freeing one now would
    // send its DEALLOCATE to the server, which fails for a statement of an earlier session and
    // would break the transaction under way.
    std::vector<QSqlQuery> retired;

    void retire(std::unordered_map<QString, QSqlQuery>::iterator it) {
        retired.push_back(std::move(it->second));
        statements.erase(it);
    }
};

// Texts built from choices (searches, filters) could grow the set without end: past this many,
// the idle ones are let go.
constexpr std::size_t preparedLimit = 200;

// The connection's kept statements; nullptr when they cannot be kept (no open connection, or
// a driver that belongs to another thread).
PreparedStatements* preparedOf(const QSqlDatabase& db, bool create) {
    QSqlDriver* driver = db.driver();
    if (!driver || !driver->isOpen() || driver->thread() != QThread::currentThread()) {
        return nullptr;
    }
    auto* kept = static_cast<PreparedStatements*>(
        driver->findChild<QObject*>(PreparedStatements::name(), Qt::FindDirectChildrenOnly));
    const Session session = sessionOf(driver);
    if (kept && !(kept->session == session)) {
        // Closed and opened again: the old statements belong to the old session.
        while (!kept->statements.empty()) {
            kept->retire(kept->statements.begin());
        }
        kept->session = session;
    }
    if (!kept && create) {
        kept = new PreparedStatements(driver);
        kept->session = session;
    }
    return kept;
}

QSqlQuery prepareNew(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        throw StoreError(errorText(q.lastError()));
    }
    return q;
}

// The kept statement for sql, prepared now when new; nullptr when it cannot be kept.
QSqlQuery* keptStatement(const QSqlDatabase& db, const QString& sql) {
    PreparedStatements* kept = preparedOf(db, true);
    if (!kept) {
        return nullptr;
    }
    auto it = kept->statements.find(sql);
    if (it != kept->statements.end()) {
        return &it->second;
    }
    if (kept->statements.size() >= preparedLimit) {
        for (auto i = kept->statements.begin(); i != kept->statements.end();) {
            i = i->second.isActive() ? std::next(i) : kept->statements.erase(i);
        }
    }
    return &kept->statements.emplace(sql, prepareNew(db, sql)).first->second;
}

// A statement whose run failed is prepared afresh next time (a failure may be for good, such
// as PostgreSQL's plan that may not change its result type).
void forgetStatement(const QSqlDatabase& db, const QString& sql) {
    if (PreparedStatements* kept = preparedOf(db, false)) {
        const auto it = kept->statements.find(sql);
        if (it != kept->statements.end()) {
            kept->retire(it);
        }
    }
}

} // namespace

QSqlQuery ExecStatement(const QSqlDatabase& db, const QString& sql, const StoreParams& params) {
    if (params.isEmpty()) {
        // Statements without parameters run as they stand: PostgreSQL prepares only queries
        // and row changes, not CREATE, DROP or TRUNCATE.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            QString text = errorText(q.lastError());
            q.finish();
            throw StoreError(text);
        }
        return q;
    }
    QSqlQuery* kept = keptStatement(db, sql);
    QSqlQuery fresh;
    if (!kept || kept->isActive()) {
        // Not kept, or still being read by a caller (the same statement run again inside its
        // loop): a statement of its own.
        kept = nullptr;
        fresh = prepareNew(db, sql);
    }
    QSqlQuery& q = kept ? *kept : fresh;
    for (const auto& [name, value] : params) {
        q.bindValue(QLatin1Char(':') + name, value);
    }
    if (!q.exec()) {
        QString text = errorText(q.lastError());
        q.finish();
        if (kept) {
            forgetStatement(db, sql);
        }
        throw StoreError(text);
    }
    if (!kept) {
        return fresh;
    }
    // The caller reads the kept statement through a handle that shares it; finishing that
    // handle frees the kept one for the next run.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QSqlQuery(*kept);
    QT_WARNING_POP
}

QSqlQuery& PreparedStatement(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery* kept = keptStatement(db, sql);
    if (!kept) {
        throw StoreError(db.isOpen() ? QStringLiteral("The connection belongs to another thread.")
                                     : QStringLiteral("The connection is not open."));
    }
    return *kept;
}

void ForgetPreparedStatements(const QSqlDatabase& db) {
    QSqlDriver* driver = db.driver();
    if (!driver) {
        return;
    }
    if (auto* kept = static_cast<PreparedStatements*>(
            driver->findChild<QObject*>(PreparedStatements::name(), Qt::FindDirectChildrenOnly))) {
        kept->statements.clear();
    }
}

int PreparedStatementCount(const QSqlDatabase& db) {
    const PreparedStatements* kept = preparedOf(db, false);
    return kept ? static_cast<int>(kept->statements.size()) : 0;
}

int ExecChange(const QSqlDatabase& db, const QString& sql, const StoreParams& params) {
    QSqlQuery q = ExecStatement(db, sql, params);
    int n = q.numRowsAffected();
    q.finish();
    return n;
}

QVariant ExecScalar(const QSqlDatabase& db, const QString& sql, const StoreParams& params) {
    QSqlQuery q = ExecStatement(db, sql, params);
    QVariant v;
    if (q.next()) {
        v = q.value(0);
    }
    q.finish();
    return v;
}

StoreTransaction::StoreTransaction(QSqlDatabase db) : m_db(std::move(db)) {
    if (IsPostgres(m_db)) {
        if (!m_db.transaction()) {
            throw StoreError(errorText(m_db.lastError()));
        }
    } else {
        runPlain(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    }
    m_open = true;
}

StoreTransaction::~StoreTransaction() {
    if (m_open) {
        try {
            rollback();
        } catch (...) {
            // Nothing more can be done; the connection rolls back when it closes.
        }
    }
}

void StoreTransaction::commit() {
    if (!m_open) {
        return;
    }
    m_open = false;
    if (IsPostgres(m_db)) {
        if (!m_db.commit()) {
            QString text = errorText(m_db.lastError());
            m_db.rollback();
            throw StoreError(text);
        }
    } else {
        try {
            runPlain(m_db, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

void StoreTransaction::rollback() {
    if (!m_open) {
        return;
    }
    m_open = false;
    if (IsPostgres(m_db)) {
        m_db.rollback();
    } else {
        runPlain(m_db, QStringLiteral("ROLLBACK"));
    }
}

void LockTablesExclusive(const QSqlDatabase& db, const QStringList& tables) {
    if (!IsPostgres(db)) {
        return;
    }
    ExecChange(db, QStringLiteral("SET LOCAL lock_timeout = %1").arg(StoreTableLockWaitMs));
    ExecChange(db, QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE")
                       .arg(tables.join(QStringLiteral(", "))));
}

void EmptyTables(const QSqlDatabase& db, const QStringList& tables, bool restartIdentity) {
    if (IsPostgres(db)) {
        ExecChange(db, QStringLiteral("TRUNCATE %1%2")
                           .arg(tables.join(QStringLiteral(", ")),
                                restartIdentity ? QStringLiteral(" RESTART IDENTITY") : QString()));
        return;
    }
    for (const QString& table : tables) {
        ExecChange(db, QStringLiteral("DELETE FROM ") + table);
    }
}

QVariant TextParam(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QString LikeContains(const QString& typed) {
    QString escaped;
    escaped.reserve(typed.size() + 2);
    escaped += QLatin1Char('%');
    for (QChar c : typed) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}
