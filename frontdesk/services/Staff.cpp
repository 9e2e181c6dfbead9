/*
 * Writes staff members to the Employee table. Save binds every Record field by name, then either
 * updates the row with the record's Auid or inserts a new row and stores the new Auid back into
 * the record. Delete removes a row by Auid.
 */
#include "Staff.h"

#include "StoreSql.h"

namespace Staff {

void Save(const QSqlDatabase& db, Record& record) {
    // An unset WorkDate binds as a null QVariant, so the column gets NULL instead of date text.
    StoreParams params = {
        {QStringLiteral("mpNo"), record.mpNo},
        {QStringLiteral("mpName"), record.mpName},
        {QStringLiteral("sex"), record.sex},
        {QStringLiteral("age"), record.age},
        {QStringLiteral("tel"), record.tel},
        {QStringLiteral("shenfenzheng"), record.shenfenzheng},
        {QStringLiteral("addr"), record.addr},
        {QStringLiteral("mpLevel"), record.mpLevel},
        {QStringLiteral("mpState"), record.mpState},
        {QStringLiteral("WorkDate"),
         record.WorkDate.isNull() ? QVariant() : QVariant(DateText(record.WorkDate))},
        {QStringLiteral("mpMemo"), record.mpMemo},
    };
    if (record.Auid) {
        // Auid is bound only on this path because the INSERT has no :Auid placeholder.
        params.append({QStringLiteral("Auid"), *record.Auid});
        const int changed = ExecChange(
            db,
            QStringLiteral("UPDATE Employee SET mpNo = :mpNo, mpName = :mpName, sex = :sex, "
                           "age = :age, tel = :tel, shenfenzheng = :shenfenzheng, addr = :addr, "
                           "mpLevel = :mpLevel, mpState = :mpState, WorkDate = :WorkDate, "
                           "mpMemo = :mpMemo WHERE Auid = :Auid"),
            params);
        if (changed == 0) {
            throw StoreError(QStringLiteral("该服务员已被删除."));
        }
        return;
    }
    // Keeping the returned key in record makes a second Save of the same record an update rather
    // than another insert.
    record.Auid = ExecScalar(db,
                             QStringLiteral("INSERT INTO Employee (mpNo, mpName, sex, age, tel, "
                                            "shenfenzheng, addr, mpLevel, mpState, WorkDate, "
                                            "mpMemo) VALUES (:mpNo, :mpName, :sex, :age, :tel, "
                                            ":shenfenzheng, :addr, :mpLevel, :mpState, "
                                            ":WorkDate, :mpMemo) RETURNING Auid"),
                             params)
                      .toInt();
}

bool Delete(const QSqlDatabase& db, int auid) {
    // Only a changed-row count above zero gives true; zero rows means no row had this Auid.
    return ExecChange(db, QStringLiteral("DELETE FROM Employee WHERE Auid = :Auid"),
                      {{QStringLiteral("Auid"), auid}}) > 0;
}

} // namespace Staff
