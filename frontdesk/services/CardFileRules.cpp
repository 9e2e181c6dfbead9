#include "CardFileRules.h"

#include "PasswordHash.h"
#include "StoreSql.h"
#include "Tdmm.h"

namespace CardFileRules {

namespace {

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

Markers AfterEdit(const QString& openedCardState, const QString& cardState,
                  const QString& modifyState, const QString& restore1) {
    Markers m{modifyState == QLatin1String("N") ? modifyState : QStringLiteral("E"), restore1};
    if (openedCardState == QStringLiteral("停用") && cardState == QStringLiteral("已取卡")) {
        m.Restore1 = QStringLiteral("恢复");
    }
    if (cardState == QStringLiteral("停用")) {
        m.Restore1 = QString();
    }
    return m;
}

void SaveEdit(const QSqlDatabase& db, const QString& cardNo, const CardEdit& e) {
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
    QString password;
    if (e.NewPassword) {
        password = QStringLiteral(", Pwd = :Pwd, Pwd2 = NULL");
        params.append({QStringLiteral("Pwd"), PasswordHash::Hash(*e.NewPassword)});
    }
    ExecChange(db,
               QStringLiteral("UPDATE CardInfo SET Pname = :Pname, Psex = :Psex, Tel = :Tel, "
                              "Paddr = :Paddr, Birthday = :Birthday, ShenfenZheng = :ShenfenZheng, "
                              "RegisterDate = :RegisterDate, CardState = :CardState, "
                              "LevelId = :LevelId, IsInvaildDate = :IsInvaildDate, "
                              "InvaildDate = :InvaildDate, IsPwd = :IsPwd, Remark = :Remark, "
                              "ModifyState = :ModifyState, Restore1 = :Restore1") +
                   password + QStringLiteral(" WHERE CardNo = :CardNo"),
               params);
}

Deletion Delete(Tdmm& dmm, const QString& cardNo) {
    StoreTransaction unit(dmm.cnn);
    if (ExecScalar(dmm.cnn, QStringLiteral("SELECT 1 FROM CardInfo WHERE CardNo = :CNo"),
                   {{QStringLiteral("CNo"), cardNo}})
            .isNull()) {
        return Deletion::NotFound;
    }
    const std::optional<Money> balance = dmm.Balance(cardNo);
    const std::optional<Money> points = dmm.Points(cardNo);
    dmm.aqySumYue->close();
    dmm.aqySumJIfen->close();
    if ((balance && !balance->isZero()) || (points && !points->isZero())) {
        return Deletion::HasBalanceOrPoints;
    }
    ExecChange(dmm.cnn, QStringLiteral("DELETE FROM CardInfo WHERE CardNo = :CNo"),
               {{QStringLiteral("CNo"), cardNo}});
    unit.commit();
    return Deletion::Deleted;
}

QString RefusalText() {
    return QStringLiteral("该卡还有余额或积分，不能删除该卡档案!");
}

} // namespace CardFileRules
