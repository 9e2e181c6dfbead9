// The rules of the goods, categories, staff and shops without windows, on SQLite and PostgreSQL:
// category ids, goods saves, searches and the rebuild of their initials, shop checks.
#include "DataModuleFixture.h"
#include "DatabaseSettings.h"
#include "Goods.h"
#include "GoodsCategories.h"
#include "Shops.h"
#include "Staff.h"
#include "TestPostgres.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>

namespace {

// Reads the first value of a query on the fixture's connection as int, with optional bound
// parameters.
int count(DataModuleFixture& f, const QString& sql, const StoreParams& params = {}) {
    return ExecScalar(f.db(), sql, params).toInt();
}

// Inserts a goods row straight into Base_table with prices 10 and 8, past all of Goods' checks, so
// only the store's own rules apply. The pinyin is stored exactly as passed and is empty by
// default.
void addGoods(DataModuleFixture& f, const QString& barcode, const QString& name,
              const QString& kind, const QString& inputdate = QStringLiteral("2026-01-01 08:00:00"),
              const QString& pinyin = QString()) {
    f.exec(QStringLiteral("INSERT INTO Base_table (barcode, goodsname, ProKindId, pinyin, "
                          "inputdate, price, Mprice, UserMprice) VALUES (:b, :n, :k, :p, :d, 10, "
                          "8, 0)"),
           {{QStringLiteral("b"), barcode},
            {QStringLiteral("n"), name},
            {QStringLiteral("k"), kind},
            {QStringLiteral("p"), pinyin},
            {QStringLiteral("d"), inputdate}});
}

// Runs a listing's SQL with its bound parameters and collects the barcodes in the order the
// listing returns them. finish() releases the result before the next statement on the same
// connection.
QStringList barcodes(DataModuleFixture& f, const Goods::Listing& listing) {
    QStringList found;
    QSqlQuery q = ExecStatement(f.db(), listing.sql, listing.params);
    while (q.next()) {
        found << StoreText(q.value(QStringLiteral("barcode")));
    }
    q.finish();
    return found;
}

} // namespace

// categoryIds declares its own _data to cross each case with both backends. Every other slot with
// a _data twin takes its rows from AddBackendRows.
class TestGoodsRules : public QObject {
    Q_OBJECT

private slots:
    void categoryIds_data();
    void categoryIds();
    void twoWorkstationsAddCategoriesAtOnce_data() { AddBackendRows(); }
    void twoWorkstationsAddCategoriesAtOnce();
    void renameAndDeleteCategory_data() { AddBackendRows(); }
    void renameAndDeleteCategory();
    void goodsSave_data() { AddBackendRows(); }
    void goodsSave();
    void goodsLists_data() { AddBackendRows(); }
    void goodsLists();
    void rebuildInitials_data() { AddBackendRows(); }
    void rebuildInitials();
    void shops_data() { AddBackendRows(); }
    void shops();
    void staff_data() { AddBackendRows(); }
    void staff();
};

// Each step: "+parent=expected" adds a child of parent and expects its id ("-" when the ids are
// used up), "-id" deletes a category, "goods:kind" adds a goods of that category id, "row:id"
// puts a category row under its parent directly.
void TestGoodsRules::categoryIds_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("steps");
    // Taken together, the cases fix the id rules. First-level ids start at 101, and each level
    // below appends three digits from 001. The next id is one past the highest in use under the
    // parent, so a deleted last id is reused but a gap below it is not. Goods whose ProKindId lies
    // at or under a deleted id keep that id in use. Past 999 the ids are used up, and ids under
    // other parents never count.
    const QList<QPair<const char*, QStringList>> cases = {
        {"first level", {"+=101", "+=102"}},
        {"second level", {"+=101", "+101=101001", "+101=101002"}},
        {"third level", {"+=101", "+101=101001", "+101001=101001001", "+101001=101001002"}},
        {"reuse after a deletion",
         {"+=101", "+101=101001", "+101=101002", "-101002", "+101=101002"}},
        {"001 after the last child", {"+=101", "+101=101001", "-101001", "+101=101001"}},
        {"siblings elsewhere do not count", {"+=101", "+=102", "+102=102001", "+101=101001"}},
        {"past 999 under a category", {"+=101", "row:101999", "+101=-"}},
        {"past 999 at the first level", {"row:999", "+=-"}},
        {"a deleted category's goods keep their id",
         {"+=101", "+101=101001", "+101=101002", "goods:101002", "-101002", "+101=101003"}},
        {"goods deeper down hold the id too",
         {"+=101", "+101=101001", "+101=101002", "+101002=101002001", "goods:101002001",
          "-101002001", "-101002", "+101=101003", "+101001=101001001"}},
        {"goods without a category", {"goods:", "+=101"}},
        {"goods of a deleted first-level category", {"+=101", "goods:101", "-101", "+=102"}},
    };
    // Each case becomes two rows, named for example "sqlite: first level".
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, steps] : cases) {
            QTest::addRow("%s: %s", backend, name) << QString(backend) << steps;
        }
    }
}

void TestGoodsRules::categoryIds() {
    QFETCH(QStringList, steps);
    MAKE_STORE(f);
    int goods = 0;
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            // For "+101=101001", the part between '+' and '=' is the parent, "101", and the part
            // after '=' is the expected id, "101001". "+=101" has an empty parent and adds at the
            // first level.
            const QString parent = step.mid(1).section(QLatin1Char('='), 0, 0);
            const QString expected = step.section(QLatin1Char('='), 1);
            const GoodsCategories::Added added =
                GoodsCategories::AddCategory(f.db(), parent, QStringLiteral("类别"));
            // "-" means the ids are used up: AddCategory reports usedUp, and NextCategoryId
            // returns no value.
            if (expected == QLatin1String("-")) {
                QVERIFY2(added.usedUp, qPrintable(step));
                QVERIFY(!GoodsCategories::NextCategoryId(f.db(), parent));
            } else {
                QVERIFY2(!added.usedUp, qPrintable(step));
                QCOMPARE(added.node.selfid, expected);
                QCOMPARE(added.node.parentid, parent);
                QCOMPARE(added.node.Nameinfo, QString("类别"));
            }
        } else if (step.startsWith(QLatin1Char('-'))) {
            QVERIFY(GoodsCategories::DeleteCategory(f.db(), step.mid(1)));
        } else if (step.startsWith(QLatin1String("goods:"))) {
            // Barcodes run G1, G2 and on, so they never collide. The kind after "goods:" may be
            // empty.
            addGoods(f, QStringLiteral("G%1").arg(++goods), QStringLiteral("商品"), step.mid(6));
        } else if (step.startsWith(QLatin1String("row:"))) {
            // The parent is the id without its last three digits: "row:101999" goes under "101",
            // and "row:999" under the empty first-level parent.
            const QString id = step.mid(4);
            f.exec(
                QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) "
                               "VALUES (:id, :parent, 'x')"),
                {{QStringLiteral("id"), id}, {QStringLiteral("parent"), id.left(id.size() - 3)}});
        }
    }
}

// Two connections race for the next id under 101. A holds a transaction with the categories locked
// and an uncommitted 101001, while B adds under the same parent on a thread and connection of its
// own. On PostgreSQL the loop waits, up to 60000 ms, until pg_locks shows an ungranted lock,
// proving B is blocked before A commits. Once A commits, B must take 101002, leaving two children
// of 101.
void TestGoodsRules::twoWorkstationsAddCategoriesAtOnce() {
    MAKE_STORE(f);
    // The first-level category 101 that both workstations add under.
    GoodsCategories::AddCategory(f.db(), QString(), QStringLiteral("甲"));
    QSqlDatabase a = f.openConnection(QStringLiteral("a"));
    // Workstation A has read the next id and inserted it, and has not committed yet.
    auto unit = std::make_unique<StoreTransaction>(a);
    GoodsCategories::LockCategories(a);
    const QString idA = GoodsCategories::NextCategoryId(a, QStringLiteral("101")).value();
    QCOMPARE(idA, QString("101001"));
    ExecChange(a,
               QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) "
                              "VALUES (:id, '101', 'A')"),
               {{QStringLiteral("id"), idA}});

    // Workstation B adds under the same parent meanwhile, on a connection of its own thread.
    QString idB;
    QString errorB;
    const DatabaseSettings settings = f.settings();
    const QString folder = f.programFolder();
    // A connection name of its own, derived from the fixture's, because a Qt connection may only
    // be used by the thread that created it.
    const QString connectionB = f.dmm().connectionName() + QStringLiteral("-b");
    QThread* b = QThread::create([&] {
        {
            // Opened inside this scope so no handle to the connection is left when removeDatabase
            // runs after it.
            QSqlDatabase db = PrepareStoreConnection(settings, folder, connectionB,
                                                     DataModuleFixture::cipherKey());
            if (!OpenStoreConnection(db, &errorB)) {
                return;
            }
            // An AppError is kept in errorB instead of escaping the thread, so it shows up as the
            // failure message below.
            try {
                idB = GoodsCategories::AddCategory(db, QStringLiteral("101"), QStringLiteral("B"))
                          .node.selfid;
            } catch (const AppError& e) {
                errorB = e.message();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionB);
    });
    b->start();
    // Only PostgreSQL has pg_locks to poll; on SQLite the commit follows the thread's start
    // without this wait.
    if (f.isPostgres()) {
        // B waits for A's lock before it reads anything.
        QDeadlineTimer deadline(60000);
        while (ExecScalar(f.db(), QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT "
                                                 "granted"))
                       .toInt() == 0 &&
               !deadline.hasExpired()) {
            QThread::yieldCurrentThread();
        }
        QVERIFY(!deadline.hasExpired());
    }
    // Committing and destroying A's transaction comes before joining B, whose result is then
    // checked.
    unit->commit();
    unit.reset();
    b->wait();
    delete b;
    QVERIFY2(errorB.isEmpty(), qPrintable(errorB));
    QCOMPARE(idB, QString("101002"));
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM Prokind WHERE parentid = '101'")), 2);
}

void TestGoodsRules::renameAndDeleteCategory() {
    MAKE_STORE(f);
    GoodsCategories::AddCategory(f.db(), QString(), QStringLiteral("饮料"));
    addGoods(f, QStringLiteral("1"), QStringLiteral("可乐"), QStringLiteral("101"));
    QVERIFY(GoodsCategories::RenameCategory(f.db(), QStringLiteral("101"), QStringLiteral("酒水")));
    QCOMPARE(
        StoreText(ExecScalar(f.db(), QStringLiteral("SELECT Nameinfo FROM Prokind WHERE selfid = "
                                                    "'101'"))),
        QString("酒水"));
    // RenameCategory and DeleteCategory return false when no row has the id: 999 never existed,
    // and 101 is gone after its first delete.
    QVERIFY(!GoodsCategories::RenameCategory(f.db(), QStringLiteral("999"), QStringLiteral("x")));
    QVERIFY(GoodsCategories::DeleteCategory(f.db(), QStringLiteral("101")));
    QVERIFY(!GoodsCategories::DeleteCategory(f.db(), QStringLiteral("101")));
    // The goods stay with the deleted id; the root row stays.
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM Base_table WHERE ProKindId = '101'")),
             1);
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM Prokind")), 1);
}

void TestGoodsRules::goodsSave() {
    MAKE_STORE(f);
    Goods::Record cola;
    // The spaces around " 6901 " are trimmed before saving, and "Coca可乐" gives the initials
    // "Cocakl". Money is held in cents, so 350 is 3.50.
    cola.barcode = QStringLiteral(" 6901 ");
    cola.goodsname = QStringLiteral("Coca可乐");
    cola.Guige = QStringLiteral("500ml");
    cola.unit = QStringLiteral("瓶");
    cola.price = Money::fromCents(350);
    cola.Mprice = Money::fromCents(300);
    cola.UserMprice = true;
    cola.ProKindId = QStringLiteral("101");
    QCOMPARE(Goods::Save(f.db(), cola), Goods::Problem::None);
    // The first save assigns the new row's id to the record.
    QVERIFY(cola.id);
    QSqlQuery row = ExecStatement(
        f.db(),
        QStringLiteral("SELECT barcode, pinyin, price, Mprice, UserMprice, ProKindId, "
                       "inputdate FROM Base_table WHERE id = :id"),
        {{QStringLiteral("id"), *cola.id}});
    QVERIFY(row.next());
    QCOMPARE(StoreText(row.value(0)), QString("6901"));
    QCOMPARE(StoreText(row.value(1)), QString("Cocakl"));
    QCOMPARE(Money::fromVariant(row.value(2)), Money::fromCents(350));
    QCOMPARE(Money::fromVariant(row.value(3)), Money::fromCents(300));
    // UserMprice true is stored as 1.
    QCOMPARE(row.value(4).toInt(), 1);
    QCOMPARE(StoreText(row.value(5)), QString("101"));
    QVERIFY(!StoreText(row.value(6)).isEmpty()); // the store dates new goods
    row.finish();

    // The refusals change nothing.
    Goods::Record other;
    // A blank barcode counts as missing, and "6901" is taken by cola's trimmed barcode. None of
    // these refusals sets an id or writes a row.
    other.goodsname = QStringLiteral("雪碧");
    QCOMPARE(Goods::Save(f.db(), other), Goods::Problem::NoBarcode);
    other.barcode = QStringLiteral("   ");
    QCOMPARE(Goods::Save(f.db(), other), Goods::Problem::NoBarcode);
    other.barcode = QStringLiteral("6901");
    QCOMPARE(Goods::Save(f.db(), other), Goods::Problem::BarcodeTaken);
    QVERIFY(!other.id);
    QCOMPARE(Goods::ProblemText(Goods::Problem::NoBarcode), QString("编号不能为空!"));
    QCOMPARE(Goods::ProblemText(Goods::Problem::BarcodeTaken), QString("编号重复!"));
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM Base_table")), 1);

    // An edit keeps its own barcode and takes the new name's initials; no goods is left out of
    // a barcode's uniqueness, also not through the store itself.
    cola.goodsname = QStringLiteral("VIP会员卡");
    QCOMPARE(Goods::Save(f.db(), cola), Goods::Problem::None);
    QCOMPARE(StoreText(ExecScalar(f.db(), QStringLiteral("SELECT pinyin FROM Base_table"))),
             QString("VIPhyk"));
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             addGoods(f, QStringLiteral("6901"), QStringLiteral("x"), QString()));

    // Saving goods that another workstation deleted is a failure, not a silent success.
    QVERIFY(Goods::Delete(f.db(), *cola.id));
    // Delete returns true once and false for a row already gone. Saving the deleted record then
    // throws StoreError instead of inserting it again, which leaves the table empty.
    QVERIFY(!Goods::Delete(f.db(), *cola.id));
    QVERIFY_THROWS_EXCEPTION(StoreError, Goods::Save(f.db(), cola));
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM Base_table")), 0);
}

void TestGoodsRules::goodsLists() {
    MAKE_STORE(f);
    // Dates: C is newest; A, D and E share a day and are inserted in that order; B is oldest. E's
    // kind "1011", E's pinyin "jd_x" and C's '%' probe the matching rules below.
    addGoods(f, QStringLiteral("A"), QStringLiteral("VIP会员卡"), QStringLiteral("101"),
             QStringLiteral("2026-01-02 08:00:00"), QStringLiteral("VIPhyk"));
    addGoods(f, QStringLiteral("B"), QStringLiteral("洗发vip"), QStringLiteral("101001"),
             QStringLiteral("2026-01-01 08:00:00"), QStringLiteral("xfvip"));
    addGoods(f, QStringLiteral("C"), QStringLiteral("100%果汁"), QStringLiteral("102"),
             QStringLiteral("2026-01-03 08:00:00"), QStringLiteral("100%gz"));
    addGoods(f, QStringLiteral("D"), QStringLiteral("无类别"), QString(),
             QStringLiteral("2026-01-02 08:00:00"), QStringLiteral("wlb"));
    addGoods(f, QStringLiteral("E"), QStringLiteral("旧的"), QStringLiteral("1011"),
             QStringLiteral("2026-01-02 08:00:00"), QStringLiteral("jd_x"));

    // Newest first, ties by id the other way round as well.
    QCOMPARE(barcodes(f, Goods::All()), QStringList({"C", "E", "D", "A", "B"}));
    // An empty category lists every goods, the same as All().
    QCOMPARE(barcodes(f, Goods::OfCategory(QString())), QStringList({"C", "E", "D", "A", "B"}));
    // 101 lists A, B from 101001 below it, and E, whose id 1011 also begins with 101.
    QCOMPARE(barcodes(f, Goods::OfCategory(QStringLiteral("101"))), QStringList({"E", "A", "B"}));
    QCOMPARE(barcodes(f, Goods::OfCategory(QStringLiteral("101001"))), QStringList({"B"}));
    // No goods lies under 9, so the list is empty rather than everything.
    QCOMPARE(barcodes(f, Goods::OfCategory(QStringLiteral("9"))), QStringList());

    // Searches: anywhere in the text, any case, oldest first; % and _ as typed.
    QCOMPARE(barcodes(f, Goods::WithInitials(QStringLiteral("vip"))), QStringList({"B", "A"}));
    // Searches list oldest first, with A, D and E by id ascending, so the empty initials give B,
    // A, D, E, C. '%' and '_' match only themselves: "%" finds only C's "100%gz", and "_" only E's
    // "jd_x".
    QCOMPARE(barcodes(f, Goods::WithInitials(QStringLiteral("Hy"))), QStringList({"A"}));
    QCOMPARE(barcodes(f, Goods::WithInitials(QStringLiteral("%"))), QStringList({"C"}));
    QCOMPARE(barcodes(f, Goods::WithInitials(QStringLiteral("_"))), QStringList({"E"}));
    QCOMPARE(barcodes(f, Goods::WithInitials(QString())), QStringList({"B", "A", "D", "E", "C"}));
    QCOMPARE(barcodes(f, Goods::WithName(QStringLiteral("VIP"))), QStringList({"B", "A"}));
    QCOMPARE(barcodes(f, Goods::WithName(QStringLiteral("0%果"))), QStringList({"C"}));
    // The text is bound as a value: it matches no name, and the table still holds five rows.
    QCOMPARE(barcodes(f, Goods::WithName(QStringLiteral("o'; DROP TABLE Base_table; --"))),
             QStringList());
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM Base_table")), 5);
}

void TestGoodsRules::rebuildInitials() {
    MAKE_STORE(f);
    // An empty table gives 0, the number of rows rebuilt.
    QCOMPARE(Goods::RebuildGoodsPinyin(f.db()), 0);
    addGoods(f, QStringLiteral("2"), QStringLiteral("会员卡"), QString(), QString(),
             QStringLiteral("old"));
    // Every row is rebuilt. "会员卡" replaces "old" with "hyk", "θΩ a_b" becomes "toab" without the
    // space and the underscore, and a NULL name leaves empty initials: three rows in all.
    addGoods(f, QStringLiteral("1"), QStringLiteral("θΩ a_b"), QString(), QString(), QString());
    f.exec(QStringLiteral("INSERT INTO Base_table (barcode, goodsname) VALUES ('3', NULL)"));
    QCOMPARE(Goods::RebuildGoodsPinyin(f.db()), 3);
    QSqlQuery q = ExecStatement(
        f.db(), QStringLiteral("SELECT barcode, pinyin FROM Base_table ORDER BY barcode"));
    QStringList found;
    while (q.next()) {
        found << StoreText(q.value(0)) + QLatin1Char('=') + StoreText(q.value(1));
    }
    q.finish();
    QCOMPARE(found, QStringList({"1=toab", "2=hyk", "3="}));
}

void TestGoodsRules::shops() {
    MAKE_STORE(f);
    using Shops::Problem;
    // Built positionally with the number first and the name second, as the refused records below
    // are too; "0012" is a valid number.
    Shops::Record shop{QStringLiteral("0012"), QStringLiteral("东店"), QStringLiteral("老王"),
                       QStringLiteral("东街1号"), QString()};
    // The checks in their order.
    const QList<QPair<Shops::Record, Problem>> refused = {
        {{QStringLiteral("12"), QStringLiteral("  ")}, Problem::NoName},
        {{QString(), QStringLiteral("x")}, Problem::NoNumber},
        {{QStringLiteral("A1"), QStringLiteral("x")}, Problem::BadNumber},
        {{QStringLiteral("12345"), QStringLiteral("x")}, Problem::BadNumber},
        {{QStringLiteral("-1"), QStringLiteral("x")}, Problem::BadNumber},
        {{QStringLiteral("1001"), QStringLiteral("x")}, Problem::NumberTaken},
    };
    // Each record stops at its first failing check. The name comes before the number, so "12" with
    // a blank name gives NoName. Then come an empty number, one that is not up to four digits
    // ("A1", "12345", "-1"), and finally one already held, 1001. None writes a row; the count of
    // one is the head shop.
    for (const auto& [record, problem] : refused) {
        QCOMPARE(Shops::Add(f.db(), record), problem);
    }
    QCOMPARE(Shops::ProblemText(Problem::NumberTaken), QString("登记编号重复!"));
    QCOMPARE(Shops::ProblemText(Problem::NoName), QString("店名不能为空!"));
    QCOMPARE(Shops::ProblemText(Problem::NoNumber), QString("登记编号不能为空!"));
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM ShopInfo")), 1);

    // "0012" is stored as 12, marked 'N' as new, with a GUIDSTR in braces.
    QCOMPARE(Shops::Add(f.db(), shop), Problem::None);
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM ShopInfo WHERE ShopNo = 12 AND "
                                     "ModifyState = 'N' AND GUIDSTR LIKE '{%}'")),
             1);
    // "12" now collides with the stored 12.
    shop.ShopNo = QStringLiteral("12");
    QCOMPARE(Shops::Add(f.db(), shop), Problem::NumberTaken);

    // An edit keeps "N" on a row that has it, and sets "E" otherwise.
    shop.ShopName = QStringLiteral("东店二");
    // The edit of 12 keeps its 'N', while 1001, with its state set to NULL, is marked 'E'.
    QCOMPARE(Shops::Edit(f.db(), 12, shop), Problem::None);
    f.exec(QStringLiteral("UPDATE ShopInfo SET ModifyState = NULL WHERE ShopNo = 1001"));
    QCOMPARE(Shops::Edit(f.db(), 1001, {QStringLiteral("1001"), QStringLiteral("总店")}),
             Problem::None);
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM ShopInfo WHERE ShopNo = 12 AND "
                                     "ShopName = '东店二' AND ModifyState = 'N'")),
             1);
    QCOMPARE(count(f, QStringLiteral("SELECT count(*) FROM ShopInfo WHERE ShopNo = 1001 AND "
                                     "ModifyState = 'E'")),
             1);
    // Edits run the name check too.
    QCOMPARE(Shops::Edit(f.db(), 12, {QStringLiteral("12"), QString()}), Problem::NoName);
    // Delete returns true once, then false. An edit of the deleted shop throws StoreError instead
    // of passing quietly.
    QVERIFY(Shops::Delete(f.db(), 12));
    QVERIFY(!Shops::Delete(f.db(), 12));
    QVERIFY_THROWS_EXCEPTION(StoreError, Shops::Edit(f.db(), 12, shop));
}

void TestGoodsRules::staff() {
    MAKE_STORE(f);
    Staff::Record s;
    s.mpNo = QStringLiteral("01");
    s.mpName = QStringLiteral("小李");
    s.sex = QStringLiteral("女");
    s.age = QStringLiteral("22");
    s.mpState = QStringLiteral("正常");
    s.WorkDate = QDate(2026, 3, 1);
    // The first save inserts the row and sets Auid. The second, with Auid set, updates that same
    // row, so one row remains with the new name.
    Staff::Save(f.db(), s);
    QVERIFY(s.Auid);
    s.mpName = QStringLiteral("小王");
    // An invalid QDate is stored as NULL.
    s.WorkDate = QDate();
    Staff::Save(f.db(), s);
    QSqlQuery q = ExecStatement(f.db(), QStringLiteral("SELECT mpNo, mpName, sex, WorkDate FROM "
                                                       "Employee"));
    QVERIFY(q.next());
    QCOMPARE(StoreText(q.value(1)), QString("小王"));
    QVERIFY(q.value(3).isNull());
    QVERIFY(!q.next());
    q.finish();
    // Delete succeeds once, then returns false. Saving the deleted record throws StoreError rather
    // than inserting it again.
    QVERIFY(Staff::Delete(f.db(), *s.Auid));
    QVERIFY(!Staff::Delete(f.db(), *s.Auid));
    QVERIFY_THROWS_EXCEPTION(StoreError, Staff::Save(f.db(), s));
}

QTEST_GUILESS_MAIN(TestGoodsRules)
#include "test_goods_rules.moc"
