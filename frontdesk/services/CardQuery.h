#pragma once

#include "StoreSql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The card query: one member's card found by a field of a fixed list.
namespace CardQuery {

// The list of the page, in order: 卡号, 姓名, 电话, 地址, 备注.
const QStringList& FieldNames();

struct Statement {
    QString sql;
    StoreParams params;
};
// The CardInfo rows whose number, name, phone or address equals the value (names and addresses
// whatever the case), or whose remark contains it; in card-number order, since the page shows the
// first. Throws AppError for a field outside the list.
Statement Build(int field, const QString& value);

// LevelName of the level with that Auid; empty when there is none. Throws StoreError.
QString LevelName(const QSqlDatabase& db, const QVariant& levelId);

} // namespace CardQuery
