/*
 * Reads, checks and stores member levels (ctLevel) that are edited in a StoreQuery grid. EditError
 * checks each typed cell. RowError checks the whole row before Store, which inserts a row without
 * an Auid and otherwise updates it. Delete refuses a level that any card still uses, all within
 * one transaction. The remaining functions return the page's fixed texts.
 */
#include "Levels.h"

#include "Points.h"
#include "StoreQuery.h"
#include "StoreSql.h"

namespace Levels {

namespace {

constexpr int nameWidth = 50; // ctLevel.LevelName varchar(50)

QString textOf(const QVariant& value) {
    if (value.isNull()) {
        return QString();
    }
    // Money cells are shown through Money's own text form, so the checks parse the same text the
    // grid displays.
    return value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>().toString()
                                                            : value.toString();
}

// Field names are compared without regard to case.
bool is(const QString& field, const char* name) {
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString zkRateError() {
    return Points::ValueErrorText(QStringLiteral("优惠折扣"));
}

QString needError() {
    return Points::NumberErrorText(QStringLiteral("升级需要点数"));
}

QString nameError() {
    return QStringLiteral("“会员类别名称”最多%1个字.").arg(nameWidth);
}

QVariant bind(const std::optional<Money>& m) {
    // An empty amount is bound as a null string value, so the column gets NULL.
    return m ? m->toBindValue() : QVariant(QMetaType::fromType<QString>());
}

} // namespace

Level LevelOf(const StoreQuery& levels, int row) {
    Level l;
    // A row without an Auid is a new level, so Store inserts it.
    const QVariant auid = levels.value(row, QStringLiteral("Auid"));
    if (!auid.isNull()) {
        l.Auid = auid.toInt();
    }
    l.LevelName = levels.text(row, QStringLiteral("LevelName"));
    l.ZkRate = levels.money(row, QStringLiteral("ZkRate"));
    l.NeedToLevel = levels.money(row, QStringLiteral("NeedToLevel"));
    l.ctMemo = levels.text(row, QStringLiteral("ctMemo"));
    return l;
}

QStringList EditableFields() {
    return {QStringLiteral("LevelName"), QStringLiteral("ZkRate"), QStringLiteral("NeedToLevel"),
            QStringLiteral("ctMemo")};
}

QString EditError(const QString& field, const QVariant& value) {
    const QString text = textOf(value).trimmed();
    if (is(field, "ZkRate") && !Points::ParseValue(text)) {
        return zkRateError();
    }
    // An empty NeedToLevel passes here; only text that is present must parse as a number.
    if (is(field, "NeedToLevel") && !text.isEmpty() && !Points::ParseNumber(text)) {
        return needError();
    }
    // The name's length is measured untrimmed, as it will be stored.
    if (is(field, "LevelName") && textOf(value).size() > nameWidth) {
        return nameError();
    }
    return QString();
}

QString RowError(const Level& l) {
    // The rate is required and may not be negative. NeedToLevel is not checked here.
    if (!l.ZkRate || *l.ZkRate < Money()) {
        return zkRateError();
    }
    if (l.LevelName.size() > nameWidth) {
        return nameError();
    }
    return QString();
}

int Store(const QSqlDatabase& db, const Level& l) {
    const StoreParams values = {{QStringLiteral("n"), TextParam(l.LevelName)},
                                {QStringLiteral("z"), bind(l.ZkRate)},
                                {QStringLiteral("t"), bind(l.NeedToLevel)},
                                {QStringLiteral("m"), TextParam(l.ctMemo)}};
    if (!l.Auid) {
        return ExecScalar(db,
                          QStringLiteral("INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel, "
                                         "ctMemo) VALUES (:n, :z, :t, :m) RETURNING Auid"),
                          values)
            .toInt();
    }
    StoreParams params = values;
    params.append({QStringLiteral("a"), *l.Auid});
    // Anything other than exactly one changed row means the level is gone.
    if (ExecChange(db,
                   QStringLiteral("UPDATE ctLevel SET LevelName = :n, ZkRate = :z, "
                                  "NeedToLevel = :t, ctMemo = :m WHERE Auid = :a"),
                   params) != 1) {
        throw StoreError(GoneText());
    }
    return *l.Auid;
}

Deletion Delete(const QSqlDatabase& db, int auid) {
    StoreTransaction tx(db);
    // The share lock blocks card writes that could attach the level between the check and the
    // delete.
    if (IsPostgres(db)) {
        // Cards may not be registered or changed onto the level until the delete is done (SQLite's
        // BEGIN IMMEDIATE already keeps every other writer out).
        ExecChange(db, QStringLiteral("LOCK TABLE CardInfo IN SHARE MODE"));
    }
    // Any matching card makes the result valid, so the level counts as in use.
    if (ExecScalar(db, QStringLiteral("SELECT 1 FROM CardInfo WHERE LevelId = :a LIMIT 1"),
                   {{QStringLiteral("a"), auid}})
            .isValid()) {
        // Both early returns leave the transaction without commit, so nothing is deleted.
        return Deletion::InUse;
    }
    if (ExecChange(db, QStringLiteral("DELETE FROM ctLevel WHERE Auid = :a"),
                   {{QStringLiteral("a"), auid}}) == 0) {
        return Deletion::Gone;
    }
    tx.commit();
    return Deletion::Deleted;
}

QString Explanation() {
    return QStringLiteral("说明：优惠折扣-0.8就是打八折，0.9就是打九折，1不打折。 "
                          "升级点数-就是升级到这个等级所需要的积分数。");
}

QString DeleteQuestion() {
    return QStringLiteral("你要删除吗？");
}

QString InUseText() {
    return QStringLiteral("改类型已经被使用，不可以删除.");
}

QString GoneText() {
    return QStringLiteral("该会员等级已被删除(可能在另一台电脑上),请重新打开本页.");
}

QString AddLog() {
    return QStringLiteral("新增了一个会员等级操作.");
}

QString EditLog() {
    return QStringLiteral("修改会员等级操作.");
}

QString DeleteLog() {
    return QStringLiteral("成功删除了一个会员等级操作.");
}

} // namespace Levels
