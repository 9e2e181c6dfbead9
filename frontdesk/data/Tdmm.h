#pragma once

#include "CardLock.h"
#include "Money.h"
#include "StoreQuery.h"
#include "StoreSql.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>

class QStandardItemModel;
struct DatabaseSettings;

// A goods category as the category tree shows it: "(" + selfid + ")" + Nameinfo.
struct ProKindNode {
    QString selfid;
    QString parentid;
    QString Nameinfo;
    QList<ProKindNode> children;

    QString caption() const { return QLatin1Char('(') + selfid + QLatin1Char(')') + Nameinfo; }
};

// Item-data roles of the category tree model that FillProKindTree fills.
enum ProKindRole {
    ProKindSelfIdRole = Qt::UserRole + 1,
    ProKindParentIdRole,
    ProKindNameInfoRole,
};

// One operation-log row: the operator, what was done and the time its writer chose.
struct AppLogRow {
    int userNo = 0;
    QString remark;
    QDateTime time;
};

// The front desk's data module: the one store connection `cnn`, the shared queries that pages
// bind their grids to, and the record helpers every page uses. No widget lives here.
//
// Errors: every method that reads or writes the store throws StoreError (an AppError) with the
// driver's text unless it says otherwise.
class Tdmm : public QObject {
    Q_OBJECT

public:
    // connectionName: the name of the connection in Qt's registry ("cnn" in the program; tests
    // and the benchmark give each data module a name of their own). A new module is not
    // connected; destroying it closes the connection it opened and removes it from the registry.
    explicit Tdmm(QString connectionName = QStringLiteral("cnn"), QObject* parent = nullptr);
    ~Tdmm() override;

    // --- The connection ---------------------------------------------------------------------
    // The one connection; every query of both data modules works through it.
    QSqlDatabase cnn;
    const QString& connectionName() const { return m_connectionName; }

    // Closes the connection, builds it from section DATABASE and opens it (sign-in). False with
    // the driver's text when it cannot be opened; throws AppError when the stored password
    // cannot be deciphered. The embedded store is never created here.
    bool OpenConnection(const DatabaseSettings& settings, const QString& programFolder,
                        const QString& cipherKey, QString* error);
    void CloseConnection();
    bool IsConnected() const { return cnn.isValid() && cnn.isOpen(); }

    // --- Queries (rows fetched at open; see StoreQuery) -----------------------------------------
    StoreQuery* aqyCardinfo;      // every card with Yue (balance) and Jifen (points)
    StoreQuery* aqyRecharge;      // top-ups and cancelled top-ups, by date
    StoreQuery* aqyLiushui;       // one card's money journal (CNo), by date
    StoreQuery* aqyShop;          // every shop
    StoreQuery* aqyUser;          // every operator by UserNo; both passwords show "*****"
    StoreQuery* aqyCardReg;       // the card being registered or changed (CNo, or as set)
    StoreQuery* aqySumYue;        // Yue of one card (CNo)
    StoreQuery* aqySumJIfen;      // Jifen of one card (CNo)
    StoreQuery* aqyLog;           // every operation-log row by Auid
    StoreQuery* aqyCardinfo2;     // one card (CNo), for the edit dialog
    StoreQuery* aqyGoods;         // every goods row
    StoreQuery* aqyLb;            // every category by selfid
    StoreQuery* aqyEmployee;      // every staff member by mpNo
    StoreQuery* aqySale;          // the open ticket's lines (opens empty, kept in memory) + Amt
    StoreQuery* aqyListhty;       // one card's deductions and cancelled deductions (CNo)
    StoreQuery* aqyJifenSet;      // every JifenRate row
    StoreQuery* aqySaleDetail;    // the lines of one paid ticket (Guid) + Amt
    StoreQuery* aqyJifenUpdata;   // levels above the given points (ntl), ascending
    StoreQuery* aqyTiChangDetail; // commission lines (st, et, empy) + Amt
    StoreQuery* aqyTcSum;         // commission per staff member (st, et)
    StoreQuery* aqyMemberSale;    // member sale lines (st, et, MName) + Amt
    StoreQuery* aqyCardList;      // every card
    StoreQuery* aqyMemberJifen;   // member points rows (st, et, Pne)
    StoreQuery* aqySetLevel;      // every member level
    StoreQuery* aqyListLevel;     // every member level (level picker)
    StoreQuery* aqyZengSong;      // the pending gift lines (opens empty, kept in memory)
    StoreQuery* aqyZengsonglishi; // gift history (Cno)
    StoreQuery* aqyQFDept;        // every shop
    StoreQuery* aqyQFCard;        // the cards of one shop (sp), all shops for -1
    // Scratch queries: the pages set their statements.
    StoreQuery* aqyQuery;
    StoreQuery* aqyQuery1;
    StoreQuery* aqyTemp55;
    StoreQuery* aqyTemp66;
    StoreQuery* aqyCheckMember;
    StoreQuery* aqyQueryGoods;
    StoreQuery* aqyRestPwd;
    StoreQuery* adyTemp;

    // A statement prepared once on cnn and kept until the connection closes (PreparedStatement),
    // for the paths that run the same statements over and over (the checkout): one trip to the
    // server per run. The caller binds its "?" parameters in order, executes it, reads it and
    // finish()es it. Throws StoreError when it cannot be prepared.
    QSqlQuery& Prepared(const QString& sql);

    // Every query of this module, in the order above.
    const QList<StoreQuery*>& queries() const { return m_queries; }
    StoreQuery* query(const QString& name) const;
    // Closes every query of this module (the page switch does it).
    void CloseAllQueries();

    // The statements as designed (the card file pages build on the first: it selects from one
    // derived table, so " WHERE <column> ..." and " ORDER BY CardNo" may be appended).
    static QString CardinfoSql();
    // The member check: the card whose number or phone is the parameter CNo, with its level's
    // LevelName, ZkRate and NeedToLevel; a card whose level row is missing is not found. When
    // several cards match, the one whose number matches comes first, then by card number. Each
    // row also carries the card's balance (Yue) and points (Jifen), null without rows.
    static QString CheckMemberSql();
    // The balance (Yue) and the points (Jifen) of the card CNo, one row, null without rows.
    static QString BalanceSql();
    static QString PointsSql();
    // Both in one row (Yue, Jifen), one round trip.
    static QString BalanceAndPointsSql();

    // --- Report narrowing by name -------------------------------------------------------------
    // The reports narrow to one staff member or member by name, or list everybody. Everybody is
    // a flag of its own, so no name (not even "-1") stands for it: nullopt lists every row; a
    // name lists the rows of exactly that name; the empty name lists the rows without one (null
    // or empty). A statement puts ReportNameMatch(column, param) in its WHERE clause; the page
    // binds it with BindReportName(query, param, name), which sets ":param" to the name and
    // ":all_param" to the flag.
    static QString ReportNameMatch(const QString& column, const QString& param);
    static void BindReportName(StoreQuery& query, const QString& param,
                               const std::optional<QString>& name);

    // --- Balance and points -------------------------------------------------------------------
    // Through aqySumYue / aqySumJIfen; nothing (null) when the card has no journal rows.
    std::optional<Money> Balance(const QString& cardNo);
    std::optional<Money> Points(const QString& cardNo);
    // The per-card lock on cnn (see CardLock.h): inside an open StoreTransaction on cnn, locks
    // the card and reads it, its balance and points afresh. Every operation that checks a card
    // and then writes for it goes through here; nullopt when no card has that number.
    std::optional<LockedCard> LockCard(const QString& cardNo);
    // Opens aqyCheckMember for the typed card number or phone; true when a card was found.
    bool OpenCheckMember(const QString& cardNoOrTel);

    // --- Record helpers -----------------------------------------------------------------------
    // A new GUID: "{" 8-4-4-4-12 upper-case hexadecimal digits "}", 38 characters.
    static QString NewGuidStr();

    // The six-digit serial of the next bill number of a kind ("CZ", "KF", "ZC", "ZK"): one more
    // than the last serial reserved for that kind over all shops, "000001" for the first; more
    // than six digits are given as they are. Reserved atomically in the store, so two
    // workstations never draw the same number; emptying the journals does not restart it.
    // Throws AppError for another prefix.
    QString NextSerialNo(const QString& prefix);

    // Pname of the card, or "无" when no card has that number.
    QString MemberNameOf(const QString& cardNo);

    // The store server's clock in whole seconds; the workstation's clock, as it was just before
    // the attempt, when the server cannot be asked. Never throws.
    QDateTime ServerNow();
    QDateTime ServerNow(const QSqlDatabase& connection);
    QString ServerNowText() { return DateTimeText(ServerNow()); }

    // For tests: a server clock that replaces asking the server (an empty function restores
    // asking). The workstation clock is Clock::Now(), which tests fix there.
    void setServerClock(std::function<QDateTime()> clock) { m_serverClock = std::move(clock); }

    // The category tree: Prokind rows ordered by selfid as text, each placed under the nearest of
    // the previous row's node and its ancestors whose selfid equals its parentid (both trimmed),
    // or at the top when none does.
    QList<ProKindNode> ReadProKindTree();
    // Replaces the model's rows by the category tree; each item shows the node's caption and
    // carries selfid, parentid and Nameinfo in the ProKind roles. The view expands the first node.
    void FillProKindTree(QStandardItemModel* tree);

    // One operation-log row with the given time ("yyyy-MM-dd HH:mm:ss"), operator and remark.
    // False when the insert failed (the main window then shows "日志已满，请清除日志!").
    bool WriteAppLog(int userNo, const QString& remark, const QDateTime& time);
    // The same row on a connection, inside the caller's unit; throws StoreError on failure.
    static void InsertAppLog(const QSqlDatabase& db, const AppLogRow& row);

    // The year-end carry-forward as one unit: one RType 3 row per card that has rows counted in
    // its balance (Rvalue = that balance, Rsn "None", ShopNo 0, UserNo 0, a server-made GUID,
    // ModifyState "N", Remark "数据结存", Rdate = the server's time), the money journals emptied
    // and the carried rows written. On any failure nothing has changed and nothing is left
    // behind; it may run again on the same connection. The journals are locked first: a top-up
    // of another workstation lands either before (and is carried) or after (and stays as it
    // is), never lost or counted twice. Throws StoreError on failure.
    // logRow: written inside the same unit, so the carry-forward never stands without its record.
    void RunYearClear(const std::optional<AppLogRow>& logRow = std::nullopt);

private:
    StoreQuery* makeQuery(const QString& name, const QString& sql = QString());

    QString m_connectionName;
    QList<StoreQuery*> m_queries;
    std::function<QDateTime()> m_serverClock;
};
