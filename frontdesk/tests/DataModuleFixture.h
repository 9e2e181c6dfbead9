#pragma once

#include "DatabaseSettings.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "TestPostgres.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A fresh shipped store on one backend ("sqlite" or "postgresql"), made by the shipped-store
// routine, with a data module connected to it. The store goes away with the fixture: the folder
// of the embedded store, or the PostgreSQL catalog (whose name has capitals, as "Sorvel" does).
class DataModuleFixture {
public:
    static constexpr const char* initialPassword = "574";
    static QString cipherKey() { return QStringLiteral("kelmira"); }

    explicit DataModuleFixture(QString backend);
    ~DataModuleFixture();
    DataModuleFixture(const DataModuleFixture&) = delete;
    DataModuleFixture& operator=(const DataModuleFixture&) = delete;

    // Creates the store and connects dmm; false with the reason when it cannot.
    bool setUp(QString* error);

    const QString& backend() const { return m_backend; }
    bool isPostgres() const { return m_backend == QLatin1String("postgresql"); }
    const QString& programFolder() const { return m_folder; }
    const DatabaseSettings& settings() const { return m_settings; }

    // The data module on the store, its connection named after the fixture.
    Tdmm& dmm() { return *m_dmm; }
    QSqlDatabase db() { return m_dmm->cnn; }

    // Another connection to the same store (another workstation); closed with the fixture.
    QSqlDatabase openConnection(const QString& name);

    // Another workstation's data module on the same store, its connection named after the
    // fixture and `name`.
    std::unique_ptr<Tdmm> openDataModule(const QString& name);

    // A trigger that makes every insert into the table fail, and its removal.
    void injectFailure(const QString& table);
    void dropFailure(const QString& table);

    // Writes rows as the feature pages do (every value a parameter). Throws StoreError.
    void exec(const QString& sql, const StoreParams& params = {});
    void addTopUp(const QString& cardNo, const QString& amount, const QString& bill = QString());
    void addDeduction(const QString& cardNo, const QString& amount,
                      const QString& bill = QString());
    void addCancellation(int uType, const QString& cardNo, const QString& amount,
                         const QString& bill = QString());
    void addPoints(int type, const QString& cardNo, const QString& points,
                   const QString& bill = QStringLiteral("无单号"));
    void addCard(const QString& cardNo, const QString& name = QString(),
                 const QString& tel = QString(), int levelId = 1);

    // A money journal row at a given time ("yyyy-MM-dd HH:mm:ss"), by an operator at a shop:
    // RechargeRecords of type rType (1 top-up, 2 deduction, 3 carried balance) or UnRecharge of
    // type uType (1 cancelled top-up, 2 cancelled deduction). An empty bill draws a unique one.
    // Returns the row's GUIDSTR (the Mid of a deduction's sale lines).
    QString addMoneyRow(int rType, const QString& cardNo, const QString& amount,
                        const QString& date, int userNo = 1001, int shopNo = 1001,
                        const QString& bill = QString());
    QString addCancellationRow(int uType, const QString& cardNo, const QString& amount,
                               const QString& date, int userNo = 1001, int shopNo = 1001,
                               const QString& bill = QString());
    // A sale line of the deduction whose GUIDSTR is `mid`, as checkout stores it (money as text;
    // a null QString stores NULL, e.g. a line without a staff member).
    void addSaleLine(const QString& mid, const QString& goodsName, const QString& qty,
                     const QString& price, const QString& employee = QString(),
                     const QString& ticheng = QStringLiteral("0"),
                     const QString& barcode = QStringLiteral("6901"));

private:
    QString m_backend;
    QTemporaryDir m_dir;
    QString m_folder;
    DatabaseSettings m_settings;
    std::unique_ptr<Tdmm> m_dmm;
    QStringList m_connections;
    bool m_created = false;
    int m_bills = 0;
};

// At the top of a data-driven test over AddBackendRows(): a fixture `f` with a fresh store on the
// row's backend (the PostgreSQL row skips when no server was started).
#define MAKE_STORE(f)                                                                              \
    QFETCH(QString, backend);                                                                      \
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);                                                        \
    DataModuleFixture f(backend);                                                                  \
    {                                                                                              \
        QString setUpError;                                                                        \
        QVERIFY2(f.setUp(&setUpError), qPrintable(setUpError));                                    \
    }
