/*
 * Owns one named store connection and a fixed set of named StoreQuery objects, each created in the
 * constructor with its SQL and its money-typed columns. Pages look queries up by name and open
 * them. The queries read the connection through a callback, so OpenConnection has to succeed
 * before any of them runs. Card balances and points are signed sums over the money journals and
 * the points table, built from shared SQL fragments. The same class also reserves bill serials,
 * reads the server clock, builds the product-kind tree, writes the application log and runs the
 * year-end clear, which replaces each card's journal rows with one carried row. CloseConnection
 * closes every query and releases the prepared statements before the connection itself closes.
 */
#include "Tdmm.h"

#include "Clock.h"
#include "DatabaseSettings.h"

#include <QSqlError>
#include <QStandardItemModel>
#include <QUuid>

namespace {

// A card's balance: top-ups (1) and carried balances (3) count plus, deductions (2) minus;
// cancelled top-ups (1) minus, cancelled deductions (2) plus. Each journal is summed on its own
// (a join of the two would multiply rows); a card without such rows has no balance (null).
const char* const moneySumRecharge = "SUM(CASE WHEN RType = 2 THEN -Rvalue ELSE Rvalue END)";
// Cancelled top-ups (kind 1) subtract and cancelled deductions (kind 2) add. Callers limit the
// rows to kinds 1 and 2.
const char* const moneySumUnRecharge = "SUM(CASE WHEN UType = 1 THEN -Uvalue ELSE Uvalue END)";
// For points, kinds 1 and 2 add and kind 3 subtracts. Callers limit the rows to kinds 1, 2 and 3.
const char* const pointsSum = "SUM(CASE WHEN JifenType = 3 THEN -jiFenShu ELSE jiFenShu END)";

// Combines the two journal sums. The result is null only when both are null; otherwise a missing
// side counts as 0. For example, r=50 and u=NULL gives 50, while both NULL gives NULL.
QString balanceOf(const QString& r, const QString& u) {
    return QStringLiteral("CASE WHEN %1 IS NULL AND %2 IS NULL THEN NULL "
                          "ELSE COALESCE(%1, 0) + COALESCE(%2, 0) END")
        .arg(r, u);
}

// Each sub-select is an aggregate without GROUP BY, so it always yields exactly one row, possibly
// with a null sum. The CROSS JOIN therefore always returns one row. For example, a top-up of 100,
// a deduction of 30 and a cancelled deduction of 10 give r.s=70 and u.s=10, so Yue is 80. The :CNo
// parameter occurs twice.
QString sumYueSql() {
    return QStringLiteral("SELECT %1 AS Yue FROM "
                          "(SELECT %2 AS s FROM RechargeRecords "
                          "WHERE CardNo = :CNo AND RType IN (1, 2, 3)) r CROSS JOIN "
                          "(SELECT %3 AS s FROM UnRecharge "
                          "WHERE CardNo = :CNo AND UType IN (1, 2)) u")
        .arg(balanceOf(QStringLiteral("r.s"), QStringLiteral("u.s")),
             QLatin1String(moneySumRecharge), QLatin1String(moneySumUnRecharge));
}

// The balance and the points of the card named by `card` (a column of the outer statement or
// a parameter), each as one sub-select: both money journals' signed amounts go into one sum, so
// the balance is null only when neither journal has a row for the card.
QString cardBalanceSelect(const QString& card) {
    // UNION ALL keeps two equal amounts as two rows, where UNION would merge them. SUM over no
    // rows gives NULL.
    return QStringLiteral("(SELECT SUM(v) FROM (SELECT CASE WHEN RType = 2 THEN -Rvalue "
                          "ELSE Rvalue END AS v FROM RechargeRecords "
                          "WHERE CardNo = %1 AND RType IN (1, 2, 3) UNION ALL "
                          "SELECT CASE WHEN UType = 1 THEN -Uvalue ELSE Uvalue END FROM UnRecharge "
                          "WHERE CardNo = %1 AND UType IN (1, 2)) m)")
        .arg(card);
}

// Being an aggregate without GROUP BY, it yields one value, which is NULL for a card with no point
// rows.
QString cardPointsSelect(const QString& card) {
    return QStringLiteral(
               "(SELECT %1 FROM Jifentable WHERE CardNo = %2 AND JifenType IN (1, 2, 3))")
        .arg(QLatin1String(pointsSum), card);
}

// Gives one row whose Jifen is NULL when the card has no point rows.
QString sumJifenSql() {
    return QStringLiteral("SELECT %1 AS Jifen FROM Jifentable "
                          "WHERE CardNo = :CNo AND JifenType IN (1, 2, 3)")
        .arg(QLatin1String(pointsSum));
}

// Every top-up and cancelled top-up, with operator and shop joined outer (the records page
// narrows it, and lists the deduction kind the same way).
const QString recordSql = QStringLiteral(
    "SELECT r.CardNo, r.Rvalue, '充值' AS Rtype, r.Rdate, r.Rsn, u.UserName, r.ShopNo, "
    "s.ShopName, r.Remark FROM RechargeRecords r "
    "LEFT JOIN UserInfo u ON u.UserNo = r.UserNo LEFT JOIN ShopInfo s ON s.ShopNo = r.ShopNo "
    "WHERE r.RType = 1 "
    "UNION ALL "
    "SELECT n.CardNo, -n.Uvalue, '撤销', n.Udate, n.Usn, u.UserName, n.ShopNo, s.ShopName, "
    "n.Remark FROM UnRecharge n "
    "LEFT JOIN UserInfo u ON u.UserNo = n.UserNo LEFT JOIN ShopInfo s ON s.ShopNo = n.ShopNo "
    "WHERE n.UType = 1 "
    "ORDER BY Rdate, Rsn");

// Lists one card's journal with signed amounts. The second branch's columns take their names from
// the first, so Udate is sorted as Rdate across both branches. Rows with the same Rdate come in no
// set order.
const QString liushuiSql =
    QStringLiteral("SELECT CardNo, Rdate, Rsn, "
                   "CASE RType WHEN 1 THEN '充值' WHEN 2 THEN '扣费' ELSE '结存' END AS type1, "
                   "CASE WHEN RType = 2 THEN -Rvalue ELSE Rvalue END AS Rvalue "
                   "FROM RechargeRecords WHERE CardNo = :CNo AND RType IN (1, 2, 3) "
                   "UNION ALL "
                   "SELECT CardNo, Udate, Usn, "
                   "CASE UType WHEN 1 THEN '撤销充值' ELSE '撤销扣费' END, "
                   "CASE WHEN UType = 1 THEN -Uvalue ELSE Uvalue END "
                   "FROM UnRecharge WHERE CardNo = :CNo AND UType IN (1, 2) "
                   "ORDER BY Rdate");

// Lists one card's deductions together with its cancelled deductions, which are negated, each with
// its operator's name. The LEFT JOIN keeps rows whose operator no longer exists.
const QString listhtySql = QStringLiteral(
    "SELECT r.Rdate AS RDate, r.Rvalue AS RValue, r.UserNo, r.CardNo, r.GUIDSTR AS guidstr, "
    "u.UserName FROM RechargeRecords r LEFT JOIN UserInfo u ON u.UserNo = r.UserNo "
    "WHERE r.CardNo = :CNo AND r.RType = 2 "
    "UNION ALL "
    "SELECT n.Udate, -n.Uvalue, n.UserNo, n.CardNo, n.GUIDSTR, u.UserName "
    "FROM UnRecharge n LEFT JOIN UserInfo u ON u.UserNo = n.UserNo "
    "WHERE n.CardNo = :CNo AND n.UType = 2 "
    "ORDER BY RDate");

// Sale lines of deductions: a SaleTable line whose Mid is the GUIDSTR of a RType 2 row.
const QString tiChangDetailSql =
    QStringLiteral("SELECT r.Rdate, r.CardNo, s.* FROM RechargeRecords r "
                   "JOIN SaleTable s ON s.Mid = r.GUIDSTR "
                   "WHERE r.RType = 2 AND r.Rdate >= :st AND r.Rdate <= :et "
                   "AND ") +
    Tdmm::ReportNameMatch(QStringLiteral("s.Employee"), QStringLiteral("empy")) +
    QStringLiteral(" ORDER BY r.Rdate, s.Auid");

// Lines without a staff member, whether Employee is null or empty, make one row.
const QString tcSumSql =
    QStringLiteral("SELECT COALESCE(s.Employee, '') AS Employee, SUM(s.Ticheng) AS tc "
                   "FROM RechargeRecords r JOIN SaleTable s ON s.Mid = r.GUIDSTR "
                   "WHERE r.RType = 2 AND r.Rdate >= :st AND r.Rdate <= :et "
                   "GROUP BY COALESCE(s.Employee, '') ORDER BY 1");

// The inner join on CardInfo drops sale lines whose card row is missing. The member filter uses
// the MName pair of parameters that BindReportName sets.
const QString memberSaleSql =
    QStringLiteral("SELECT r.Rdate, r.CardNo, s.*, c.Pname FROM RechargeRecords r "
                   "JOIN SaleTable s ON s.Mid = r.GUIDSTR "
                   "JOIN CardInfo c ON c.CardNo = r.CardNo "
                   "WHERE r.RType = 2 AND r.Rdate >= :st AND r.Rdate <= :et "
                   "AND ") +
    Tdmm::ReportNameMatch(QStringLiteral("c.Pname"), QStringLiteral("MName")) +
    QStringLiteral(" ORDER BY r.Rdate, s.Auid");

// Point amounts are signed as in pointsSum, and the member filter uses the Pne parameter pair.
const QString memberJifenSql =
    QStringLiteral("SELECT j.jfDate, j.CardNo, "
                   "CASE WHEN j.JifenType = 3 THEN -j.jiFenShu ELSE j.jiFenShu END AS jiFenShu, "
                   "j.Beizhu, j.JifenType, j.JifenNoStr, j.JifenRate, j.Remark, c.Pname "
                   "FROM Jifentable j JOIN CardInfo c ON c.CardNo = j.CardNo "
                   "WHERE j.JifenType IN (1, 2, 3) AND j.jfDate >= :st AND j.jfDate <= :et "
                   "AND ") +
    Tdmm::ReportNameMatch(QStringLiteral("c.Pname"), QStringLiteral("Pne")) +
    QStringLiteral(" ORDER BY j.jfDate");

// Binding '-1' to :Cno lists every card; any other value lists that card's gift lines only.
const QString zengsonglishiSql =
    QStringLiteral("SELECT j.*, l.* FROM Jifentable j JOIN LipinTable l ON l.mid = j.JifenNoStr "
                   "WHERE (:Cno = '-1' OR j.CardNo = :Cno) ORDER BY j.jfDate, l.auid");

// Computes Amt for each row from Qty and Price. When Amt gives no value, the cell stays null
// rather than showing zero.
QVariant amtOf(const StoreQuery& q, int row) {
    if (std::optional<Money> a =
            Amt(q.value(row, QStringLiteral("Qty")), q.value(row, QStringLiteral("Price")))) {
        return QVariant::fromValue(*a);
    }
    return QVariant();
}

// Shared by the four queries that read SaleTable lines, together with the Amt field.
const QStringList saleDecimals = {QStringLiteral("Qty"), QStringLiteral("OldPrice"),
                                  QStringLiteral("Price"), QStringLiteral("Ticheng")};

} // namespace

// Each query is created here with its SQL and then only reopened. None of them runs until a
// connection is open.
Tdmm::Tdmm(QString connectionName, QObject* parent)
    : QObject(parent), m_connectionName(std::move(connectionName)) {
    setObjectName(QStringLiteral("dmm"));
    RegisterMoneyType();

    aqyCardinfo = makeQuery(QStringLiteral("aqyCardinfo"), CardinfoSql());
    aqyCardinfo->setDecimalFields({QStringLiteral("Yue"), QStringLiteral("Jifen")});
    aqyRecharge = makeQuery(QStringLiteral("aqyRecharge"), recordSql);
    aqyRecharge->setDecimalFields({QStringLiteral("Rvalue")});
    aqyLiushui = makeQuery(QStringLiteral("aqyLiushui"), liushuiSql);
    aqyLiushui->setDecimalFields({QStringLiteral("Rvalue")});
    aqyShop = makeQuery(QStringLiteral("aqyShop"),
                        QStringLiteral("SELECT * FROM ShopInfo ORDER BY ShopNo"));
    aqyUser = makeQuery(QStringLiteral("aqyUser"),
                        QStringLiteral("SELECT Auid, UserNo, UserName, Password1, Password2, "
                                       "PowerStr, GUIDSTR, ModifyState FROM UserInfo "
                                       "ORDER BY UserNo"));
    aqyUser->setMaskedFields({QStringLiteral("Password1"), QStringLiteral("Password2")});
    aqyCardReg = makeQuery(QStringLiteral("aqyCardReg"),
                           QStringLiteral("SELECT * FROM CardInfo WHERE CardNo = :CNo"));
    aqySumYue = makeQuery(QStringLiteral("aqySumYue"), sumYueSql());
    aqySumYue->setDecimalFields({QStringLiteral("Yue")});
    aqySumJIfen = makeQuery(QStringLiteral("aqySumJIfen"), sumJifenSql());
    aqySumJIfen->setDecimalFields({QStringLiteral("Jifen")});
    aqyLog =
        makeQuery(QStringLiteral("aqyLog"), QStringLiteral("SELECT * FROM Applog ORDER BY Auid"));
    aqyCardinfo2 = makeQuery(QStringLiteral("aqyCardinfo2"),
                             QStringLiteral("SELECT * FROM CardInfo WHERE CardNo = :CNo"));
    aqyGoods = makeQuery(QStringLiteral("aqyGoods"), QStringLiteral("SELECT * FROM Base_table"));
    aqyGoods->setDecimalFields({QStringLiteral("price"), QStringLiteral("Mprice")});
    aqyLb =
        makeQuery(QStringLiteral("aqyLb"), QStringLiteral("SELECT * FROM Prokind ORDER BY selfid"));
    aqyEmployee = makeQuery(QStringLiteral("aqyEmployee"),
                            QStringLiteral("SELECT * FROM Employee ORDER BY mpNo"));
    aqySale = makeQuery(QStringLiteral("aqySale"),
                        QStringLiteral("SELECT * FROM SaleTable WHERE Mid = '0x000'"));
    aqySale->setDecimalFields(saleDecimals);
    aqySale->addCalculatedField(QStringLiteral("Amt"), amtOf);
    aqyListhty = makeQuery(QStringLiteral("aqyListhty"), listhtySql);
    aqyListhty->setDecimalFields({QStringLiteral("RValue")});
    aqyJifenSet =
        makeQuery(QStringLiteral("aqyJifenSet"), QStringLiteral("SELECT * FROM JifenRate"));
    aqyJifenSet->setDecimalFields({QStringLiteral("JifenRate")});
    aqySaleDetail = makeQuery(QStringLiteral("aqySaleDetail"),
                              QStringLiteral("SELECT * FROM SaleTable WHERE Mid = :Guid "
                                             "ORDER BY Auid"));
    aqySaleDetail->setDecimalFields(saleDecimals);
    aqySaleDetail->addCalculatedField(QStringLiteral("Amt"), amtOf);
    // Returns the levels whose threshold is above :ntl, lowest first, so the first row is the next
    // level to reach.
    aqyJifenUpdata = makeQuery(QStringLiteral("aqyJifenUpdata"),
                               QStringLiteral("SELECT * FROM ctLevel WHERE NeedToLevel > :ntl "
                                              "ORDER BY NeedToLevel"));
    aqyJifenUpdata->setDecimalFields({QStringLiteral("ZkRate"), QStringLiteral("NeedToLevel")});
    aqyTiChangDetail = makeQuery(QStringLiteral("aqyTiChangDetail"), tiChangDetailSql);
    aqyTiChangDetail->setDecimalFields(saleDecimals);
    aqyTiChangDetail->addCalculatedField(QStringLiteral("Amt"), amtOf);
    aqyTcSum = makeQuery(QStringLiteral("aqyTcSum"), tcSumSql);
    aqyTcSum->setDecimalFields({QStringLiteral("tc")});
    aqyMemberSale = makeQuery(QStringLiteral("aqyMemberSale"), memberSaleSql);
    aqyMemberSale->setDecimalFields(saleDecimals);
    aqyMemberSale->addCalculatedField(QStringLiteral("Amt"), amtOf);
    aqyCardList = makeQuery(QStringLiteral("aqyCardList"),
                            QStringLiteral("SELECT * FROM CardInfo ORDER BY CardNo"));
    aqyMemberJifen = makeQuery(QStringLiteral("aqyMemberJifen"), memberJifenSql);
    aqyMemberJifen->setDecimalFields({QStringLiteral("jiFenShu")});
    aqySetLevel = makeQuery(QStringLiteral("aqySetLevel"),
                            QStringLiteral("SELECT * FROM ctLevel ORDER BY Auid"));
    aqySetLevel->setDecimalFields({QStringLiteral("ZkRate"), QStringLiteral("NeedToLevel")});
    aqyListLevel = makeQuery(QStringLiteral("aqyListLevel"),
                             QStringLiteral("SELECT * FROM ctLevel ORDER BY Auid"));
    aqyListLevel->setDecimalFields({QStringLiteral("ZkRate"), QStringLiteral("NeedToLevel")});
    aqyZengSong = makeQuery(QStringLiteral("aqyZengSong"),
                            QStringLiteral("SELECT * FROM LipinTable WHERE mid = '0x000'"));
    aqyZengSong->setDecimalFields({QStringLiteral("Qty"), QStringLiteral("Price")});
    aqyZengsonglishi = makeQuery(QStringLiteral("aqyZengsonglishi"), zengsonglishiSql);
    aqyZengsonglishi->setDecimalFields(
        {QStringLiteral("jiFenShu"), QStringLiteral("Qty"), QStringLiteral("Price")});
    aqyQFDept = makeQuery(QStringLiteral("aqyQFDept"),
                          QStringLiteral("SELECT * FROM ShopInfo ORDER BY ShopNo"));
    // Binding -1 to :sp lists the cards of every shop.
    aqyQFCard = makeQuery(QStringLiteral("aqyQFCard"),
                          QStringLiteral("SELECT * FROM CardInfo WHERE :sp = -1 OR ShopNo = :sp "
                                         "ORDER BY CardNo"));

    // These queries have no fixed SQL; callers supply the text when they open them, as
    // MemberNameOf does.
    aqyQuery = makeQuery(QStringLiteral("aqyQuery"));
    aqyQuery1 = makeQuery(QStringLiteral("aqyQuery1"));
    aqyTemp55 = makeQuery(QStringLiteral("aqyTemp55"));
    aqyTemp66 = makeQuery(QStringLiteral("aqyTemp66"));
    aqyCheckMember = makeQuery(QStringLiteral("aqyCheckMember"), CheckMemberSql());
    aqyCheckMember->setDecimalFields({QStringLiteral("ZkRate"), QStringLiteral("NeedToLevel"),
                                      QStringLiteral("Yue"), QStringLiteral("Jifen")});
    aqyQueryGoods = makeQuery(QStringLiteral("aqyQueryGoods"));
    aqyRestPwd = makeQuery(QStringLiteral("aqyRestPwd"));
    adyTemp = makeQuery(QStringLiteral("adyTemp"));
}

// Records whether a connection exists before CloseConnection resets cnn. The connection is removed
// only after cnn no longer refers to it.
Tdmm::~Tdmm() {
    // The connection this module opened goes with it, so that a later module of the same name
    // starts unconnected.
    const bool opened = cnn.isValid();
    CloseConnection();
    if (opened && QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// The callback returns cnn at run time, so a query follows later reconnects. Queries are children
// of this object, and m_queries keeps their creation order for lookup by name.
StoreQuery* Tdmm::makeQuery(const QString& name, const QString& sql) {
    auto* q = new StoreQuery(
        name, [this] { return cnn; }, this);
    q->setSql(sql);
    m_queries.append(q);
    return q;
}

// Returns the first query with that name, or nullptr for an unknown name.
StoreQuery* Tdmm::query(const QString& name) const {
    for (StoreQuery* q : m_queries) {
        if (q->name() == name) {
            return q;
        }
    }
    return nullptr;
}

void Tdmm::CloseAllQueries() {
    for (StoreQuery* q : m_queries) {
        q->close();
    }
}

// Closes any current connection first. cnn keeps the prepared connection even when opening it
// fails, and the failure text goes to the error pointer.
bool Tdmm::OpenConnection(const DatabaseSettings& settings, const QString& programFolder,
                          const QString& cipherKey, QString* error) {
    CloseConnection();
    cnn = PrepareStoreConnection(settings, programFolder, m_connectionName, cipherKey);
    return OpenStoreConnection(cnn, error);
}

// Queries are closed first, so no unfinished read still holds a kept statement. After the
// connection closes, cnn is replaced with an invalid handle, so the isValid check also lets a
// second call pass safely.
void Tdmm::CloseConnection() {
    CloseAllQueries();
    // Let the statements go while their session is still there to free them.
    ForgetPreparedStatements(cnn);
    if (cnn.isValid()) {
        cnn.close();
    }
    cnn = QSqlDatabase();
}

// Throws StoreError when the connection is not open or belongs to another thread.
QSqlQuery& Tdmm::Prepared(const QString& sql) {
    return PreparedStatement(cnn, sql);
}

// Lists every card with its balance and points. Each journal is grouped by card in its own
// sub-select and LEFT JOINed, so a card with no rows gets NULL. The outer select named ci makes
// Yue and Jifen columns like the card's own.
QString Tdmm::CardinfoSql() {
    return QStringLiteral(
               "SELECT * FROM (SELECT c.*, %1 AS Yue, j.s AS Jifen FROM CardInfo c "
               "LEFT JOIN (SELECT CardNo, %2 AS s FROM RechargeRecords "
               "WHERE RType IN (1, 2, 3) GROUP BY CardNo) r ON r.CardNo = c.CardNo "
               "LEFT JOIN (SELECT CardNo, %3 AS s FROM UnRecharge "
               "WHERE UType IN (1, 2) GROUP BY CardNo) u ON u.CardNo = c.CardNo "
               "LEFT JOIN (SELECT CardNo, %4 AS s FROM Jifentable "
               "WHERE JifenType IN (1, 2, 3) GROUP BY CardNo) j ON j.CardNo = c.CardNo) ci")
        .arg(balanceOf(QStringLiteral("r.s"), QStringLiteral("u.s")),
             QLatin1String(moneySumRecharge), QLatin1String(moneySumUnRecharge),
             QLatin1String(pointsSum));
}

// Matches either the card number or the phone number, and puts an exact card-number match first.
// The inner JOIN on ctLevel leaves out a card whose LevelId matches no level. The text is built
// once and then reused.
QString Tdmm::CheckMemberSql() {
    // One round trip: the card, its level, balance and points together.
    static const QString sql =
        QStringLiteral("SELECT c.*, l.LevelName, l.ZkRate, l.NeedToLevel, %1 AS Yue, "
                       "%2 AS Jifen FROM CardInfo c "
                       "JOIN ctLevel l ON l.Auid = c.LevelId "
                       "WHERE c.CardNo = :CNo OR c.Tel = :CNo "
                       "ORDER BY CASE WHEN c.CardNo = :CNo THEN 0 ELSE 1 END, c.CardNo")
            .arg(cardBalanceSelect(QStringLiteral("c.CardNo")),
                 cardPointsSelect(QStringLiteral("c.CardNo")));
    return sql;
}

QString Tdmm::BalanceSql() {
    return sumYueSql();
}

QString Tdmm::PointsSql() {
    return sumJifenSql();
}

// A FROM-less select that both backends accept. Its single row carries both values, and :CNo
// occurs four times.
QString Tdmm::BalanceAndPointsSql() {
    return QStringLiteral("SELECT %1 AS Yue, %2 AS Jifen")
        .arg(cardBalanceSelect(QStringLiteral(":CNo")), cardPointsSelect(QStringLiteral(":CNo")));
}

std::optional<LockedCard> Tdmm::LockCard(const QString& cardNo) {
    return ::LockCard(cnn, cardNo);
}

// Leaves aqySumYue open on that card's single row.
std::optional<Money> Tdmm::Balance(const QString& cardNo) {
    aqySumYue->setParameter(QStringLiteral("CNo"), cardNo);
    aqySumYue->open();
    return aqySumYue->money(QStringLiteral("Yue"));
}

std::optional<Money> Tdmm::Points(const QString& cardNo) {
    aqySumJIfen->setParameter(QStringLiteral("CNo"), cardNo);
    aqySumJIfen->open();
    return aqySumJIfen->money(QStringLiteral("Jifen"));
}

// Comparing the text first avoids resetting an unchanged statement. Parameters are cleared, so
// none left by an earlier page survives. Returns true when at least one card matched.
bool Tdmm::OpenCheckMember(const QString& cardNoOrTel) {
    // Set again only when a page changed it: the statement then stays prepared.
    if (aqyCheckMember->sql() != CheckMemberSql()) {
        aqyCheckMember->setSql(CheckMemberSql());
    }
    aqyCheckMember->clearParameters();
    aqyCheckMember->setParameter(QStringLiteral("CNo"), cardNoOrTel);
    aqyCheckMember->open();
    return !aqyCheckMember->isEmpty();
}

// For example, ("c.Pname", "MName") gives "(:all_MName = 1 OR COALESCE(c.Pname, '') = :MName)". A
// NULL name compares as ''.
QString Tdmm::ReportNameMatch(const QString& column, const QString& param) {
    return QStringLiteral("(:all_%2 = 1 OR COALESCE(%1, '') = :%2)").arg(column, param);
}

// No name sets all_ to 1, which matches every row. A given name sets it to 0 for an exact match.
// An empty name therefore matches rows whose name is NULL or empty, because TextParam binds ''
// rather than NULL.
void Tdmm::BindReportName(StoreQuery& query, const QString& param,
                          const std::optional<QString>& name) {
    query.setParameter(QStringLiteral("all_") + param, name ? 0 : 1);
    query.setParameter(param, TextParam(name.value_or(QString())));
}

// Returns an uppercase UUID in braces.
QString Tdmm::NewGuidStr() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Only the four listed prefixes are accepted. The result is the number alone, without the prefix.
QString Tdmm::NextSerialNo(const QString& prefix) {
    static const QStringList kinds = {QStringLiteral("CZ"), QStringLiteral("KF"),
                                      QStringLiteral("ZC"), QStringLiteral("ZK")};
    if (!kinds.contains(prefix)) {
        throw AppError(QStringLiteral("\"%1\" is not a kind of bill number.").arg(prefix));
    }
    // One statement reserves the number: the row lock (PostgreSQL) or the write lock (SQLite)
    // makes a second workstation wait for the first and then take the next serial.
    const QVariant serial = ExecScalar(
        cnn,
        QStringLiteral("INSERT INTO BillSerial (Kind, LastSerial) VALUES (:kind, 1) "
                       "ON CONFLICT (Kind) DO UPDATE SET LastSerial = BillSerial.LastSerial + 1 "
                       "RETURNING LastSerial"),
        {{QStringLiteral("kind"), prefix}});
    // ok is false when no row came back, since a null QVariant does not convert, or when the value
    // is not a number.
    bool ok = false;
    const qlonglong n = serial.toLongLong(&ok);
    if (!ok) {
        throw StoreError(QStringLiteral("No bill serial was reserved for %1.").arg(prefix));
    }
    // Pads to at least six digits, so 42 becomes "000042". Past 999999 the text simply grows
    // longer.
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Returns a fixed placeholder label when no card matches. The query is closed again so that it
// holds no read.
QString Tdmm::MemberNameOf(const QString& cardNo) {
    aqyQuery1->open(QStringLiteral("SELECT Pname FROM CardInfo WHERE CardNo = :CNo"),
                    {{QStringLiteral("CNo"), cardNo}});
    const QString name =
        aqyQuery1->isEmpty() ? QStringLiteral("无") : aqyQuery1->text(0, QStringLiteral("Pname"));
    aqyQuery1->close();
    return name;
}

QDateTime Tdmm::ServerNow() {
    return ServerNow(cnn);
}

QDateTime Tdmm::ServerNow(const QSqlDatabase& connection) {
    const QDateTime before = Clock::Now();
    if (m_serverClock) {
        QDateTime t = m_serverClock();
        return t.addMSecs(-t.time().msec());
    }
    if (!connection.isValid() || !connection.isOpen()) {
        return before;
    }
    try {
        // Asked as text: the store's own local time, with no time-zone conversion on the way.
        const QString sql =
            IsPostgres(connection)
                ? QStringLiteral("SELECT to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS') AS "
                                 "ServerDateTime")
                : QStringLiteral("SELECT datetime('now', 'localtime') AS ServerDateTime");
        QVariant now;
        // Compares connection names, so any handle to the module's named connection counts as its
        // own.
        if (connection.connectionName() == cnn.connectionName()) {
            // Asked at every payment: prepared once on the module's own connection.
            QSqlQuery& q = Prepared(sql);
            if (!q.exec()) {
                throw StoreError(q.lastError().text());
            }
            now = q.next() ? q.value(0) : QVariant();
            q.finish();
        } else {
            now = ExecScalar(connection, sql);
        }
        const QDateTime t = StoreDateTime(now);
        return t.isValid() ? t : before;
    } catch (const StoreError&) {
        return before;
    }
}

// Builds nested nodes from the flat Prokind rows. DISTINCT drops exact duplicate rows.
QList<ProKindNode> Tdmm::ReadProKindTree() {
    struct Flat {
        ProKindNode node;
        int parent = -1;
    };
    QList<Flat> flat;
    {
        QSqlQuery q = ExecStatement(cnn, QStringLiteral("SELECT DISTINCT selfid, Nameinfo, "
                                                        "parentid FROM Prokind ORDER BY selfid"));
        while (q.next()) {
            Flat f;
            f.node.selfid = StoreText(q.value(0));
            f.node.Nameinfo = StoreText(q.value(1));
            f.node.parentid = StoreText(q.value(2));
            flat.append(f);
        }
        q.finish();
    }
    // Ordered by selfid, a parent comes before its children, and a row's parent is the previous
    // row's node or one of its ancestors.
    for (int i = 1; i < flat.size(); ++i) {
        const QString parentId = flat[i].node.parentid.trimmed();
        // Walks up from the previous row through its chain of ancestors. For example, with rows
        // 01, 0101, 010101 and 0102, row 0102 (whose parent is 01) checks 010101, then 0101, then
        // 01. A row whose parent is not on that chain stays at the top level, as the first row
        // always does. Ids are compared after trimming.
        for (int candidate = i - 1; candidate >= 0; candidate = flat[candidate].parent) {
            if (flat[candidate].node.selfid.trimmed() == parentId) {
                flat[i].parent = candidate;
                break;
            }
        }
    }
    // Children are attached from the last row back, so that each node is complete before it
    // is copied into its parent.
    QList<QList<ProKindNode>> children(flat.size());
    QList<ProKindNode> top;
    // Walking backwards and prepending keeps siblings in selfid order.
    for (int i = static_cast<int>(flat.size()) - 1; i >= 0; --i) {
        ProKindNode node = flat[i].node;
        node.children = children[i];
        if (flat[i].parent >= 0) {
            children[flat[i].parent].prepend(node);
        } else {
            top.prepend(node);
        }
    }
    return top;
}

namespace {

// Adds the nodes depth-first. Each item is read-only and carries its ids and name in the custom
// roles.
void addNodes(QStandardItem* parent, const QList<ProKindNode>& nodes) {
    for (const ProKindNode& n : nodes) {
        auto* item = new QStandardItem(n.caption());
        item->setEditable(false);
        item->setData(n.selfid, ProKindSelfIdRole);
        item->setData(n.parentid, ProKindParentIdRole);
        item->setData(n.Nameinfo, ProKindNameInfoRole);
        parent->appendRow(item);
        addNodes(item, n.children);
    }
}

} // namespace

// Clears the model first. If ReadProKindTree throws, the model stays empty.
void Tdmm::FillProKindTree(QStandardItemModel* tree) {
    tree->removeRows(0, tree->rowCount());
    const QList<ProKindNode> nodes = ReadProKindTree();
    addNodes(tree->invisibleRootItem(), nodes);
}

// Any AppError, StoreError included, becomes false and is not passed to the caller.
bool Tdmm::WriteAppLog(int userNo, const QString& remark, const QDateTime& time) {
    try {
        InsertAppLog(cnn, {userNo, remark, time});
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// An invalid time makes DateTimeText return a null string, which Qt binds as NULL.
void Tdmm::InsertAppLog(const QSqlDatabase& db, const AppLogRow& row) {
    ExecChange(db,
               QStringLiteral("INSERT INTO Applog (logDate, UserNo, Remark) "
                              "VALUES (:logDate, :UserNo, :Remark)"),
               {{QStringLiteral("logDate"), DateTimeText(row.time)},
                {QStringLiteral("UserNo"), row.userNo},
                {QStringLiteral("Remark"), row.remark}});
}

// The whole clear is one unit, so any exception lets the StoreTransaction destructor roll
// everything back. The points table is left untouched.
void Tdmm::RunYearClear(const std::optional<AppLogRow>& logRow) {
    const bool pg = IsPostgres(cnn);
    // The time is read before the unit starts, so every carried row gets the same time.
    const QString now = DateTimeText(ServerNow());
    StoreTransaction unit(cnn);
    if (pg) {
        // First, both journals in the mode TRUNCATE takes anyway: a top-up committed while the
        // balances are summed would otherwise be emptied without being carried. A writer that
        // holds a journal is waited for (its row is then summed); one that comes later waits
        // and lands after the carried balance. Taking a weaker lock first and upgrading it
        // could deadlock with such a writer. (SQLite: BEGIN IMMEDIATE already keeps writers
        // out.)
        ExecChange(cnn, QStringLiteral("LOCK TABLE RechargeRecords, UnRecharge "
                                       "IN ACCESS EXCLUSIVE MODE"));
    }

    // The kept rows live only inside this unit: a rollback takes the table away with the rest.
    ExecChange(cnn, pg ? QStringLiteral("CREATE TEMP TABLE yearend_carry (CardNo varchar(100), "
                                        "Rvalue numeric(18,2)) ON COMMIT DROP")
                       : QStringLiteral("CREATE TEMP TABLE yearend_carry (CardNo varchar(100), "
                                        "Rvalue numeric(18,2))"));
    // Adds one row per card that has journal rows, even when its sum is 0. SQLite sums in floating
    // point, so ROUND to two places turns 0.1+0.2 = 0.30000000000000004 back into 0.30.
    ExecChange(cnn,
               QStringLiteral("INSERT INTO yearend_carry (CardNo, Rvalue) "
                              "SELECT m.CardNo, %1 FROM ("
                              "SELECT CardNo, CASE WHEN RType = 2 THEN -Rvalue "
                              "ELSE Rvalue END AS v FROM RechargeRecords "
                              "WHERE RType IN (1, 2, 3) "
                              "UNION ALL "
                              "SELECT CardNo, CASE WHEN UType = 1 THEN -Uvalue "
                              "ELSE Uvalue END FROM UnRecharge WHERE UType IN (1, 2)"
                              ") m GROUP BY m.CardNo")
                   .arg(pg ? QStringLiteral("SUM(m.v)") : QStringLiteral("ROUND(SUM(m.v), 2)")));
    if (pg) {
        ExecChange(cnn, QStringLiteral("TRUNCATE RechargeRecords, UnRecharge"));
    } else {
        ExecChange(cnn, QStringLiteral("DELETE FROM RechargeRecords"));
        ExecChange(cnn, QStringLiteral("DELETE FROM UnRecharge"));
    }
    // SQLite builds 8-4-4-4-12 groups of uppercase hex digits from random bytes. Unlike
    // NewGuidStr, there are no braces.
    const QString serverGuid =
        pg ? QStringLiteral("upper(gen_random_uuid()::text)")
           : QStringLiteral("hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
                            "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || "
                            "hex(randomblob(6))");
    // Each card gets one kind-3 row dated now. On PostgreSQL the text is cast to a timestamp
    // without fractional seconds.
    ExecChange(cnn,
               QStringLiteral("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                              "ShopNo, UserNo, GUIDSTR, ModifyState, Remark) "
                              "SELECT CardNo, Rvalue, 3, %1, 'None', 0, 0, %2, 'N', '数据结存' "
                              "FROM yearend_carry ORDER BY CardNo")
                   .arg(pg ? QStringLiteral("CAST(:now AS timestamp(0))") : QStringLiteral(":now"),
                        serverGuid),
               {{QStringLiteral("now"), now}});
    // SQLite keeps a temporary table for the life of the connection, so without this DROP the next
    // clear on the same connection would fail at CREATE.
    ExecChange(cnn, QStringLiteral("DROP TABLE yearend_carry"));
    // The log row is written inside the unit, so it commits only together with the clear.
    if (logRow) {
        InsertAppLog(cnn, *logRow);
    }
    unit.commit();
}
