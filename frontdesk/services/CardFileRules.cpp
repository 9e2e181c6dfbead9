/*
 * Implements the card file's edit and deletion. AfterEdit works out the ModifyState and Restore1
 * markers for an edit, and SaveEdit writes every editable column of one CardInfo row with those
 * markers in a single UPDATE. Delete removes a row only under the card's lock, and only when its
 * balance and points are zero. Empty texts are stored as NULL, and a new password is hashed before
 * it is bound.
 */
#include "CardFileRules.h"

#include "CardLock.h"
#include "PasswordHash.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace CardFileRules {

namespace {

// Empty text is bound as NULL rather than as an empty string, so a cleared field reads as no value
// in the row.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

Markers AfterEdit(const QString& openedCardState, const QString& cardState,
                  const QString& modifyState, const QString& restore1) {
    // Any ModifyState other than "N" becomes "E", and "N" is kept; Restore1 starts as the caller
    // passed it.
    Markers m{modifyState == QLatin1String("N") ? modifyState : QStringLiteral("E"), restore1};
    if (openedCardState == QStringLiteral("停用") && cardState == QStringLiteral("已取卡")) {
        m.Restore1 = QStringLiteral("恢复");
    }
    // Runs after the 停用-to-已取卡 rule, so a card that now reads 停用 ends with an empty Restore1
    // whatever state it opened in.
    if (cardState == QStringLiteral("停用")) {
        m.Restore1 = QString();
    }
    return m;
}

bool SaveEdit(const QSqlDatabase& db, const QString& cardNo, const CardEdit& e) {
    StoreParams params = {
        {QStringLiteral("CardNo"), cardNo},
        {QStringLiteral("Pname"), textOrNull(e.Pname)},
        {QStringLiteral("Psex"), textOrNull(e.Psex)},
        {QStringLiteral("Tel"), textOrNull(e.Tel)},
        {QStringLiteral("Paddr"), textOrNull(e.Paddr)},
        {QStringLiteral("Birthday"),
         e.Birthday.isValid() ? QVariant(DateText(e.Birthday)) : QVariant()},
        {QStringLiteral("ShenfenZheng"), textOrNull(e.ShenfenZheng)},
        {QStringLiteral("RegisterDate"),
         e.RegisterDate.isValid() ? QVariant(DateTimeText(e.RegisterDate)) : QVariant()},
        {QStringLiteral("CardState"), textOrNull(e.CardState)},
        {QStringLiteral("LevelId"), e.LevelId ? QVariant(*e.LevelId) : QVariant()},
        {QStringLiteral("IsInvaildDate"), e.IsInvaildDate ? 1 : 0},
        {QStringLiteral("InvaildDate"),
         e.InvaildDate.isValid() ? QVariant(DateText(e.InvaildDate)) : QVariant()},
        {QStringLiteral("IsPwd"), e.IsPwd ? 1 : 0},
        {QStringLiteral("Remark"), textOrNull(e.Remark)},
        {QStringLiteral("ModifyState"), e.markers.ModifyState},
        {QStringLiteral("Restore1"), textOrNull(e.markers.Restore1)},
    };
    // Stays empty when no new password is given, so Pwd and Pwd2 keep their stored values; with
    // one, Pwd takes the hash and Pwd2 is set to NULL.
    QString password;
    if (e.NewPassword) {
        password = QStringLiteral(", Pwd = :Pwd, Pwd2 = NULL");
        params.append({QStringLiteral("Pwd"), PasswordHash::Hash(*e.NewPassword)});
    }
    // One changed row means the card was still there; zero means its row is gone and the caller
    // shows GoneText.
    return ExecChange(
               db,
               QStringLiteral("UPDATE CardInfo SET Pname = :Pname, Psex = :Psex, Tel = :Tel, "
                              "Paddr = :Paddr, Birthday = :Birthday, ShenfenZheng = :ShenfenZheng, "
                              "RegisterDate = :RegisterDate, CardState = :CardState, "
                              "LevelId = :LevelId, IsInvaildDate = :IsInvaildDate, "
                              "InvaildDate = :InvaildDate, IsPwd = :IsPwd, Remark = :Remark, "
                              "ModifyState = :ModifyState, Restore1 = :Restore1") +
                   password + QStringLiteral(" WHERE CardNo = :CardNo"),
               params) == 1;
}

Deletion Delete(Tdmm& dmm, const QString& cardNo) {
    StoreTransaction unit(dmm.cnn);
    // Under the card's lock the sums include every top-up committed before, and none can land
    // between the check and the deletion.
    const std::optional<LockedCard> card = dmm.LockCard(cardNo);
    if (!card) {
        return Deletion::NotFound;
    }
    // A missing sum counts as zero: only a present, non-zero balance or points refuses, and then
    // nothing is deleted.
    if ((card->balance && !card->balance->isZero()) || (card->points && !card->points->isZero())) {
        return Deletion::HasBalanceOrPoints;
    }
    // A count other than one is reported as NotFound and returns before the commit.
    if (ExecChange(dmm.cnn, QStringLiteral("DELETE FROM CardInfo WHERE CardNo = :CNo"),
                   {{QStringLiteral("CNo"), card->CardNo}}) != 1) {
        return Deletion::NotFound;
    }
    // The commit comes only after the check and the single deletion, so the lock is held across
    // both.
    unit.commit();
    return Deletion::Deleted;
}

QString GoneText() {
    return QStringLiteral("保存失败,该卡档案已不存在!");
}

QString RefusalText() {
    return QStringLiteral("该卡还有余额或积分，不能删除该卡档案!");
}

} // namespace CardFileRules
