#pragma once

#include "Money.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class StoreQuery;

// Member levels (ctLevel): the rows the levels page edits in place. The sale prices goods by a
// level's ZkRate and raises members by NeedToLevel. No widget here.
namespace Levels {

struct Level {
    std::optional<int> Auid; // none for a row not stored yet
    QString LevelName;
    std::optional<Money> ZkRate;
    std::optional<Money> NeedToLevel;
    QString ctMemo;
};

// The row of the levels query (aqySetLevel) as held in memory.
Level LevelOf(const StoreQuery& levels, int row);

// The fields typed into the grid, and the check of a typed value: the message when it is refused,
// empty when it is taken. ZkRate: a number of at least 0 (an empty or negative one would give
// goods no price, or one below zero, at the counter); NeedToLevel: a number or empty; both with
// at most two decimals. LevelName: at most 50 characters, as the column keeps.
QStringList EditableFields(); // LevelName, ZkRate, NeedToLevel, ctMemo
QString EditError(const QString& field, const QVariant& value);
// The same checks over a whole row before it is stored (a new row starts without ZkRate).
QString RowError(const Level& level);

// Stores a row: INSERT for a new one, UPDATE for a stored one. Returns the row's Auid. Throws
// StoreError, also when the stored row is gone (deleted on another workstation).
int Store(const QSqlDatabase& db, const Level& level);

enum class Deletion { Deleted, InUse, Gone };
// Deletes the level only while no card holds it: the check and the delete in one transaction,
// which keeps cards from taking the level in between (a card whose level row is gone would be
// unknown at the counter). Throws StoreError.
Deletion Delete(const QSqlDatabase& db, int auid);

QString Explanation();    // the text above the grid
QString DeleteQuestion(); // "你要删除吗？"
QString InUseText();      // "改类型已经被使用，不可以删除."
QString GoneText();       // the level was deleted meanwhile
QString AddLog();         // "新增了一个会员等级操作."
QString EditLog();        // "修改会员等级操作."
QString DeleteLog();      // "成功删除了一个会员等级操作."

} // namespace Levels
