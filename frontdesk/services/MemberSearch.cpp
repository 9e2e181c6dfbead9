/*
 * Turns typed text into one member's card number. The drop-down text picks a filter, the filter
 * picks a fixed column, and Find reports whether the text matched no card, one card or several.
 */
#include "MemberSearch.h"

#include "StoreSql.h"

namespace MemberSearch {

QStringList FilterItems() {
    return {QStringLiteral("电话"), QStringLiteral("姓名"), QStringLiteral("身份证")};
}

Filter FilterOf(const QString& item) {
    // Matching is on exact text; an empty or unknown item maps to Filter::None.
    if (item == QStringLiteral("电话")) {
        return Filter::Tel;
    }
    if (item == QStringLiteral("姓名")) {
        return Filter::Name;
    }
    if (item == QStringLiteral("身份证")) {
        return Filter::IdNumber;
    }
    return Filter::None;
}

Result Find(const QSqlDatabase& db, Filter filter, const QString& typed) {
    Result result;
    const QString text = typed.trimmed();
    // Blank text returns Found::Nothing before the filter is looked at, so a missing filter is
    // reported only when something was typed.
    if (text.isEmpty()) {
        return result;
    }
    QString column;
    switch (filter) {
    case Filter::None:
        result.found = Found::NoFilter;
        return result;
    case Filter::Tel:
        column = QStringLiteral("Tel");
        break;
    case Filter::Name:
        column = QStringLiteral("Pname");
        break;
    case Filter::IdNumber:
        column = QStringLiteral("ShenfenZheng");
        break;
    }
    // Only the three fixed column names from the switch reach the statement text; the typed text
    // is bound.
    QSqlQuery q = ExecStatement(db,
                                QStringLiteral("SELECT CardNo FROM CardInfo WHERE %1 = :Text "
                                               "ORDER BY CardNo")
                                    .arg(column),
                                {{QStringLiteral("Text"), text}});
    int rows = 0;
    // Reading stops at two rows, which is enough to tell one match from several; ORDER BY makes
    // the first row the lowest CardNo.
    while (rows < 2 && q.next()) {
        if (rows == 0) {
            result.cardNo = StoreText(q.value(0));
        }
        ++rows;
    }
    q.finish();
    // For example, two members with the same name give rows 2 and Found::Several, and the kept
    // CardNo is cleared, so only Found::One carries a number.
    result.found = rows == 0 ? Found::None : rows == 1 ? Found::One : Found::Several;
    if (result.found != Found::One) {
        result.cardNo.clear();
    }
    return result;
}

QString NoFilterText() {
    return QStringLiteral("请先选择查询条件(电话、姓名或身份证)!");
}
QString NoMemberText() {
    return QStringLiteral("不存在该用户!");
}
QString SeveralText() {
    return QStringLiteral("有2个以上相匹配卡的信息,我们无法确定选那个,请重新输入不同的查询条件,"
                          "以确定查询出唯一记录.");
}
QString RetailCustomer() {
    return QStringLiteral("00");
}

} // namespace MemberSearch
