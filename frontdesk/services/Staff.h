#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The waiters and technicians (Employee) whom the sale credits with lines and commissions.
namespace Staff {

struct Record {
    std::optional<int> Auid; // none: a new staff member
    QString mpNo;
    QString mpName;
    QString sex; // "男", "女"
    QString age;
    QString tel;
    QString shenfenzheng;
    QString addr;
    QString mpLevel;
    QString mpState; // "正常", "请教", "离职"
    QDate WorkDate;  // null: none
    QString mpMemo;
};

// Inserts or updates the staff member; a new one gets his Auid. An update that finds no row
// (another workstation deleted him) throws StoreError, as any database failure does.
void Save(const QSqlDatabase& db, Record& record);

// Deletes the staff member; false when he was gone already. Throws StoreError.
bool Delete(const QSqlDatabase& db, int auid);

} // namespace Staff
