/*
 * Supplies the texts of the three card-state actions, and sets a card's state in one transaction
 * under the card's lock.
 */
#include "CardStates.h"

#include "CardLock.h"
#include "StoreSql.h"

namespace CardStates {

// Restore is also what any value outside the three actions gets, since the switch only breaks for
// it.
const Texts& TextsOf(Action action) {
    static const Texts loss{
        QStringLiteral("挂失"), QStringLiteral("你确定要对改会员“挂失操作”吗？"),
        QStringLiteral("挂失"), QStringLiteral("成功操作挂失."), QStringLiteral("挂失操作成功.")};
    static const Texts back{QStringLiteral("退卡"),
                            QStringLiteral("你确定要对改会员“退卡操作”吗？"),
                            QStringLiteral("停用"), QStringLiteral("成功操作停用会员卡."),
                            QStringLiteral("停用操作成功.")};
    static const Texts restore{QStringLiteral("恢复正常"),
                               QStringLiteral("你确定要对改会员“恢复正常操作”吗？"),
                               QStringLiteral("正常"), QStringLiteral("成功操作恢复正常会员卡."),
                               QStringLiteral("恢复正常操作成功.")};
    switch (action) {
    case Action::Loss:
        return loss;
    case Action::Return:
        return back;
    case Action::Restore:
        break;
    }
    return restore;
}

bool SetState(const QSqlDatabase& db, const QString& cardNo, const QString& state) {
    StoreTransaction unit(db);
    // Taking the lock first finds a card deleted or renumbered elsewhere before anything is
    // written.
    if (!LockCard(db, cardNo)) {
        return false;
    }
    const int changed =
        ExecChange(db, QStringLiteral("UPDATE CardInfo SET CardState = :State WHERE CardNo = :CNo"),
                   {{QStringLiteral("State"), state}, {QStringLiteral("CNo"), cardNo}});
    // Anything other than one changed row returns false before the commit.
    if (changed != 1) {
        return false;
    }
    unit.commit();
    return true;
}

QString CardGoneText() {
    return QStringLiteral("操作失败:没有找到该卡号,可能已在别的电脑上换卡或删除,请重新查询.");
}

} // namespace CardStates
