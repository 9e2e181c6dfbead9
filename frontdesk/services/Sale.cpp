/*
 * Holds the checkout page's logic apart from its widgets: money amounts, the member card check,
 * ticket lines built from goods rows with the member's discount, goods-picker filters, payment
 * checks, and points and level changes. ParseAmount is the one amount form; the line-edit check
 * and the payment check both go through it. The member check opens the data module's
 * aqyCheckMember query and reads the card from it. The ticket is a StoreQuery: AppendLine adds its
 * rows and LinesTotal sums them.
 */
#include "Sale.h"

#include "StoreQuery.h"
#include "StoreSql.h"
#include "Tdmm.h"

#include <QRegularExpression>

namespace Sale {

QString RetailCardNo() {
    return QStringLiteral("00");
}

// An exact match: " 00" with a blank is not retail.
bool IsRetail(const QString& cardBoxText) {
    return cardBoxText == RetailCardNo();
}

// --- Amounts -----------------------------------------------------------------------------------

std::optional<Money> ParseAmount(const QString& typed) {
    // At most 15 whole digits, so that the hundredths never overflow.
    static const QRegularExpression form(
        QStringLiteral("^(?:[0-9]{1,15}(?:\\.[0-9]{0,2})?|\\.[0-9]{1,2})$"));
    // Accepted after trimming: "12", "12.", "12.5", ".5". Refused: ".", "1.234", "-1", "1,000" and
    // a 16-digit whole part.
    const QString text = typed.trimmed();
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    return Money::parse(text);
}

QString AmountErrorText() {
    return QStringLiteral("输入金额错误！");
}

std::optional<Money> Change(const QString& due, const QString& paid) {
    const std::optional<Money> d = ParseAmount(due);
    const std::optional<Money> p = ParseAmount(paid);
    if (!d || !p) {
        return std::nullopt;
    }
    // Paid minus due, without a floor: due "12.50" and paid "20" give 7.50, and paying less gives
    // a negative change.
    return *p - *d;
}

// --- Member check ------------------------------------------------------------------------------

bool IsExpired(bool hasExpiry, const QString& expiry, const QDate& today) {
    if (!hasExpiry || expiry.isEmpty()) {
        return false;
    }
    const QDate last = QDate::fromString(expiry.left(10), QStringLiteral("yyyy-MM-dd"));
    // The expiry day itself is still valid; the card expires only from the following day. A text
    // whose first ten characters are not a yyyy-MM-dd date never expires.
    return last.isValid() && today > last;
}

CheckResult CheckMember(Tdmm& dmm, const QString& cardNoOrTel, bool allowOverdraft) {
    CheckResult result;
    const QString key = cardNoOrTel.trimmed();
    if (key.isEmpty() || !dmm.OpenCheckMember(key)) {
        return result; // an empty box would find a card without a phone number
    }
    const StoreQuery& q = *dmm.aqyCheckMember;
    Member& m = result.member;
    // The member fields are filled before the state and expiry tests, so NotNormal and Expired
    // results still carry the card's name and state for their messages.
    m.CardNo = q.text(0, QStringLiteral("CardNo"));
    m.Pname = q.text(0, QStringLiteral("Pname"));
    m.Tel = q.text(0, QStringLiteral("Tel"));
    m.CardState = q.text(0, QStringLiteral("CardState"));
    m.LevelName = q.text(0, QStringLiteral("LevelName"));
    m.LevelId = q.value(0, QStringLiteral("LevelId")).toInt();
    m.ZkRate = q.money(0, QStringLiteral("ZkRate")).value_or(Money());
    m.NeedToLevel = q.money(0, QStringLiteral("NeedToLevel")).value_or(Money());
    m.IsPwd = q.value(0, QStringLiteral("IsPwd")).toInt() != 0;
    m.Pwd = q.text(0, QStringLiteral("Pwd"));
    if (m.CardState != QStringLiteral("正常")) {
        result.outcome = Check::NotNormal;
        return result;
    }
    // Expiry applies only when the card has a date and its IsInvaildDate flag is set; the date
    // text is kept either way for ExpiredText.
    const bool hasExpiry = !q.isNull(0, QStringLiteral("InvaildDate")) &&
                           q.value(0, QStringLiteral("IsInvaildDate")).toInt() != 0;
    result.expiryText = q.text(0, QStringLiteral("InvaildDate")).left(10);
    if (IsExpired(hasExpiry, result.expiryText, dmm.ServerNow().date())) {
        result.outcome = Check::Expired;
        return result;
    }
    // Balance and points are read only for a card that passed both tests.
    m.balance = dmm.Balance(m.CardNo);
    m.points = dmm.Points(m.CardNo);
    // A card without a balance counts as 0. The limit comes from LowBalanceFrom, so it matches the
    // 30 in LowBalanceText; with overdraft allowed the warning never shows.
    result.lowBalance =
        !allowOverdraft && m.balance.value_or(Money()) < *Money::parse(LowBalanceFrom());
    result.outcome = Check::Accepted;
    return result;
}

QString NotFoundText() {
    return QStringLiteral("没有该会员.");
}
QString NotNormalText(const QString& state) {
    return QStringLiteral("该卡已经\"") + state +
           QStringLiteral("\"!,请找主管或者经理核对该卡的是否有效？");
}
QString ExpiredText(const QString& expiry) {
    return QStringLiteral("该卡超过有效期,它的有效期是：\"") + expiry +
           QStringLiteral("\"!,请找主管或者经理核对该卡的是否有效？");
}
QString LowBalanceText() {
    return QStringLiteral("余额不足30元，请注意充值.");
}
QString LowBalanceFrom() {
    return QStringLiteral("30");
}

QString DrawBill(Tdmm& dmm, int shopNo) {
    // Shop 3 gives "KF3" followed by whatever NextSerialNo returns for the KF series.
    return QStringLiteral("KF") + QString::number(shopNo) + dmm.NextSerialNo(QStringLiteral("KF"));
}

// --- Goods lines -------------------------------------------------------------------------------

std::optional<Goods> FindGoods(const QSqlDatabase& db, const QString& barcode) {
    QSqlQuery q = ExecStatement(db,
                                QStringLiteral("SELECT barcode, goodsname, unit, price, Mprice, "
                                               "UserMprice FROM Base_table WHERE barcode = :b "
                                               "ORDER BY id"),
                                {{QStringLiteral("b"), barcode}});
    // When a barcode repeats, the row with the lowest id is used.
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    Goods g;
    g.barcode = StoreText(q.value(0));
    g.goodsname = StoreText(q.value(1));
    g.unit = StoreText(q.value(2));
    // A NULL price stays empty here, and LinePrice and AppendLine pass it on as an empty price.
    g.price = Money::fromVariant(q.value(3));
    g.mprice = Money::fromVariant(q.value(4));
    g.userMprice = q.value(5).toInt() != 0;
    q.finish();
    return g;
}

QString NoGoodsText() {
    return QStringLiteral("没有该产品.");
}

// Without a discount rate the list price is used. With one, a goods row flagged for a member price
// takes mprice whatever the rate; any other row takes price times rate, so 20.00 at 0.85 gives
// 20.00 × 0.85. A missing price with a rate gives nothing.
std::optional<Money> LinePrice(const Goods& goods, std::optional<Money> zkRate) {
    if (!zkRate) {
        return goods.price;
    }
    if (goods.userMprice) {
        return goods.mprice;
    }
    if (!goods.price) {
        return std::nullopt;
    }
    return *goods.price * *zkRate;
}

void AppendLine(StoreQuery& ticket, const Goods& goods, std::optional<Money> zkRate) {
    const auto money = [](std::optional<Money> m) {
        return m ? QVariant::fromValue(*m) : QVariant();
    };
    const int row = ticket.appendRow();
    ticket.setValue(row, QStringLiteral("Mid"), QStringLiteral("guid"));
    ticket.setValue(row, QStringLiteral("Barcode"), goods.barcode);
    ticket.setValue(row, QStringLiteral("Goodsname"), goods.goodsname);
    // Money::fromCents(100) is a quantity of 1.00.
    ticket.setValue(row, QStringLiteral("Qty"), QVariant::fromValue(Money::fromCents(100)));
    ticket.setValue(row, QStringLiteral("Danwei"), goods.unit);
    ticket.setValue(row, QStringLiteral("OldPrice"), money(goods.price));
    ticket.setValue(row, QStringLiteral("Price"), money(LinePrice(goods, zkRate)));
    ticket.setValue(row, QStringLiteral("Employee"), QString());
    ticket.setValue(row, QStringLiteral("Ticheng"), QVariant::fromValue(Money()));
}

QString EmployeeName(const QString& menuCaption) {
    QString name = menuCaption;
    // Drops the menu accelerator marks and cuts at the first bracket: "Name(&N)" gives "Name".
    name.remove(QLatin1Char('&'));
    const qsizetype bracket = name.indexOf(QLatin1Char('('));
    return bracket < 0 ? name : name.left(bracket);
}

QStringList EditableLineFields() {
    return {QStringLiteral("Qty"), QStringLiteral("Price"), QStringLiteral("Ticheng")};
}

QString LineEditError(const QString& field, const QVariant& value) {
    QString title = field;
    // Field names match without regard to case; an unknown field is shown under its own name.
    if (field.compare(QLatin1String("Qty"), Qt::CaseInsensitive) == 0) {
        title = QStringLiteral("数量");
    } else if (field.compare(QLatin1String("Price"), Qt::CaseInsensitive) == 0) {
        title = QStringLiteral("折后单价");
    } else if (field.compare(QLatin1String("Ticheng"), Qt::CaseInsensitive) == 0) {
        title = QStringLiteral("提成");
    }
    // A Money value is formatted through its own toString and other values are trimmed text, so a
    // Money cell and a typed cell are judged by the same ParseAmount rules.
    const QString text = value.metaType() == QMetaType::fromType<Money>()
                             ? value.value<Money>().toString()
                             : value.toString().trimmed();
    if (!ParseAmount(text)) {
        return QStringLiteral("“") + title +
               QStringLiteral("”请输入不小于0、最多两位小数的数字，该行保留原值。");
    }
    return QString();
}

Money LinesTotal(const StoreQuery& ticket) {
    Money total;
    for (int row = 0; row < ticket.recordCount(); ++row) {
        // A row with an empty Amt adds zero.
        total += ticket.money(row, QStringLiteral("Amt")).value_or(Money());
    }
    return total;
}

// --- Goods picker ------------------------------------------------------------------------------

namespace {

// A LIKE pattern that matches the text as it stands: "!" escapes the wildcards and itself.
QString Literal(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        // "50%_off!" becomes "50!%!_off!!", so LIKE treats each of those characters as itself.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!')) {
            escaped += QLatin1Char('!');
        }
        escaped += c;
    }
    return escaped;
}

GoodsFilter Containing(const char* column, const QString& text) {
    // The column is lowercased in SQL and the text before escaping, so the match ignores case; the
    // % on both sides makes it a contains match.
    return {QStringLiteral("SELECT * FROM Base_table WHERE lower(%1) LIKE :p ESCAPE '!' "
                           "ORDER BY barcode")
                .arg(QLatin1String(column)),
            {{QStringLiteral("p"), QLatin1Char('%') + Literal(text.toLower()) + QLatin1Char('%')}}};
}

} // namespace

GoodsFilter AllGoods() {
    return {QStringLiteral("SELECT * FROM Base_table ORDER BY barcode"), {}};
}

GoodsFilter GoodsOfKind(const QString& selfid) {
    // A prefix match: the kind id is escaped and followed by %, so kind "01" lists each goods row
    // whose ProKindId starts with "01". The text is not lowercased here.
    return {QStringLiteral("SELECT * FROM Base_table WHERE ProKindId LIKE :p ESCAPE '!' "
                           "ORDER BY barcode"),
            {{QStringLiteral("p"), Literal(selfid) + QLatin1Char('%')}}};
}

GoodsFilter GoodsNamed(const QString& text) {
    return Containing("goodsname", text);
}

GoodsFilter GoodsWithInitials(const QString& text) {
    return Containing("pinyin", text);
}

QString NothingPickedText() {
    return QStringLiteral("没人选择任何产品.");
}

// --- Payment checks ----------------------------------------------------------------------------

Refusal CheckPayment(const PaymentCheck& check) {
    const QString text = check.amountText.trimmed();
    if (text.isEmpty()) {
        return Refusal::Empty;
    }
    const std::optional<Money> amount = ParseAmount(text);
    if (!amount) {
        return Refusal::NotAnAmount;
    }
    // The lines test applies only when the ticket has lines: lines totalling 45.00 refuse a
    // payment of "40".
    if (check.hasLines && *amount < check.linesTotal) {
        return Refusal::BelowLines;
    }
    // Retail sales and cards allowed to overdraft skip the balance test; otherwise a payment above
    // the balance is refused, and one equal to it passes.
    if (!check.retail && !check.allowOverdraft && *amount > check.balance) {
        return Refusal::OverBalance;
    }
    return Refusal::None;
}

QString RefusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::Empty:
        return QStringLiteral("消费金额不能为空.");
    case Refusal::NotAnAmount:
        return AmountErrorText();
    case Refusal::BelowLines:
        return QStringLiteral("收费金额小于实物金额.");
    case Refusal::OverBalance:
        return QStringLiteral("余额不足，请先充值后支付.");
    case Refusal::None:
        break;
    }
    return QString();
}

QString NoPasswordText() {
    return QStringLiteral("没密码，无法结账，请输入会员密码.");
}
QString WrongPasswordText() {
    return QStringLiteral("会员卡密码错误!");
}
QString NotSavedText() {
    return QStringLiteral("无法保存，请检查相关数据.");
}

// --- Points and levels -------------------------------------------------------------------------

std::optional<Money> PointsEarned(Money amount, Money rate) {
    return amount.dividedBy(rate);
}

QString PointsRemark(Money rate) {
    // The rate in the general form: "10", "2.5".
    QString text = rate.toString();
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text + QStringLiteral("元积1分,消费自动累加的积分");
}

std::optional<int> LevelReached(Money currentThreshold, Money total, const QList<Level>& levels) {
    std::optional<int> reached;
    // A total not above the current level's threshold cannot move the member up.
    if (total <= currentThreshold) {
        return reached;
    }
    for (const Level& l : levels) {
        // Only levels above the current threshold and within the total qualify: current 0, total
        // 1500 and levels listed with thresholds 500, 1000, 2000 give the level at 1000.
        if (l.NeedToLevel > currentThreshold && l.NeedToLevel <= total) {
            reached = l.Auid; // the last one wins: the highest threshold reached
        }
    }
    return reached;
}

// --- After the payment -------------------------------------------------------------------------

QString LastTicketText(const QString& amountText, const QString& changeText) {
    return QStringLiteral("上单:") + amountText + QStringLiteral("  找零:") + changeText;
}

QString MessageText(const QString& name, const QString& cardNo, const QString& time,
                    const QString& amountText, Money balanceAfter, const QString& tail) {
    // The balance is formatted by Money::toString, while the amount appears exactly as the caller
    // passes it.
    return name + QStringLiteral("你好!你的会员卡号:") + cardNo + QStringLiteral("，于日期") +
           time + QStringLiteral(" 发送一笔消费,消费金额:") + amountText +
           QStringLiteral("元,还有余额:") + balanceAfter.toString() + QStringLiteral("元") + tail;
}

QString StartLog() {
    return QStringLiteral("准备进行进行消费结账操作");
}
QString DoneLog() {
    return QStringLiteral("消费结账操作，完成.");
}
QString FailedLog() {
    return QStringLiteral("消费结账操作，失败.");
}

} // namespace Sale
