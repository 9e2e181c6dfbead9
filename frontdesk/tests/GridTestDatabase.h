#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

// A scratch database for the grid tests: a SQLite file in a temporary folder, or a fresh
// PostgreSQL catalog on the test server, dropped again at the end. Tables are the test's own.
class GridTestDatabase {
public:
    explicit GridTestDatabase(const QString& backend);
    ~GridTestDatabase();
    GridTestDatabase(const GridTestDatabase&) = delete;
    GridTestDatabase& operator=(const GridTestDatabase&) = delete;

    // False with the reason when the database cannot be made.
    bool open(QString* error);
    QSqlDatabase db() const;
    bool isPostgres() const { return m_backend == QLatin1String("postgresql"); }

    // Runs a statement with bound values; throws AppError on failure.
    void exec(const QString& sql, const QVariantList& values = {});
    // Inserts many rows in one transaction.
    void insertRows(const QString& sql, const QList<QVariantList>& rows);

private:
    QString m_backend;
    QString m_connection;
    QString m_pgDatabase;
    std::unique_ptr<QTemporaryDir> m_folder;
};
