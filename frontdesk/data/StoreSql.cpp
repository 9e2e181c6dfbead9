#include "StoreSql.h"

#include <QSqlDriver>
#include <QSqlError>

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

QSqlQuery ExecStatement(const QSqlDatabase& db, const QString& sql, const StoreParams& params) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        // Statements without parameters run as they stand: PostgreSQL prepares only queries
        // and row changes, not CREATE, DROP or TRUNCATE.
        if (!q.exec(sql)) {
            QString text = errorText(q.lastError());
            q.finish();
            throw StoreError(text);
        }
        return q;
    }
    if (!q.prepare(sql)) {
        throw StoreError(errorText(q.lastError()));
    }
    for (const auto& [name, value] : params) {
        q.bindValue(QLatin1Char(':') + name, value);
    }
    if (!q.exec()) {
        QString text = errorText(q.lastError());
        q.finish();
        throw StoreError(text);
    }
    return q;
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
