/*
 * Builds the statements for the money-record pages. Each listing is a UNION ALL of journal rows
 * and their cancellations, each part restricted on its own and the whole then ordered. The
 * restriction is either a date range and shop, or an alternating list of condition items turned
 * into parameterised SQL. The fields table maps each dialog column name to its expression in each
 * part, and each value is parsed by that column's kind before binding. TotalsSql and ReadTotals
 * give the four sums of a range in one row.
 */
#include "MoneyRecords.h"

#include "CardFileFind.h"

#include <array>

namespace MoneyRecords {

namespace {

// The two parts of a listing: the journal rows of the mode's kind and their cancellations. Each
// part is restricted on its own columns, so that it reads through its own indexes.
const char* const topUpRows =
    "SELECT r.CardNo, r.Rvalue, '充值' AS Rtype, r.Rdate, r.Rsn, u.UserName, r.ShopNo, "
    "s.ShopName, r.Remark FROM RechargeRecords r "
    "LEFT JOIN UserInfo u ON u.UserNo = r.UserNo LEFT JOIN ShopInfo s ON s.ShopNo = r.ShopNo "
    "WHERE r.RType = 1";
// Differs from the top-up part only in its label and RType 2. Every part ends inside its WHERE
// clause, so restrictions are appended with AND.
const char* const deductionRows =
    "SELECT r.CardNo, r.Rvalue, '扣费' AS Rtype, r.Rdate, r.Rsn, u.UserName, r.ShopNo, "
    "s.ShopName, r.Remark FROM RechargeRecords r "
    "LEFT JOIN UserInfo u ON u.UserNo = r.UserNo LEFT JOIN ShopInfo s ON s.ShopNo = r.ShopNo "
    "WHERE r.RType = 2";
// Cancellation amounts are negated, so the amounts of a listing add up to the mode's net.
const char* const cancelledTopUpRows =
    "SELECT n.CardNo, -n.Uvalue, '撤销', n.Udate, n.Usn, u.UserName, n.ShopNo, s.ShopName, "
    "n.Remark FROM UnRecharge n "
    "LEFT JOIN UserInfo u ON u.UserNo = n.UserNo LEFT JOIN ShopInfo s ON s.ShopNo = n.ShopNo "
    "WHERE n.UType = 1";
const char* const cancelledDeductionRows =
    "SELECT n.CardNo, -n.Uvalue, '撤销', n.Udate, n.Usn, u.UserName, n.ShopNo, s.ShopName, "
    "n.Remark FROM UnRecharge n "
    "LEFT JOIN UserInfo u ON u.UserNo = n.UserNo LEFT JOIN ShopInfo s ON s.ShopNo = n.ShopNo "
    "WHERE n.UType = 2";

// Sorts the whole union; the names are the first part's column names, which the cancellation
// columns take too.
const char* const listingOrder = " ORDER BY Rdate, Rsn";

// Chooses how a condition value is parsed and how Like renders the column.
enum class Kind { Text, Amount, Date };

// A listing column as each part of the union gives it.
struct Field {
    // The dialog's column name, matched exactly against ConditionItem::field.
    const char* name;
    Kind kind;
    // Expression in the journal part, aliased r.
    const char* rows;          // in the part of the journal rows
    // Expression in the cancellation part, aliased n; the amount is negated so a comparison sees
    // the value as listed.
    const char* cancellations; // in the part of the cancellations
};

// The order here is the order FieldNames returns.
const std::array<Field, 6> fields = {{
    {"卡号", Kind::Text, "r.CardNo", "n.CardNo"},
    {"金额", Kind::Amount, "r.Rvalue", "(-n.Uvalue)"},
    {"单号", Kind::Text, "r.Rsn", "n.Usn"},
    {"日期", Kind::Date, "r.Rdate", "n.Udate"},
    {"店名", Kind::Text, "s.ShopName", "s.ShopName"},
    {"操作员", Kind::Text, "u.UserName", "u.UserName"},
}};

// Only these four texts are ever written into the SQL as operators; any other text makes
// findComparison return nullptr.
const std::array<const char*, 4> comparisons = {"=", ">=", "<=", "Like"};
const std::array<const char*, 2> connectives = {"And", "Or"};

// A linear search by dialog name; nullptr makes ConditionListing refuse the list.
const Field* findField(const QString& name) {
    for (const Field& f : fields) {
        if (name == QString::fromUtf8(f.name)) {
            return &f;
        }
    }
    return nullptr;
}

const char* findComparison(const QString& name) {
    for (const char* c : comparisons) {
        if (name == QLatin1String(c)) {
            return c;
        }
    }
    return nullptr;
}

// Each restriction follows its own part's WHERE clause, so it must begin with " AND ". The order
// clause comes after the second part and sorts the union.
QString unionOf(Mode mode, const QString& rowsRestriction, const QString& cancelRestriction) {
    const bool topUp = mode == Mode::TopUp;
    return QString::fromUtf8(topUp ? topUpRows : deductionRows) + rowsRestriction +
           QStringLiteral(" UNION ALL ") +
           QString::fromUtf8(topUp ? cancelledTopUpRows : cancelledDeductionRows) +
           cancelRestriction + QLatin1String(listingOrder);
}

// The column as the operator sees it, for "Like": amounts as "0.00", dates as stored.
QString shownText(StoreBackend backend, Kind kind, const QString& column) {
    // For example, the amount 5 shows as "5.00" on either backend, so Like with the value 5.0
    // matches it on both.
    const bool pg = backend == StoreBackend::Postgres;
    switch (kind) {
    case Kind::Amount:
        // numeric(18,2) keeps its two places as text; SQLite holds a binary number.
        return pg ? QStringLiteral("CAST(%1 AS text)").arg(column)
                  : QStringLiteral("printf('%.2f', %1)").arg(column);
    case Kind::Date:
        return pg ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(column) : column;
    case Kind::Text:
        break;
    }
    // Text columns are lowered here and their pattern is lowered in comparisonSql, so Like ignores
    // case.
    return QStringLiteral("lower(%1)").arg(column);
}

// One comparison in the part whose column is `column`; the value is the parameter `param`.
QString comparisonSql(StoreBackend backend, const Field& field, const char* comparison,
                      const QString& column, const QString& param) {
    const QString op = QLatin1String(comparison);
    // For example, 卡号 Like with parameter c0 gives "lower(r.CardNo) LIKE lower(:c0)" in the
    // journal part.
    if (op == QLatin1String("Like")) {
        const QString pattern = field.kind == Kind::Text ? QStringLiteral("lower(:%1)").arg(param)
                                                         : QLatin1Char(':') + param;
        return shownText(backend, field.kind, column) + QStringLiteral(" LIKE ") + pattern;
    }
    if (field.kind == Kind::Amount) {
        // Compared in whole hundredths: exact on both backends, whatever type the column has.
        return QStringLiteral("ROUND(%1 * 100) %2 :%3").arg(column, op, param);
    }
    // Text and date columns are compared directly; a date is compared against the DateTimeText
    // string that boundValue binds.
    return QStringLiteral("%1 %2 :%3").arg(column, op, param);
}

// The value of a comparison as its parameter; nothing when it does not read as its kind.
std::optional<QVariant> boundValue(const Field& field, const char* comparison,
                                   const QString& value) {
    // Like binds the raw text wrapped in %, unparsed, so a typed "%" or "_" stays a wildcard.
    if (QLatin1String(comparison) == QLatin1String("Like")) {
        return QVariant(QLatin1Char('%') + value + QLatin1Char('%'));
    }
    switch (field.kind) {
    case Kind::Amount:
        // A value that Money::parse refuses makes the whole condition listing nothing. A parsed
        // value binds as whole cents, for example "12.5" as 1250, to match ROUND(column * 100).
        if (const std::optional<Money> m = Money::parse(value)) {
            return QVariant(static_cast<qlonglong>(m->cents()));
        }
        return std::nullopt;
    case Kind::Date: {
        // The date is read in the card file's forms and rebound in the store's text form, so the
        // typed form never reaches the SQL.
        const QDateTime t = CardFileFind::ParseDateTime(value.trimmed());
        if (!t.isValid()) {
            return std::nullopt;
        }
        return QVariant(DateTimeText(t));
    }
    case Kind::Text:
        break;
    }
    return QVariant(value);
}

} // namespace

Statement Listing(Mode mode, const DateRange& range, std::optional<int> shopNo) {
    // Each part is restricted on its own date column through DateRange::Where; both share the
    // parameters of range.params().
    QString rows = QStringLiteral(" AND ") + DateRange::Where(QStringLiteral("r.Rdate"));
    QString cancellations = QStringLiteral(" AND ") + DateRange::Where(QStringLiteral("n.Udate"));
    StoreParams params = range.params();
    // One shop parameter serves both parts.
    if (shopNo) {
        rows += QStringLiteral(" AND r.ShopNo = :shop");
        cancellations += QStringLiteral(" AND n.ShopNo = :shop");
        params.append({QStringLiteral("shop"), *shopNo});
    }
    return {unionOf(mode, rows, cancellations), params};
}

QStringList FieldNames() {
    QStringList names;
    for (const Field& f : fields) {
        names << QString::fromUtf8(f.name);
    }
    return names;
}

QStringList ComparisonNames() {
    QStringList names;
    for (const char* c : comparisons) {
        names << QLatin1String(c);
    }
    for (const char* c : connectives) {
        names << QLatin1String(c);
    }
    return names;
}

bool IsConnective(const QString& comparison) {
    for (const char* c : connectives) {
        if (comparison == QLatin1String(c)) {
            return true;
        }
    }
    return false;
}

// A connective is padded with spaces. A Like value shows with the % signs that boundValue adds, so
// the memo shows what is searched.
QString MemoLine(const ConditionItem& item) {
    if (item.isConnective()) {
        return QLatin1Char(' ') + item.comparison + QLatin1Char(' ');
    }
    const QString value = item.comparison == QLatin1String("Like")
                              ? QLatin1Char('%') + item.value + QLatin1Char('%')
                              : item.value;
    return item.field + QLatin1Char(' ') + item.comparison + QStringLiteral(" '") + value +
           QLatin1Char('\'');
}

std::optional<Statement> ConditionListing(StoreBackend backend, Mode mode,
                                          const QList<ConditionItem>& items) {
    // An alternating list that begins and ends with a comparison has odd length, so an empty or
    // even-length list is refused at once.
    if (items.isEmpty() || items.size() % 2 == 0) {
        return std::nullopt;
    }
    QString rows;
    QString cancellations;
    StoreParams params;
    for (int i = 0; i < items.size(); ++i) {
        const ConditionItem& item = items[i];
        // Even positions must hold comparisons and odd positions connectives; any item out of
        // place refuses the whole list.
        const bool wantComparison = i % 2 == 0;
        if (item.isConnective()) {
            if (wantComparison) {
                return std::nullopt;
            }
            // Any connective other than "And" is written as OR, and the same word goes into both
            // parts.
            const QString word = item.comparison == QLatin1String("And") ? QStringLiteral(" AND ")
                                                                         : QStringLiteral(" OR ");
            rows += word;
            cancellations += word;
            continue;
        }
        if (!wantComparison) {
            return std::nullopt;
        }
        const Field* field = findField(item.field);
        const char* comparison = findComparison(item.comparison);
        if (!field || !comparison) {
            return std::nullopt;
        }
        const std::optional<QVariant> value = boundValue(*field, comparison, item.value);
        if (!value) {
            return std::nullopt;
        }
        // Parameters are named by position, for example c0 and c2 for a three-item list; each name
        // appears in both parts of the union.
        const QString param = QStringLiteral("c%1").arg(i);
        rows += comparisonSql(backend, *field, comparison, QLatin1String(field->rows), param);
        cancellations +=
            comparisonSql(backend, *field, comparison, QLatin1String(field->cancellations), param);
        params.append({param, *value});
    }
    // In parentheses, so that an OR never reaches past the mode's own restriction.
    return Statement{unionOf(mode, QStringLiteral(" AND (") + rows + QLatin1Char(')'),
                             QStringLiteral(" AND (") + cancellations + QLatin1Char(')')),
                     params};
}

QString TotalsSql() {
    // Each restriction text is used in two of the subqueries, so one st and et pair binds all four
    // sums.
    const QString rows = DateRange::Where(QStringLiteral("Rdate"));
    const QString cancellations = DateRange::Where(QStringLiteral("Udate"));
    return QStringLiteral("SELECT "
                          "(SELECT SUM(Rvalue) FROM RechargeRecords WHERE RType = 1 AND %1), "
                          "(SELECT SUM(Uvalue) FROM UnRecharge WHERE UType = 1 AND %2), "
                          "(SELECT SUM(Rvalue) FROM RechargeRecords WHERE RType = 2 AND %1), "
                          "(SELECT SUM(Uvalue) FROM UnRecharge WHERE UType = 2 AND %2)")
        .arg(rows, cancellations);
}

// The row holds the four sums in the order CZ1, CZ2, XF1, XF2. If no row comes back, all four keep
// their defaults.
Totals ReadTotals(const QSqlDatabase& db, const DateRange& range) {
    QSqlQuery q = ExecStatement(db, TotalsSql(), range.params());
    Totals totals;
    if (q.next()) {
        // Null (no rows) counts as 0; SQLite's binary sums are rounded to hundredths at once.
        Money* sums[] = {&totals.CZ1, &totals.CZ2, &totals.XF1, &totals.XF2};
        for (int i = 0; i < 4; ++i) {
            *sums[i] = Money::fromVariant(q.value(i)).value_or(Money());
        }
    }
    q.finish();
    return totals;
}

} // namespace MoneyRecords
