#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Finding one member by his phone, name or identity number, as the card change and the loss
// pages do: the typed text, trimmed, must equal the chosen column.
namespace MemberSearch {

enum class Filter { None, Tel, Name, IdNumber };

// The drop-down's items, in order: "电话", "姓名", "身份证".
QStringList FilterItems();
// The filter of an item's text; Filter::None for anything else (nothing chosen).
Filter FilterOf(const QString& item);

enum class Found {
    Nothing,  // blank text: nothing was searched
    NoFilter, // no filter chosen: nothing was searched
    None,
    Several,
    One,
};

struct Result {
    Found found = Found::Nothing;
    QString cardNo; // for Found::One
};

// Searches CardInfo; the column comes from the filter, the text is a bound parameter. Throws
// StoreError.
Result Find(const QSqlDatabase& db, Filter filter, const QString& typed);

QString NoFilterText(); // "请先选择查询条件(电话、姓名或身份证)!"
QString NoMemberText(); // "不存在该用户!"
QString SeveralText();

// The retail customer's number: a search that finds it stops without a message.
QString RetailCustomer(); // "00"

} // namespace MemberSearch
