/*
 * Reads the store's schema scripts from compiled Qt resources, splits them into single statements
 * to create an empty store, and parses the PostgreSQL script's CREATE TABLE blocks into a
 * per-column list. That list is built once per process and answers text-width and table-name
 * queries. Create depends on BackendOf and ExecChange from the SQL layer, and every statement runs
 * on the caller's connection.
 */
#include "StoreSchema.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

// Registers the resource bundle named store_schema so that the ":/store/..." paths open. Script
// calls this on each read.
static void initStoreSchemaResources() {
    Q_INIT_RESOURCE(store_schema);
}

namespace StoreSchema {

namespace {

// One column line of a CREATE TABLE block, kept in script order. For a varchar column, width holds
// its declared length.
struct Column {
    QString table;
    QString name;
    int width; // 0 text, -1 not text
};

// Parses line by line. A "CREATE TABLE name" line opens a table, a line starting with ")" closes
// it, and each indented "name type" line in between becomes a column. For example, "  CardNo
// varchar(100)," gives 100, "  Remark text" gives 0 and "  Auid integer" gives -1.
QList<Column> parseColumns(const QString& script) {
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^\\s+\\w+\\s+varchar\\((\\d+)\\)"));
    static const QRegularExpression anyColumn(QStringLiteral("^\\s+(\\w+)\\s+(\\w+)"));
    QList<Column> columns;
    QString table;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        QRegularExpressionMatch m = createTable.match(line);
        if (m.hasMatch()) {
            table = m.captured(1);
            continue;
        }
        // Only a ")" in the first position ends the block, so the indented lines inside it never
        // end the table early.
        if (line.startsWith(QLatin1Char(')'))) {
            table.clear();
            continue;
        }
        if (table.isEmpty()) {
            continue;
        }
        m = anyColumn.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        const QString type = m.captured(2).toLower();
        int width = -1;
        if (type == QLatin1String("varchar")) {
            width = column.match(line).captured(1).toInt();
        } else if (type == QLatin1String("text")) {
            width = 0;
        }
        columns.append({table, m.captured(1), width});
    }
    return columns;
}

// The function-local static is parsed on first use. If Script throws, the exception propagates,
// and C++ tries the initialisation again on the next call.
const QList<Column>& schemaColumns() {
    // The PostgreSQL script is the one whose widths the server enforces.
    static const QList<Column> columns = parseColumns(Script(StoreBackend::Postgres));
    return columns;
}

} // namespace

// Throws StoreError when the resource cannot be opened. The file's bytes are decoded as UTF-8.
QString Script(StoreBackend backend) {
    initStoreSchemaResources();
    QFile file(backend == StoreBackend::Postgres ? QStringLiteral(":/store/postgresql.sql")
                                                 : QStringLiteral(":/store/sqlite.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw StoreError(QStringLiteral("The store's schema script is missing."));
    }
    return QString::fromUtf8(file.readAll());
}

// A statement ends at a line whose trimmed text ends with ";", and that ";" is removed. Lines are
// kept raw, with their indentation. For example, "CREATE TABLE a (\n  x int\n);" becomes "CREATE
// TABLE a (\n  x int\n)". Only whole lines starting with "--" are dropped. Text left after the
// last ";" becomes one final statement.
QStringList Statements(const QString& script) {
    QStringList statements;
    QString current;
    for (const QString& rawLine : script.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--"))) {
            continue;
        }
        current += rawLine + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            statements.append(current);
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) {
        statements.append(current.trimmed());
    }
    return statements;
}

// Each statement runs without parameters, so it executes unprepared. The first failure throws, and
// any statements already run stay applied unless the caller's transaction rolls them back.
void Create(const QSqlDatabase& db) {
    for (const QString& statement : Statements(Script(BackendOf(db)))) {
        ExecChange(db, statement);
    }
}

// Widths always come from the PostgreSQL script, whatever backend the connection uses. The scan is
// linear, and the first match wins.
int TextWidth(const QString& table, const QString& column) {
    for (const Column& c : schemaColumns()) {
        if (c.table.compare(table, Qt::CaseInsensitive) == 0 &&
            c.name.compare(column, Qt::CaseInsensitive) == 0) {
            return c.width;
        }
    }
    return -1;
}

// Names are kept in order of first appearance. The duplicate check is case-sensitive.
QStringList Tables() {
    QStringList tables;
    for (const Column& c : schemaColumns()) {
        if (!tables.contains(c.table)) {
            tables.append(c.table);
        }
    }
    return tables;
}

} // namespace StoreSchema
