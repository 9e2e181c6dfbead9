// The grid over models it does not own: a lazily fetching QSqlQueryModel and the data module's
// StoreQuery with exact Money values, on both backends. The grid fetches every row, follows the
// source's resets and in-memory changes, and sorts and sums what the source holds.
#include "DataGrid.h"
#include "GridTestDatabase.h"
#include "Money.h"
#include "StoreQuery.h"
#include "TestPostgres.h"

#include <QSqlQueryModel>
#include <QTest>

namespace {

// Creates the journal table and fills it. n = i, the card number is the text of 1000 + (i × 37) %
// rows, and the hour is i % 24. For example, with rows = 5, i = 1 gives card 1002, since 37 % 5 =
// 2. Pwd is the same on every row so the masking check has something to hide.
void makeJournal(GridTestDatabase& store, int rows) {
    store.exec(QStringLiteral("CREATE TABLE journal (n integer, CardNo varchar(20), "
                              "Rvalue numeric(18,2), Rdate timestamp(0), Pwd varchar(20))"));
    QList<QVariantList> values;
    for (int i = 1; i <= rows; ++i) {
        // Amounts 0.01 .. 0.99 and a null every tenth row; card numbers as text.
        values.append(
            {i, QString::number(1000 + (i * 37) % rows),
             i % 10 == 0 ? QVariant()
                         : QVariant(QStringLiteral("0.%1").arg(i % 100, 2, 10, QLatin1Char('0'))),
             QStringLiteral("2024-01-01 %1:00:00").arg(i % 24, 2, 10, QLatin1Char('0')), "secret"});
    }
    store.insertRows(QStringLiteral("INSERT INTO journal VALUES (?, ?, ?, ?, ?)"), values);
}

// Adds the same amounts makeJournal inserts, as Decimal, so the expected footer is exact. For rows
// = 5 the sum is 0.01 + … + 0.05 = 0.15. Each full block of 100 rows adds 49.50 − 4.50 = 45.00, so
// 1000 rows sum to 450.00.
Decimal expectedSum(int rows) {
    Decimal sum;
    for (int i = 1; i <= rows; ++i) {
        if (i % 10 != 0) {
            sum += *Decimal::parse(QStringLiteral("0.%1").arg(i % 100, 2, 10, QLatin1Char('0')));
        }
    }
    return sum;
}

// Columns 0 to 4 are card, amount, date, n and password; clickTitle and model()->index refer to
// them by these positions. The amount column is summed, n is counted, and the card column carries
// the footer label.
QList<GridColumn> journalColumns() {
    return {GridColumn("CardNo", "卡号").sortable().footerText("合计"),
            GridColumn("Rvalue", "金额").format("0.00").sortable().sum(),
            GridColumn("Rdate", "日期").sortable(), GridColumn("n", "序号").count(),
            GridColumn("Pwd", "密码")};
}

} // namespace

// Every test builds its own store and grid. The _data rows from AddBackendRows run a test once per
// backend, and a backend that is not available is skipped.
class TestGridSources : public QObject {
    Q_OBJECT

private slots:
    void lazyModelIsFetchedWhole_data() { AddBackendRows(); }
    void lazyModelIsFetchedWhole();
    void storeQueryWithMoney_data() { AddBackendRows(); }
    void storeQueryWithMoney();
    void followsInMemoryChangesOfTheSource();
    void reopenedQueryKeepsEachRowsValues();
    void sourceGoingAwayEmptiesTheGrid();
};

// QSqlQueryModel holds only a first batch of rows until more are fetched. Seeing all 1000 rows and
// a count footer of 1000 shows the grid fetched everything.
void TestGridSources::lazyModelIsFetchedWhole() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeJournal(store, 1000);

    QSqlQueryModel source;
    source.setQuery(QStringLiteral("SELECT * FROM journal ORDER BY n"), store.db());
    DataGrid grid;
    grid.setColumns(journalColumns());
    grid.setSourceModel(&source);
    QCOMPARE(grid.rowCount(), 1000);
    QCOMPARE(grid.footerText(u"n"), QStringLiteral("1000"));
    QCOMPARE(grid.footerSum(u"Rvalue").toPlainText(), expectedSum(1000).toPlainText());

    // Sorting by amount ascending puts the 100 null amounts (every tenth n) first. Row 100 is then
    // one of the ten 0.01 rows, and row 999 a 0.99.
    grid.clickTitle(1);
    QVERIFY(grid.value(0, "Rvalue").isNull());
    QCOMPARE(grid.model()->index(100, 1).data().toString(), QStringLiteral("0.01"));
    QCOMPARE(grid.model()->index(999, 1).data().toString(), QStringLiteral("0.99"));

    // The source read again: the grid follows, unsorted, all rows fetched.
    source.setQuery(QStringLiteral("SELECT * FROM journal WHERE n > 400 ORDER BY n"), store.db());
    // setQuery resets the source. The grid drops its sort mark and shows the 600 new rows in query
    // order, starting at n = 401.
    QCOMPARE(grid.rowCount(), 600);
    QCOMPARE(grid.sortMark(1), DataGrid::SortMark::None);
    QCOMPARE(grid.value(0, "n").toInt(), 401);
}

void TestGridSources::storeQueryWithMoney() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeJournal(store, 300);

    // The lambda supplies the connection each time the query needs it. Rvalue is read as Money,
    // and Pwd cells show StoreQuery::maskedText instead of the stored value.
    StoreQuery query(QStringLiteral("aqyJournal"), [&store] { return store.db(); });
    query.setSql(QStringLiteral("SELECT * FROM journal ORDER BY n"));
    query.setDecimalFields({QStringLiteral("Rvalue")});
    query.setMaskedFields({QStringLiteral("Pwd")});
    DataGrid grid;
    grid.setColumns(journalColumns());
    grid.setSourceModel(&query);
    // No rows exist until open; after open, the grid follows with 300 rows and selects row 0.
    QCOMPARE(grid.rowCount(), 0);
    query.open();
    QCOMPARE(grid.rowCount(), 300);
    QCOMPARE(grid.currentRow(), 0);
    QCOMPARE(grid.value(0, "Rvalue").metaType(), QMetaType::fromType<Money>());
    QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("0.01"));
    QCOMPARE(grid.model()->index(0, 4).data().toString(), StoreQuery::maskedText());
    QCOMPARE(grid.footerSum(u"Rvalue").toPlainText(), expectedSum(300).toPlainText());

    // Money sorts by value, not by its text.
    grid.clickTitle(1);
    // The second click on the same title reverses the order. The largest amount, 0.99, comes first
    // and the null amounts sink to the last row.
    grid.clickTitle(1);
    QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("0.99"));
    QVERIFY(grid.value(299, "Rvalue").isNull());
    // And exports as numbers.
    const std::unique_ptr<GridSheet> sheet = grid.sheet();
    QCOMPARE(sheet->cell(0, 1).kind, SheetCell::Kind::Number);
    QCOMPARE(sheet->cell(0, 1).number, 0.99);
    QCOMPARE(sheet->cell(0, 2).kind, SheetCell::Kind::DateTime);

    // Closing the query empties the grid, clears its sort mark and resets the amount column's
    // footer to 0.
    query.close();
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.sortMark(1), DataGrid::SortMark::None);
    QCOMPARE(grid.footerText(1), QStringLiteral("0"));
}

void TestGridSources::followsInMemoryChangesOfTheSource() {
    GridTestDatabase store(QStringLiteral("sqlite"));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeJournal(store, 5);
    StoreQuery query(QStringLiteral("aqySale"), [&store] { return store.db(); });
    query.setDecimalFields({QStringLiteral("Rvalue")});
    query.open(QStringLiteral("SELECT * FROM journal ORDER BY n"), {});
    DataGrid grid;
    grid.setColumns(journalColumns());
    grid.setSourceModel(&query);
    // Five rows hold amounts 0.01 to 0.05, so the footer shows 0.15.
    QCOMPARE(grid.footerText(1), QStringLiteral("0.15"));

    grid.clickTitle(0); // card numbers 1037, 1074, 1111 ... sorted as text
    // Appending a row with amount 2.50 raises the sum to 2.65.
    const int row = query.appendRow();
    query.setValue(row, QStringLiteral("n"), 6);
    query.setValue(row, QStringLiteral("Rvalue"), QVariant::fromValue(Money::fromCents(250)));
    QCOMPARE(grid.rowCount(), 6);
    QCOMPARE(grid.value(5, "n").toInt(), 6); // new rows join at the end until the next sort
    QCOMPARE(grid.footerText(1), QStringLiteral("2.65"));

    query.removeRows(0, 2); // n 1 and 2
    QCOMPARE(grid.rowCount(), 4);
    QList<int> shown;
    for (int r = 0; r < grid.rowCount(); ++r) {
        shown.append(grid.value(r, "n").toInt());
    }
    // removeRows counts rows of the query, not of the sorted grid. The remaining n values are
    // sorted before comparison because the grid's order depends on the card sort. Removing 0.01
    // and 0.02 leaves 2.62.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, (QList<int>{3, 4, 5, 6}));
    QCOMPARE(grid.footerText(1), QStringLiteral("2.62"));
}

// A query opened again with other fields and fewer rows, then changed in memory: every value
// stays with its own row and field, and names resolve against the statement now open.
void TestGridSources::reopenedQueryKeepsEachRowsValues() {
    GridTestDatabase store(QStringLiteral("sqlite"));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeJournal(store, 30);
    StoreQuery query(QStringLiteral("aqyTemp"), [&store] { return store.db(); });
    query.setDecimalFields({QStringLiteral("Rvalue")});
    // Twice is computed on each read as twice the row's Rvalue, or null when the amount is null.
    // Row 28 is n = 29, so 0.29 × 2 gives 0.58.
    query.addCalculatedField(QStringLiteral("Twice"), [](const StoreQuery& q, int row) {
        const std::optional<Money> m = q.money(row, QStringLiteral("Rvalue"));
        return m ? QVariant::fromValue(*m + *m) : QVariant();
    });
    query.open(QStringLiteral("SELECT * FROM journal ORDER BY n"), {});
    QCOMPARE(query.text(29, "CardNo"), QStringLiteral("1000")); // 30 * 37 % 30
    QCOMPARE(query.text(28, "twice"), QStringLiteral("0.58"));

    query.open(QStringLiteral("SELECT Rvalue, n FROM journal WHERE n BETWEEN 3 AND 7 "
                              "ORDER BY n DESC"),
               {});
    // The second statement yields n 7 down to 3. Its fields are Rvalue and n, with the calculated
    // Twice appended last.
    QCOMPARE(query.recordCount(), 5);
    QCOMPARE(query.fieldNames(), (QStringList{"Rvalue", "n", "Twice"}));
    // CardNo no longer exists in the open statement, so asking for it throws StoreError instead of
    // returning a stale column.
    QVERIFY_THROWS_EXCEPTION(StoreError, query.value(0, QStringLiteral("CardNo")));
    QCOMPARE(query.value(0, "n").toInt(), 7);
    // Field names match regardless of case, as RVALUE here and twice above show.
    QCOMPARE(query.text(0, "RVALUE"), QStringLiteral("0.07"));
    QCOMPARE(query.text(4, "Rvalue") + query.text(4, "Twice"), QStringLiteral("0.030.06"));

    DataGrid grid;
    grid.setColumns({GridColumn(QStringLiteral("n"), QStringLiteral("n")),
                     GridColumn(QStringLiteral("Twice"), QStringLiteral("2x")).sum()});
    grid.setSourceModel(&query);
    // Twice sums to 2 × (0.03 + 0.04 + 0.05 + 0.06 + 0.07) = 0.50, shown in general form as 0.5.
    QCOMPARE(grid.footerText(1), QStringLiteral("0.5"));
    QVERIFY(query.removeRows(1, 2)); // n 6 and 5
    // After removing rows 1 and 2, row 1 is n = 4. Setting it to 1.00 makes its Twice 2.00, so the
    // footer becomes 0.14 + 2.00 + 0.06 = 2.20, shown as 2.2.
    query.setValue(1, QStringLiteral("Rvalue"), QVariant::fromValue(Money::fromCents(100)));
    QList<QString> rows;
    for (int r = 0; r < query.recordCount(); ++r) {
        rows << query.text(r, "n") + "=" + query.text(r, "Rvalue");
    }
    QCOMPARE(rows, (QList<QString>{"7=0.07", "4=1.00", "3=0.03"}));
    QCOMPARE(grid.footerText(1), QStringLiteral("2.2"));
    // The appended row starts with every field null and leaves the existing rows untouched; row 2
    // is still n = 3.
    const int added = query.appendRow();
    QVERIFY(query.isNull(added, "n") && query.isNull(added, "Rvalue"));
    QCOMPARE(query.text(2, "n"), QStringLiteral("3"));
}

// The source is destroyed at the end of the inner block. The grid then shows no rows and its proxy
// points back at the grid's own table model.
void TestGridSources::sourceGoingAwayEmptiesTheGrid() {
    GridTestDatabase store(QStringLiteral("sqlite"));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeJournal(store, 3);
    DataGrid grid;
    grid.setColumns(journalColumns());
    {
        QSqlQueryModel source;
        source.setQuery(QStringLiteral("SELECT * FROM journal"), store.db());
        grid.setSourceModel(&source);
        QCOMPARE(grid.rowCount(), 3);
    }
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.model()->sourceModel(), grid.model()->table());
}

QTEST_MAIN(TestGridSources)
#include "test_grid_sources.moc"
