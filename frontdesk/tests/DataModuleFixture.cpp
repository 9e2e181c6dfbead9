/*
 * Builds a throwaway store for a test: setUp creates the shipped schema, either in a per-fixture
 * PostgreSQL catalog or in an embedded store under the fixture's temporary folder, then opens the
 * main data module on it. Extra connections and data modules take names prefixed by the main
 * connection's name, so fixtures never share Qt connection names. The add helpers insert journal,
 * card, points and sale rows with bound parameters, drawing bill numbers and timestamps from one
 * counter, m_bills. The destructor closes and removes every tracked connection before it drops the
 * PostgreSQL catalog.
 */
#include "DataModuleFixture.h"

#include "DesCipher.h"
#include "ShippedStore.h"
#include "TestPostgres.h"

#include <QUuid>

DataModuleFixture::DataModuleFixture(QString backend) : m_backend(std::move(backend)) {
    m_folder = m_dir.path();
}

// Each QSqlDatabase handle must be gone before removeDatabase. That is why the data module is
// reset first, and why the inner block below ends its handle before the name is removed.
DataModuleFixture::~DataModuleFixture() {
    if (m_dmm) {
        m_dmm->CloseConnection();
        const QString name = m_dmm->connectionName();
        m_dmm.reset();
        QSqlDatabase::removeDatabase(name);
    }
    for (const QString& name : m_connections) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Only a catalog this fixture created is dropped. A failed drop is swallowed because an
    // exception leaving a destructor would end the program; the embedded store goes with the
    // temporary directory.
    if (m_created && isPostgres()) {
        try {
            TestPostgres::dropDatabase(m_settings.Database);
        } catch (...) {
        }
    }
}

bool DataModuleFixture::setUp(QString* error) {
    // Ten hex digits of a fresh UUID (Id128 has no braces or hyphens) make both the catalog name
    // and the connection name unique, e.g. Sorvel_ followed by ten digits.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(10);
    if (isPostgres()) {
        m_settings.SqlServerIp = TestPostgres::serverEntry();
        m_settings.Database = QStringLiteral("Sorvel_") + id; // capitals kept, as "Sorvel"
        m_settings.LoginName = TestPostgres::passwordUser();
        m_settings.PassWrod = DesEncryptHex(TestPostgres::password(), cipherKey()).value();
        m_settings.WindowsNT = QStringLiteral("0");
    } else {
        m_settings.SqlServerIp = QStringLiteral("(local)");
        m_settings.Database = QStringLiteral("Sorvel");
        m_settings.WindowsNT = QStringLiteral("1");
    }
    try {
        ShippedStore::Create(m_settings, m_folder, cipherKey(),
                             QString::fromLatin1(initialPassword));
        // Set only after creation succeeds, so a failed Create leaves no catalog for the
        // destructor to drop. A failed open still leaves m_dmm for the destructor to close.
        m_created = true;
        m_dmm = std::make_unique<Tdmm>(QStringLiteral("cnn-") + id);
        if (!m_dmm->OpenConnection(m_settings, m_folder, cipherKey(), error)) {
            return false;
        }
    } catch (const AppError& e) {
        *error = e.message();
        return false;
    }
    return true;
}

// The name joins the main connection's name and `name`, e.g. cnn-<id>-other. It is tracked only
// once the open succeeds, and the destructor then closes it.
QSqlDatabase DataModuleFixture::openConnection(const QString& name) {
    const QString full = m_dmm->connectionName() + QLatin1Char('-') + name;
    QSqlDatabase db = PrepareStoreConnection(m_settings, m_folder, full, cipherKey());
    QString error;
    if (!OpenStoreConnection(db, &error)) {
        throw AppError(error);
    }
    m_connections.append(full);
    return db;
}

// Unlike openConnection, the returned module is not recorded in m_connections; the caller owns it
// and its connection.
std::unique_ptr<Tdmm> DataModuleFixture::openDataModule(const QString& name) {
    auto dmm = std::make_unique<Tdmm>(m_dmm->connectionName() + QLatin1Char('-') + name);
    QString error;
    if (!dmm->OpenConnection(m_settings, m_folder, cipherKey(), &error)) {
        throw AppError(error);
    }
    return dmm;
}

// Both backends name the trigger "injected", so only one table at a time can carry it. PostgreSQL
// needs a trigger function first, while SQLite raises the abort inside the trigger body.
void DataModuleFixture::injectFailure(const QString& table) {
    if (isPostgres()) {
        exec(QStringLiteral("CREATE FUNCTION injected() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$"));
        exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON %1 FOR EACH ROW "
                            "EXECUTE FUNCTION injected()")
                 .arg(table));
    } else {
        exec(QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON %1 "
                            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                 .arg(table));
    }
}

// PostgreSQL drops the trigger before the function it calls. SQLite trigger names are unique in
// the database, so the table is not named there.
void DataModuleFixture::dropFailure(const QString& table) {
    if (isPostgres()) {
        exec(QStringLiteral("DROP TRIGGER injected ON %1").arg(table));
        exec(QStringLiteral("DROP FUNCTION injected()"));
    } else {
        exec(QStringLiteral("DROP TRIGGER injected"));
    }
}

void DataModuleFixture::exec(const QString& sql, const StoreParams& params) {
    ExecChange(db(), sql, params);
}

// The timestamp reads m_bills before the bill number increments it: with m_bills at 0 the row is
// dated 10:00:00 and billed CZ1001T1. A given bill leaves m_bills unchanged, so rows with given
// bills repeat the same second.
void DataModuleFixture::addTopUp(const QString& cardNo, const QString& amount,
                                 const QString& bill) {
    exec(QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                        "UserNo, GUIDSTR, ModifyState) "
                        "VALUES (:c, :v, 1, :d, :b, 1001, 1001, :g, 'N')"),
         {{QStringLiteral("c"), cardNo},
          {QStringLiteral("v"), amount},
          {QStringLiteral("d"),
           QStringLiteral("2024-03-01 10:00:%1").arg(m_bills % 60, 2, 10, QLatin1Char('0'))},
          {QStringLiteral("b"), bill.isEmpty() ? QStringLiteral("CZ1001T%1").arg(++m_bills) : bill},
          {QStringLiteral("g"), Tdmm::NewGuidStr()}});
}

// Same as addTopUp but with RType 2 and a KF bill; sharing m_bills keeps drawn bills distinct
// across every helper.
void DataModuleFixture::addDeduction(const QString& cardNo, const QString& amount,
                                     const QString& bill) {
    exec(QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                        "UserNo, GUIDSTR, ModifyState) "
                        "VALUES (:c, :v, 2, :d, :b, 1001, 1001, :g, 'N')"),
         {{QStringLiteral("c"), cardNo},
          {QStringLiteral("v"), amount},
          {QStringLiteral("d"),
           QStringLiteral("2024-03-02 11:00:%1").arg(m_bills % 60, 2, 10, QLatin1Char('0'))},
          {QStringLiteral("b"), bill.isEmpty() ? QStringLiteral("KF1001T%1").arg(++m_bills) : bill},
          {QStringLiteral("g"), Tdmm::NewGuidStr()}});
}

// A null employee binds NULL, while an empty but non-null string stores empty text. OldPrice and
// Price both receive `price`.
void DataModuleFixture::addSaleLine(const QString& mid, const QString& goodsName,
                                    const QString& qty, const QString& price,
                                    const QString& employee, const QString& ticheng,
                                    const QString& barcode) {
    exec(QStringLiteral("INSERT INTO SaleTable (Mid, Barcode, Goodsname, Qty, Danwei, OldPrice, "
                        "Price, Employee, Ticheng, IsPrinted) "
                        "VALUES (:m, :b, :n, :q, '个', :p, :p2, :e, :t, NULL)"),
         {{QStringLiteral("m"), mid},
          {QStringLiteral("b"), barcode},
          {QStringLiteral("n"), goodsName},
          {QStringLiteral("q"), qty},
          {QStringLiteral("p"), price},
          {QStringLiteral("p2"), price},
          {QStringLiteral("e"), employee.isNull() ? QVariant() : QVariant(employee)},
          {QStringLiteral("t"), ticheng}});
}

void DataModuleFixture::addCancellation(int uType, const QString& cardNo, const QString& amount,
                                        const QString& bill) {
    // The Usn is drawn before the date, so here the seconds already include the increment: from
    // m_bills 0 the row gets ZX1001T1 dated 12:00:01.
    const QString usn = bill.isEmpty() ? QStringLiteral("ZX1001T%1").arg(++m_bills) : bill;
    exec(QStringLiteral("INSERT INTO UnRecharge (CardNo, Uvalue, UType, Udate, Usn, UnSn, ShopNo, "
                        "UserNo, GUIDSTR, ModifyState) "
                        "VALUES (:c, :v, :t, :d, :b, :o, 1001, 1001, :g, 'N')"),
         {{QStringLiteral("c"), cardNo},
          {QStringLiteral("v"), amount},
          {QStringLiteral("t"), uType},
          {QStringLiteral("d"),
           QStringLiteral("2024-03-03 12:00:%1").arg(m_bills % 60, 2, 10, QLatin1Char('0'))},
          {QStringLiteral("b"), usn},
          // A bill is cancelled at most once: each row cancels a bill of its own.
          {QStringLiteral("o"), QStringLiteral("X") + usn},
          {QStringLiteral("g"), Tdmm::NewGuidStr()}});
}

// Every points row carries the same fixed date and shop 1001; the bill is stored as given, without
// drawing from m_bills.
void DataModuleFixture::addPoints(int type, const QString& cardNo, const QString& points,
                                  const QString& bill) {
    exec(QStringLiteral("INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, JifenType, JifenNoStr, "
                        "ShopNo) VALUES (:d, :c, :p, :t, :b, 1001)"),
         {{QStringLiteral("d"), QStringLiteral("2024-03-04 09:00:00")},
          {QStringLiteral("c"), cardNo},
          {QStringLiteral("p"), points},
          {QStringLiteral("t"), type},
          {QStringLiteral("b"), bill}});
}

// An empty name or phone is stored as NULL rather than empty text. Each card starts in state 正常
// with ModifyState E.
void DataModuleFixture::addCard(const QString& cardNo, const QString& name, const QString& tel,
                                int levelId) {
    exec(QStringLiteral("INSERT INTO CardInfo (CardNo, Pname, Tel, CardState, LevelId, "
                        "RegisterDate, ShopNo, ModifyState, GuidStr) "
                        "VALUES (:c, :n, :t, '正常', :l, '2024-01-01 08:00:00', 1001, 'E', :g)"),
         {{QStringLiteral("c"), cardNo},
          {QStringLiteral("n"), name.isEmpty() ? QVariant() : QVariant(name)},
          {QStringLiteral("t"), tel.isEmpty() ? QVariant() : QVariant(tel)},
          {QStringLiteral("l"), levelId},
          {QStringLiteral("g"), Tdmm::NewGuidStr()}});
}

// Any rType other than 2 draws a CZ bill. A drawn bill joins prefix, shop and counter, e.g. rType
// 2 at shop 1002 with m_bills 4 gives KF1002T5. The returned GUIDSTR links sale lines added with
// addSaleLine.
QString DataModuleFixture::addMoneyRow(int rType, const QString& cardNo, const QString& amount,
                                       const QString& date, int userNo, int shopNo,
                                       const QString& bill) {
    const QString guid = Tdmm::NewGuidStr();
    const QString prefix = rType == 2 ? QStringLiteral("KF") : QStringLiteral("CZ");
    exec(
        QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, "
                       "UserNo, GUIDSTR, ModifyState) "
                       "VALUES (:c, :v, :t, :d, :b, :s, :u, :g, 'N')"),
        {{QStringLiteral("c"), cardNo},
         {QStringLiteral("v"), amount},
         {QStringLiteral("t"), rType},
         {QStringLiteral("d"), date},
         {QStringLiteral("b"),
          bill.isEmpty() ? QStringLiteral("%1%2T%3").arg(prefix).arg(shopNo).arg(++m_bills) : bill},
         {QStringLiteral("s"), shopNo},
         {QStringLiteral("u"), userNo},
         {QStringLiteral("g"), guid}});
    return guid;
}

QString DataModuleFixture::addCancellationRow(int uType, const QString& cardNo,
                                              const QString& amount, const QString& date,
                                              int userNo, int shopNo, const QString& bill) {
    const QString guid = Tdmm::NewGuidStr();
    // Any uType other than 2 draws a ZC bill, and the UnSn stored below is X followed by this Usn.
    const QString prefix = uType == 2 ? QStringLiteral("ZK") : QStringLiteral("ZC");
    const QString usn =
        bill.isEmpty() ? QStringLiteral("%1%2T%3").arg(prefix).arg(shopNo).arg(++m_bills) : bill;
    exec(QStringLiteral("INSERT INTO UnRecharge (CardNo, Uvalue, UType, Udate, Usn, UnSn, ShopNo, "
                        "UserNo, GUIDSTR, ModifyState) "
                        "VALUES (:c, :v, :t, :d, :b, :o, :s, :u, :g, 'N')"),
         {{QStringLiteral("c"), cardNo},
          {QStringLiteral("v"), amount},
          {QStringLiteral("t"), uType},
          {QStringLiteral("d"), date},
          {QStringLiteral("b"), usn},
          // A bill is cancelled at most once: each row cancels a bill of its own.
          {QStringLiteral("o"), QStringLiteral("X") + usn},
          {QStringLiteral("s"), shopNo},
          {QStringLiteral("u"), userNo},
          {QStringLiteral("g"), guid}});
    return guid;
}
