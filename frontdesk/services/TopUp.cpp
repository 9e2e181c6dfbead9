/*
 * Turns a typed top-up into a stored RechargeRecords row for a member card. ParseAmount normalises
 * the typed amount to tenths, and the threshold and text helpers serve the dialog's checks.
 * FindMember looks a card up by its number or by a phone number. Run does the write: writeLocked
 * locks the card, checks it and inserts the row made by Draw in one transaction. Run then polls
 * RowExists by the row's GUID, rewriting with the same GUID until the row is seen. The Outcome
 * filled along the way carries the refusal, reason, old balance, row, and whether the result is
 * confirmed or unknown.
 */
#include "TopUp.h"

#include "CardLock.h"
#include "DesCipher.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QRegularExpression>
#include <QThread>

namespace TopUp {

// --- Amount --------------------------------------------------------------------------------------

namespace {

// More whole digits than this cannot be a top-up, and would overflow the hundredths.
constexpr int maxWholeDigits = 15;

} // namespace

QString StripAmount(const QString& typed) {
    return typed.trimmed();
}

std::optional<Amount> ParseAmount(const QString& stripped) {
    // Accepts an optional leading plus, digits, and an optional point followed by digits; minus
    // signs, exponents and inner spaces do not match.
    static const QRegularExpression form(QStringLiteral("^\\+?([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = form.match(stripped);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    QString whole = m.captured(1);
    const QString fraction = m.captured(2);
    if (whole.isEmpty() && fraction.isEmpty()) {
        return std::nullopt; // "", "+", "."
    }
    // Leading zeros go before the length check, so "0000012" counts as two digits, while "000"
    // keeps a single "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) {
        whole.remove(0, 1);
    }
    // With at most 15 whole digits, the cents value (tenths times 10) stays below 10^17, well
    // inside qint64.
    if (whole.size() > maxWholeDigits) {
        return std::nullopt;
    }
    // Rounded to tenths, half away from zero, from the digits as typed (no binary fraction).
    qint64 tenths = whole.isEmpty() ? 0 : whole.toLongLong() * 10;
    // Only the first two fraction digits count. "12.345" gives 120 + 3 = 123 tenths because the 4
    // does not round up: text "12.3", 1230 cents. "0.05" gives 0 + 0 + 1 = 1 tenth: text "0.1".
    if (!fraction.isEmpty()) {
        tenths += fraction.at(0).digitValue();
        if (fraction.size() > 1 && fraction.at(1).digitValue() >= 5) {
            tenths += 1;
        }
    }
    // "0", "0.0" and ".04" all come to zero tenths and are rejected.
    if (tenths <= 0) {
        return std::nullopt;
    }
    Amount a;
    // The text always has one decimal: 50 tenths becomes "5.0".
    a.text = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    a.value = Money::fromCents(tenths * 10);
    return a;
}

Money ConfirmFrom() {
    // 2000'00 cents is 2000.00. Confirmation is asked from this amount up (>=), while the manager
    // limit of 10000.00 applies only above it (>).
    return Money::fromCents(2000'00);
}
Money BalanceCeiling() {
    return Money::fromCents(50000'00);
}
Money ManagerAbove() {
    return Money::fromCents(10000'00);
}

bool NeedsConfirmation(const Amount& amount) {
    return amount.value >= ConfirmFrom();
}
bool ExceedsCeiling(Money oldBalance, const Amount& amount) {
    // The ceiling applies to the balance after the top-up: 49990.00 plus 10.10 gives 50000.10 and
    // is refused, while exactly 50000.00 passes.
    return oldBalance + amount.value > BalanceCeiling();
}
bool NeedsManager(const Amount& amount) {
    return amount.value > ManagerAbove();
}

QString EmptyCardText() {
    return QStringLiteral("卡号不能为空");
}
QString EmptyAmountText() {
    return QStringLiteral("充值金额不能为空");
}
QString NotANumberText() {
    return QStringLiteral("\"充值金额\"请输入数字!");
}
QString ConfirmText(const Amount& amount) {
    return QStringLiteral("风险提醒,本次充值金额是") + amount.text +
           QStringLiteral("元,充值金额是有点大,充值金额是正确的吗？");
}
QString CeilingText() {
    return QStringLiteral("风险提醒,余额+充值金额合计不能超50000元!本系统拒绝为你充值.");
}
QString NoManagerText() {
    return QStringLiteral("你没有权限操作大额充值!");
}
QString SucceededText() {
    return QStringLiteral("充值成功!");
}
QString FailedText(const QString& reason) {
    QString text = QStringLiteral("充值失败!请核对该卡的充值记录后再充值.");
    if (!reason.isEmpty()) {
        text += QLatin1Char('\n') + reason;
    }
    return text;
}

// --- Member ------------------------------------------------------------------------------------

LookUpResult FindMember(Tdmm& dmm, const QString& cardNoOrTel) {
    LookUpResult result;
    const QString key = cardNoOrTel.trimmed();
    if (key.isEmpty()) {
        return result; // an empty box would find a card without a phone number
    }
    Member m;
    {
        // The number wins over a phone of another card; among phones the smallest number.
        QSqlQuery q =
            ExecStatement(dmm.cnn,
                          QStringLiteral("SELECT CardNo, Pname, Tel, CardState "
                                         "FROM CardInfo WHERE CardNo = :CNo OR Tel = :CNo "
                                         "ORDER BY CASE WHEN CardNo = :CNo THEN 0 ELSE 1 "
                                         "END, CardNo"),
                          {{QStringLiteral("CNo"), key}});
        // With no row, result is returned without a member filled in.
        if (!q.next()) {
            q.finish();
            return result;
        }
        // Only the first row is read: the exact card number if there is one, otherwise the lowest
        // card number among cards with this phone.
        m.cardNo = StoreText(q.value(0));
        m.name = StoreText(q.value(1));
        m.tel = StoreText(q.value(2));
        m.state = StoreText(q.value(3));
        // finish releases the query's results before the next statements on the same connection.
        q.finish();
    }
    result.member = m;
    // A card in any other state is returned with its member data but without a balance or
    // blacklist lookup.
    if (m.state != QStringLiteral("正常")) {
        result.outcome = LookUp::NotNormal;
        return result;
    }
    // A card with no balance shows zero.
    result.member.balance = dmm.Balance(m.cardNo).value_or(Money());
    dmm.aqySumYue->close();
    const bool retired =
        ExecScalar(dmm.cnn, QStringLiteral("SELECT 1 FROM BlackList WHERE CardNo = :CNo"),
                   {{QStringLiteral("CNo"), m.cardNo}})
            .isValid();
    // A BlackList entry makes the card Retired even though its state reads normal.
    result.outcome = retired ? LookUp::Retired : LookUp::Accepted;
    return result;
}

QString NotFoundText() {
    return QStringLiteral("不是本公司发的卡,无法充值!");
}
QString NotNormalText(const QString& state) {
    return QStringLiteral("该卡已经\"") + state +
           QStringLiteral("\"!,请找主管或者经理核对该卡的是否有效？");
}
QString RetiredText() {
    return QStringLiteral("次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!");
}

bool CardExists(const QSqlDatabase& db, const QString& cardNo) {
    return ExecScalar(db, QStringLiteral("SELECT 1 FROM CardInfo WHERE CardNo = :CNo"),
                      {{QStringLiteral("CNo"), cardNo}})
        .isValid();
}

QString NoSuchCardText() {
    return QStringLiteral("没有此卡号!不是本公司的授权卡!");
}

// --- Writing -----------------------------------------------------------------------------------

Row Draw(Tdmm& dmm, const Who& who, const QString& cardNo, const Amount& amount, Money oldBalance) {
    Row row;
    row.CardNo = cardNo;
    row.Rvalue = amount.value;
    // The bill number is "CZ", then the shop number, then the next serial: shop 3 with serial
    // "0007" gives "CZ30007".
    row.Rsn =
        QStringLiteral("CZ") + QString::number(who.shopNo) + dmm.NextSerialNo(QStringLiteral("CZ"));
    row.Rdate = dmm.ServerNowText();
    row.GUIDSTR = Tdmm::NewGuidStr();
    row.ShopNo = who.shopNo;
    row.UserNo = who.userNo;
    // Remark holds the balance after this top-up, as Money::toString renders it.
    row.Remark = (oldBalance + amount.value).toString();
    // The encrypted value is the amount's one-decimal text, encrypted under the operator's key.
    const std::optional<QString> vkr = DesEncryptHex(amount.text, who.cipherKey);
    if (!vkr) {
        throw AppError(QStringLiteral("充值金额无法加密。"));
    }
    row.vkr = *vkr;
    return row;
}

void DefaultSleep(int milliseconds) {
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

namespace {

void insertRow(const QSqlDatabase& db, const Row& row) {
    // RType 1 and ModifyState 'N' are fixed for every top-up row.
    const int stored =
        ExecChange(db,
                   QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                                  "ShopNo, UserNo, GUIDSTR, ModifyState, Remark, vkr) "
                                  "VALUES (:CardNo, :Rvalue, 1, :Rdate, :Rsn, :ShopNo, :UserNo, "
                                  ":GUIDSTR, 'N', :Remark, :vkr)"),
                   {{QStringLiteral("CardNo"), row.CardNo},
                    {QStringLiteral("Rvalue"), row.Rvalue.toBindValue()},
                    {QStringLiteral("Rdate"), row.Rdate},
                    {QStringLiteral("Rsn"), row.Rsn},
                    {QStringLiteral("ShopNo"), row.ShopNo},
                    {QStringLiteral("UserNo"), row.UserNo},
                    {QStringLiteral("GUIDSTR"), row.GUIDSTR},
                    {QStringLiteral("Remark"), row.Remark},
                    {QStringLiteral("vkr"), row.vkr}});
    // Anything other than exactly one stored row throws, which leaves writeLocked before its
    // commit.
    if (stored != 1) {
        throw StoreError(QStringLiteral("充值记录没有写入数据库。"));
    }
}

bool isRetired(const QSqlDatabase& db, const QString& cardNo) {
    return ExecScalar(db, QStringLiteral("SELECT 1 FROM BlackList WHERE CardNo = :CNo"),
                      {{QStringLiteral("CNo"), cardNo}})
        .isValid();
}

// One unit under the card's lock: the checks on the card as it stands, then the row (drawn on
// the first attempt; later attempts keep its bill number, date and GUID, and skip the insert
// when the row is there after all), committed together. Throws AppError; a refused or failed
// unit has written nothing.
Refusal writeLocked(Tdmm& dmm, const Who& who, const QString& cardNo, const Amount& amount,
                    Outcome& out, const std::function<void(const Row&)>& drawn) {
    StoreTransaction unit(dmm.cnn);
    const std::optional<LockedCard> card = LockCard(dmm.cnn, cardNo);
    if (!card) {
        return out.refusal = Refusal::NoSuchCard;
    }
    // On a retry the GUID is already drawn; if that row is in the table, the earlier attempt got
    // through, and the commit adds nothing new.
    if (!out.row.GUIDSTR.isEmpty() && RowExists(dmm.cnn, out.row.GUIDSTR)) {
        unit.commit();
        return Refusal::None;
    }
    // The balance is read before the state check so that a refusal still reports the balance the
    // card had.
    out.oldBalance = card->balance.value_or(Money());
    if (card->CardState != QStringLiteral("正常")) {
        out.state = card->CardState;
        return out.refusal = Refusal::NotNormal;
    }
    if (isRetired(dmm.cnn, card->CardNo)) {
        return out.refusal = Refusal::Retired;
    }
    if (ExceedsCeiling(out.oldBalance, amount)) {
        return out.refusal = Refusal::Ceiling;
    }
    if (out.row.GUIDSTR.isEmpty()) {
        out.row = Draw(dmm, who, card->CardNo, amount, out.oldBalance);
    } else {
        // A retry keeps the drawn row but recomputes the new balance from the balance just locked,
        // since it may have changed between attempts.
        out.row.Remark = (out.oldBalance + amount.value).toString();
    }
    // drawn sees the row each time an attempt reaches the insert, so it may be called more than
    // once per top-up.
    if (drawn) {
        drawn(out.row);
    }
    insertRow(dmm.cnn, out.row);
    unit.commit();
    return Refusal::None;
}

} // namespace

bool RowExists(const QSqlDatabase& db, const QString& guid) {
    return ExecScalar(db, QStringLiteral("SELECT 1 FROM RechargeRecords WHERE GUIDSTR = :GUIDSTR"),
                      {{QStringLiteral("GUIDSTR"), guid}})
        .isValid();
}

QString StartLog(const Amount& amount, const QString& cardNo) {
    return QStringLiteral("开始充值操作, 金额：") + amount.text + QStringLiteral("卡号：") + cardNo;
}
QString WrittenLog(const Amount& amount, const QString& cardNo) {
    return QStringLiteral("成功充值操作, 金额：") + amount.text + QStringLiteral("卡号：") + cardNo;
}
QString ConfirmedLog(const Amount& amount, const QString& cardNo) {
    return QStringLiteral("核对正确,成功充值操作, 金额：") + amount.text +
           QStringLiteral("卡号：") + cardNo;
}
QString FailedLog(const Amount& amount, const QString& cardNo) {
    return QStringLiteral("充值操作失败, 金额：") + amount.text + QStringLiteral("卡号：") + cardNo;
}

// --- One whole top-up --------------------------------------------------------------------------

Outcome Run(Tdmm& dmm, const Who& who, const QString& cardNo, const Amount& amount,
            const std::function<void(const QString&)>& log, const Sleeper& sleep,
            const std::function<void(const Row&)>& drawn) {
    log(StartLog(amount, cardNo));
    Outcome out;
    // The failure is logged only when finish is passed true; the unknown case returns with no
    // failure log.
    auto finish = [&](bool failed) {
        if (failed) {
            log(FailedLog(amount, cardNo));
        }
        return out;
    };
    // Whether the drawn row is stored; nullopt when that cannot be read.
    auto stored = [&]() -> std::optional<bool> {
        try {
            return RowExists(dmm.cnn, out.row.GUIDSTR);
        } catch (const StoreError&) {
            return std::nullopt;
        }
    };

    try {
        // Only the first attempt is inside this inner handler; whatever the retry throws is
        // handled outside it.
        try {
            if (writeLocked(dmm, who, cardNo, amount, out, drawn) != Refusal::None) {
                return finish(true);
            }
        } catch (const StoreError&) {
            // The unit was rolled back; one more attempt once the store has had a moment.
            sleep(100);
            if (writeLocked(dmm, who, cardNo, amount, out, drawn) != Refusal::None) {
                return finish(true);
            }
        }
    } catch (const AppError& e) {
        out.reason = e.message();
        // No GUID means no row was ever drawn, so nothing can have been stored.
        if (out.row.GUIDSTR.isEmpty()) {
            return finish(true);
        }
        // A commit that failed on the way back may still have stored the row.
        const std::optional<bool> there = stored();
        // When the GUID cannot be looked up, the result is marked unknown rather than failed.
        if (!there) {
            out.unknown = true;
            return finish(false);
        }
        if (!*there) {
            return finish(true);
        }
        // The row is in the table, so the error is dropped and the top-up continues as written.
        out.reason.clear();
    }
    log(WrittenLog(amount, cardNo));

    // Up to 11 checks are made 200 ms apart, about 2.2 s of waiting in all. Each miss reruns
    // writeLocked with the same GUID, which inserts the row again only if it is still absent.
    for (int pass = 0; pass < 11 && !out.confirmed; ++pass) {
        sleep(200);
        const std::optional<bool> there = stored();
        if (!there) {
            out.unknown = true;
            return finish(false);
        }
        if (*there) {
            out.confirmed = true;
            break;
        }
        try {
            // Here a refusal, such as a ceiling now exceeded, also ends the top-up as failed.
            if (writeLocked(dmm, who, cardNo, amount, out, drawn) != Refusal::None) {
                return finish(true);
            }
        } catch (const AppError& e) {
            out.reason = e.message();
            return finish(true);
        }
    }
    // Reaching this point unconfirmed means all 11 checks found the row missing.
    if (!out.confirmed) {
        out.reason = QStringLiteral("充值记录没有写入数据库。");
        return finish(true);
    }
    log(ConfirmedLog(amount, cardNo));
    return out;
}

QString UnknownText() {
    return QStringLiteral("充值结果无法确认,请核对该卡的充值记录后再操作.");
}

} // namespace TopUp
