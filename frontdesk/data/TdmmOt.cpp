/*
 * Reads and writes numbered boolean flags in OptionTable over the data module's connection;
 * aqyQyOpt is a scratch query that each flag read opens and closes.
 */
#include "TdmmOt.h"

#include "Tdmm.h"

TdmmOt::TdmmOt(Tdmm* dmm, QObject* parent) : QObject(parent), m_dmm(dmm) {
    setObjectName(QStringLiteral("dmmOt"));
    // Returns dmm->cnn as it is when called, so the queries follow a reopened connection; dmm must
    // outlive this object.
    auto connection = [dmm] { return dmm->cnn; };
    aqyOption1 = new StoreQuery(QStringLiteral("aqyOption1"), connection, this);
    aqyOption1->setSql(QStringLiteral("SELECT * FROM OptionTable WHERE olnyId = 1"));
    aqyOption2 = new StoreQuery(QStringLiteral("aqyOption2"), connection, this);
    aqyOption2->setSql(QStringLiteral("SELECT * FROM OptionTable WHERE olnyId = 2"));
    aqyQyOpt = new StoreQuery(QStringLiteral("aqyQyOpt"), connection, this);
}

bool TdmmOt::ReadOptionFlag(int n) {
    aqyQyOpt->open(QStringLiteral("SELECT boolValue FROM OptionTable WHERE olnyId = :n"),
                   {{QStringLiteral("n"), n}});
    // No row for n reads as false; any nonzero boolValue reads as true.
    bool flag = false;
    if (!aqyQyOpt->isEmpty()) {
        flag = aqyQyOpt->value(0, QStringLiteral("boolValue")).toInt() != 0;
    }
    aqyQyOpt->close();
    return flag;
}

// Inserts the row for n or overwrites its boolValue, so repeated writes keep one row.
void TdmmOt::WriteOptionFlag(int n, bool value) {
    ExecChange(m_dmm->cnn,
               QStringLiteral("INSERT INTO OptionTable (olnyId, boolValue) VALUES (:n, :v) "
                              "ON CONFLICT (olnyId) DO UPDATE SET boolValue = :v"),
               {{QStringLiteral("n"), n}, {QStringLiteral("v"), value ? 1 : 0}});
}
