/*
 * Creates and looks up the store that a new installation starts with, either as an embedded SQLite
 * file or as a PostgreSQL catalog. Exists and Create branch on settings.isEmbedded(). The
 * PostgreSQL path uses a short-lived connection to a maintenance catalog to test for the named
 * catalog and create it, then opens the new catalog and builds it. The SQLite path builds the file
 * under a hidden temporary name and links it into place. Both paths build through buildStore, and
 * each connection gets a unique name that ScopedConnection drops from Qt's registry when it goes
 * out of scope.
 */
#include "ShippedStore.h"

#include "AppError.h"
#include "PasswordHash.h"
#include "StoreSchema.h"
#include "StoreSql.h"
#include "SystemSettings.h"
#include "Tdmm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ShippedStore {

namespace {

// The UUID suffix keeps concurrent callers from colliding on a Qt connection name, e.g.
// "shipped-store-maintenance-" followed by 32 hex digits.
QString uniqueConnectionName(const QString& purpose) {
    return QStringLiteral("shipped-store-%1-%2")
        .arg(purpose, QUuid::createUuid().toString(QUuid::Id128));
}

// Removes a connection from Qt's registry once every handle to it is gone.
class ScopedConnection {
public:
    explicit ScopedConnection(QSqlDatabase db)
        : m_db(std::move(db)), m_name(m_db.connectionName()) {}
    // The handle is closed and replaced by an empty one before removeDatabase, because Qt reports
    // a connection whose handles are still alive when it is removed.
    ~ScopedConnection() {
        if (m_db.isValid()) {
            m_db.close();
        }
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QSqlDatabase m_db;
    QString m_name;
};

// Rejects a blank name, a name containing a NUL character, or a name over 63 UTF-8 bytes, the
// length at which PostgreSQL shortens identifiers. This keeps the created catalog the one the
// settings name.
QString pgCatalogName(const DatabaseSettings& settings) {
    const QString name = settings.Database;
    if (name.trimmed().isEmpty() || name.contains(QChar(0)) || name.toUtf8().size() > 63) {
        throw AppError(QStringLiteral("\"%1\" is not a usable database name.").arg(name));
    }
    return name;
}

// Doubles each embedded double quote and wraps the result, so my"db becomes "my""db" and is taken
// literally by the DDL.
QString quotedIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A connection to the server's maintenance catalog with the settings' login.
QSqlDatabase openMaintenance(const DatabaseSettings& settings, const QString& programFolder,
                             const QString& cipherKey, const QString& connectionName) {
    // Tries the postgres catalog, then template1, and returns the first connection that opens.
    // When both fail, the error text of the first attempt is thrown.
    QString firstError;
    for (const QString& catalog : {QStringLiteral("postgres"), QStringLiteral("template1")}) {
        DatabaseSettings maintenance = settings;
        maintenance.Database = catalog;
        QSqlDatabase db =
            PrepareStoreConnection(maintenance, programFolder, connectionName, cipherKey);
        QString error;
        if (OpenStoreConnection(db, &error)) {
            return db;
        }
        if (firstError.isEmpty()) {
            firstError = error;
        }
    }
    throw AppError(firstError);
}

// A null scalar means pg_database has no row with exactly this name.
bool pgCatalogExists(const QSqlDatabase& maintenance, const QString& name) {
    return !ExecScalar(maintenance,
                       QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :name"),
                       {{QStringLiteral("name"), name}})
                .isNull();
}

// Commit is reached only when both the schema and the seed have been written without throwing.
void buildStore(const QSqlDatabase& db, const QString& initialPassword) {
    StoreTransaction unit(db);
    StoreSchema::Create(db);
    WriteSeed(db, initialPassword);
    unit.commit();
}

void createPostgres(const DatabaseSettings& settings, const QString& programFolder,
                    const QString& cipherKey, const QString& initialPassword) {
    const QString name = pgCatalogName(settings);
    const QString maintenanceName = uniqueConnectionName(QStringLiteral("maintenance"));
    {
        ScopedConnection maintenance(
            openMaintenance(settings, programFolder, cipherKey, maintenanceName));
        // An existing catalog is refused before any statement changes it.
        if (pgCatalogExists(maintenance.db(), name)) {
            throw AppError(
                QStringLiteral("The database \"%1\" already exists; it is used as it is.")
                    .arg(name));
        }
        // A name cannot be a parameter; quoted, it keeps its capitals and any character.
        // CREATE DATABASE refuses an existing name, so two installations cannot both create it.
        ExecChange(maintenance.db(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 "
                                                    "ENCODING 'UTF8'")
                                         .arg(quotedIdentifier(name)));
    }
    // From here on the catalog exists, so any failure falls to the catch below, which drops it.
    try {
        const QString storeName = uniqueConnectionName(QStringLiteral("store"));
        ScopedConnection store(
            PrepareStoreConnection(settings, programFolder, storeName, cipherKey));
        QString error;
        if (!OpenStoreConnection(store.db(), &error)) {
            throw AppError(error);
        }
        buildStore(store.db(), initialPassword);
    } catch (...) {
        // Leave no half-made catalog behind.
        try {
            // The connection name can be reused because the first connection was removed when its
            // block ended. WITH (FORCE) ends any session still attached so that the drop can
            // proceed.
            ScopedConnection maintenance(
                openMaintenance(settings, programFolder, cipherKey, maintenanceName));
            ExecChange(maintenance.db(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                             .arg(quotedIdentifier(name)));
        } catch (...) {
        }
        // Errors of the clean-up were swallowed above, so the caller sees the original failure.
        throw;
    }
}

void createSqlite(const DatabaseSettings& settings, const QString& programFolder,
                  const QString& initialPassword) {
    // The target path comes from EmbeddedStorePath. An existing file there is refused before
    // anything is written.
    const QString path = EmbeddedStorePath(programFolder, settings.Database);
    const QFileInfo target(path);
    if (target.exists()) {
        throw AppError(
            QStringLiteral("The store \"%1\" already exists; it is used as it is.").arg(path));
    }
    if (!QDir().mkpath(target.absolutePath())) {
        throw AppError(QStringLiteral("The folder \"%1\" cannot be created.")
                           .arg(QDir::toNativeSeparators(target.absolutePath())));
    }
    // Built under a name of its own and put in place only when complete, with a link that fails
    // when the store appeared meanwhile: the store's name never holds a half-made store and an
    // existing store is never replaced.
    const QString building = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".creating-") +
                             QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Removes the temporary file and the "-journal" file that SQLite may leave beside it. This
    // also runs after success, because the finished store stays reachable through the hard link at
    // path.
    auto removeBuilding = [&building] {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
    };
    {
        QFile file(building);
        // NewOnly fails when the temporary name is already taken, so the build only ever writes
        // into a file it made itself. SQLite opens the empty file as a new database.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw AppError(QStringLiteral("The store \"%1\" cannot be created: %2")
                               .arg(path, file.errorString()));
        }
    }
    try {
        {
            // The block ends the SQLite connection, closing the file, before the file is linked
            // into place.
            ScopedConnection store(QSqlDatabase::addDatabase(
                QStringLiteral("QSQLITE"), uniqueConnectionName(QStringLiteral("sqlite"))));
            store.db().setDatabaseName(building);
            if (!store.db().open()) {
                throw AppError(store.db().lastError().text());
            }
            buildStore(store.db(), initialPassword);
        }
        // link() gives the finished file a second name. It fails with EEXIST when a file appeared
        // at path after the check above, so an existing store is never overwritten.
        if (::link(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) !=
            0) {
            const int err = errno;
            if (err == EEXIST) {
                throw AppError(
                    QStringLiteral("The store \"%1\" already exists; it is used as it is.")
                        .arg(path));
            }
            throw AppError(QStringLiteral("The store \"%1\" cannot be created: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(err))));
        }
        removeBuilding();
    } catch (...) {
        // Any failure, including one from the build or the link, removes the temporary files and
        // rethrows.
        removeBuilding();
        throw;
    }
}

} // namespace

void WriteSeed(const QSqlDatabase& db, const QString& initialPassword) {
    // Gives 29 entries of "1", joined below by commas into "1,1,...,1".
    QStringList allRights;
    for (int i = 0; i < 29; ++i) {
        allRights.append(QStringLiteral("1"));
    }
    // Password1 and Password2 are hashed by separate calls, so crypto_pwhash_str's random salt
    // makes the two stored strings differ, though both verify against the initial password.
    ExecChange(db,
               QStringLiteral("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, "
                              "PowerStr, GUIDSTR, ModifyState) "
                              "VALUES (1001, :name, :p1, :p2, :rights, :guid, 'N')"),
               {{QStringLiteral("name"), QStringLiteral("管理员")},
                {QStringLiteral("p1"), PasswordHash::Hash(initialPassword)},
                {QStringLiteral("p2"), PasswordHash::Hash(initialPassword)},
                {QStringLiteral("rights"), allRights.join(QLatin1Char(','))},
                {QStringLiteral("guid"), Tdmm::NewGuidStr()}});
    ExecChange(db,
               QStringLiteral("INSERT INTO ShopInfo (ShopNo, ShopName, OwnerName, ShopAddr, "
                              "Remark, GUIDSTR, ModifyState) "
                              "VALUES (1001, :name, '', '', '', :guid, 'N')"),
               {{QStringLiteral("name"), QStringLiteral("总店")},
                {QStringLiteral("guid"), Tdmm::NewGuidStr()}});
    ExecChange(db,
               QStringLiteral("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel, ctMemo) "
                              "VALUES (:name, 1, 0, '')"),
               {{QStringLiteral("name"), QStringLiteral("普通会员")}});
    ExecChange(db, QStringLiteral("INSERT INTO JifenRate (JifenRate) VALUES (1)"));
    ExecChange(db, QStringLiteral("INSERT INTO OptionTable (olnyId, boolValue) VALUES (1, 0)"));
    ExecChange(db,
               QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) "
                              "VALUES ('', NULL, :name)"),
               {{QStringLiteral("name"), QStringLiteral("全部类别")}});
    // Each of the four kinds gets its own counter row, starting at 0.
    for (const char* kind : {"CZ", "KF", "ZC", "ZK"}) {
        ExecChange(db, QStringLiteral("INSERT INTO BillSerial (Kind, LastSerial) VALUES (:k, 0)"),
                   {{QStringLiteral("k"), QLatin1String(kind)}});
    }
}

// For an embedded store only the file's presence counts. For PostgreSQL the name is validated
// first, then looked up through a maintenance connection, and either step can throw AppError.
bool Exists(const DatabaseSettings& settings, const QString& programFolder,
            const QString& cipherKey) {
    if (settings.isEmbedded()) {
        return QFileInfo::exists(EmbeddedStorePath(programFolder, settings.Database));
    }
    const QString name = pgCatalogName(settings);
    ScopedConnection maintenance(openMaintenance(settings, programFolder, cipherKey,
                                                 uniqueConnectionName(QStringLiteral("exists"))));
    return pgCatalogExists(maintenance.db(), name);
}

void Create(const DatabaseSettings& settings, const QString& programFolder,
            const QString& cipherKey, const QString& initialPassword) {
    if (settings.isEmbedded()) {
        createSqlite(settings, programFolder, initialPassword);
    } else {
        createPostgres(settings, programFolder, cipherKey, initialPassword);
    }
}

// Takes the cipher key and the initial password from SystemSettings.
void Create(const DatabaseSettings& settings, const QString& programFolder) {
    Create(settings, programFolder, SystemSettings::CipherKey(), SystemSettings::InitialPassword());
}

// Exists and Create are separate steps. If the store appears between them, Create throws AppError
// instead of this returning false.
bool EnsureExists(const DatabaseSettings& settings, const QString& programFolder,
                  const QString& cipherKey, const QString& initialPassword) {
    if (Exists(settings, programFolder, cipherKey)) {
        return false;
    }
    Create(settings, programFolder, cipherKey, initialPassword);
    return true;
}

} // namespace ShippedStore
