#pragma once

#include "Tdmm.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

// The goods categories (Prokind): ids of three more digits per level under the root row, whose
// selfid is empty. "101", "102" directly under the root; "101001" under 101; down to level 3.
namespace GoodsCategories {

// The deepest level that may still get a child (the root is level 0).
constexpr int DeepestParentLevel = 2;

// The id that a new child of the parent gets: one more than the greatest id in use under the
// parent, "101" under the root and parent + "001" when none is in use. In use are the ids of the
// parent's children and the ids that goods still carry under the parent (their first digits at
// the new level), so a new category never takes over a deleted one's goods. Nothing when the
// next number no longer fits in three digits. Throws StoreError.
std::optional<QString> NextCategoryId(const QSqlDatabase& db, const QString& parentId);

// Outcome of adding a category.
struct Added {
    bool usedUp = false; // "类别编号已用完，不能再加了!": nothing was added
    ProKindNode node;    // the row as stored
};

// Adds a child of the parent with the next id, in one unit with the id's choice: two
// workstations never make one id twice. Throws StoreError.
Added AddCategory(const QSqlDatabase& db, const QString& parentId, const QString& name);

// Renames the category. False when no such category is left. Throws StoreError.
bool RenameCategory(const QSqlDatabase& db, const QString& selfid, const QString& name);

// Deletes the category row; its goods keep the id. False when no such category was left.
// Throws StoreError.
bool DeleteCategory(const QSqlDatabase& db, const QString& selfid);

// Locks the categories for the rest of the caller's transaction, so that the next id is read
// and taken by one workstation at a time (SQLite's BEGIN IMMEDIATE does it already).
void LockCategories(const QSqlDatabase& db);

} // namespace GoodsCategories
