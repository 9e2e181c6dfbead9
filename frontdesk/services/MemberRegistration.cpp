/*
 * Registers a member card in three separate steps. Check judges the page's entries in a fixed
 * order, IsBlackListed tests a number against BlackList, and Register inserts one CardInfo row
 * whose empty optional fields become NULL. Register repeats neither Check nor the BlackList test.
 */
#include "MemberRegistration.h"

#include "PasswordHash.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace MemberRegistration {

namespace {

// Empty text is stored as NULL rather than as an empty string.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A null or invalid QDate, meaning no date was picked, becomes NULL; a valid one is written as the
// store's date text.
QVariant dateOrNull(const QDate& date) {
    return date.isValid() ? QVariant(DateText(date)) : QVariant();
}

} // namespace

bool IsBlackListed(const QSqlDatabase& db, const QString& cardNo) {
    // Any non-null scalar means at least one BlackList row has this number.
    return !ExecScalar(db, QStringLiteral("SELECT 1 FROM BlackList WHERE CardNo = :c"),
                       {{QStringLiteral("c"), cardNo}})
                .isNull();
}

Problem Check(const NewMember& member) {
    // A name made only of blanks counts as no name; the stored Pname is bound as given, untrimmed.
    if (member.Pname.trimmed().isEmpty()) {
        return Problem::NoName;
    }
    // The entries are compared exactly even when IsPwd is off, so differing entries stop the save
    // either way.
    if (member.Pwd != member.Pwd2) {
        return Problem::PasswordsDiffer;
    }
    if (!member.LevelId) {
        return Problem::NoLevel;
    }
    return Problem::None;
}

void Register(const QSqlDatabase& db, const NewMember& m, int shopNo, const QString& shopName) {
    // CardState and ModifyState are literals in the statement, and Pwd2 is bound as NULL, so no
    // plain copy is written. Pwd is hashed here, an empty password included.
    ExecChange(
        db,
        QStringLiteral(
            "INSERT INTO CardInfo (CardNo, Pname, Psex, Tel, Paddr, Birthday, ShenfenZheng, "
            "RegisterDate, CardState, LevelId, IsInvaildDate, InvaildDate, Pwd, Pwd2, IsPwd, "
            "Remark, ShopNo, RegShopName, ModifyState, GuidStr) VALUES (:CardNo, :Pname, "
            ":Psex, :Tel, :Paddr, :Birthday, :ShenfenZheng, :RegisterDate, '正常', :LevelId, "
            ":IsInvaildDate, :InvaildDate, :Pwd, NULL, :IsPwd, :Remark, :ShopNo, "
            ":RegShopName, 'E', :GuidStr)"),
        {{QStringLiteral("CardNo"), m.CardNo},
         {QStringLiteral("Pname"), m.Pname},
         {QStringLiteral("Psex"), textOrNull(m.Psex)},
         {QStringLiteral("Tel"), textOrNull(m.Tel)},
         {QStringLiteral("Paddr"), textOrNull(m.Paddr)},
         {QStringLiteral("Birthday"), dateOrNull(m.Birthday)},
         {QStringLiteral("ShenfenZheng"), textOrNull(m.ShenfenZheng)},
         {QStringLiteral("RegisterDate"), DateTimeText(m.RegisterDate)},
         {QStringLiteral("LevelId"), m.LevelId ? QVariant(*m.LevelId) : QVariant()},
         {QStringLiteral("IsInvaildDate"), m.IsInvaildDate ? 1 : 0},
         {QStringLiteral("InvaildDate"), dateOrNull(m.InvaildDate)},
         {QStringLiteral("Pwd"), PasswordHash::Hash(m.Pwd)},
         {QStringLiteral("IsPwd"), m.IsPwd ? 1 : 0},
         {QStringLiteral("Remark"), textOrNull(m.Remark)},
         {QStringLiteral("ShopNo"), shopNo},
         {QStringLiteral("RegShopName"), shopName},
         {QStringLiteral("GuidStr"), Tdmm::NewGuidStr()}});
}

} // namespace MemberRegistration
