// The grid's rows over real queries on both backends: every row fetched, footer sums with nulls,
// the title sort's order, calculated fields and editing in the grid.
#include "AppError.h"
#include "GridModel.h"
#include "GridTestDatabase.h"
#include "MessageRecorder.h"
#include "TestPostgres.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// Seven members: nulls and empty text, negative and fractional amounts, tied dates.
void makeCards(GridTestDatabase& store) {
    // Amounts are numeric(18,2) so the sums below can be checked as exact decimals, and Rdate is a
    // timestamp with whole seconds so its displayed text has no fraction.
    store.exec(QStringLiteral(
        "CREATE TABLE cards (id integer, CardNo varchar(20), Pname varchar(50), "
        "Yue numeric(18,2), Jifen numeric(18,2), Rdate timestamp(0), Birthday date)"));
    // A default QVariant is invalid and stands for SQL null in the rows below: member 2's balance
    // and birthday, member 3's points, member 4's date, member 6's birthday and member 7's name.
    const QVariant null;
    store.insertRows(QStringLiteral("INSERT INTO cards VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {
                         {1, "1522", "张三", "12.50", "100", "2024-01-05 10:00:00", "1990-05-01"},
                         {2, "20", "阿明", null, "0.1", "2023-12-31 23:59:59", null},
                         {3, "3", "李四", "0.10", null, "2024-01-05 09:00:00", "1985-01-01"},
                         {4, "100", "王五", "0.20", "-50", null, "2000-02-29"},
                         {5, "9", "陈七", "-100.00", "0.2", "2024-02-01 00:00:00", "1970-12-31"},
                         {6, "7", "", "9", "10", "2024-01-05 10:00:00", null},
                         {7, "8", null, "100", "0", "2022-06-15 12:00:00", "1999-09-09"},
                     });
}

// Column order fixes the indices the tests use: 0 id, 1 CardNo, 2 Pname, 3 Yue, 4 Jifen, 5 Rdate,
// 6 Birthday. Jifen and Birthday are not marked sortable; CardNo carries only a fixed footer
// label, Pname a count and the two amounts sums.
QList<GridColumn> cardColumns() {
    return {
        GridColumn("id", "序号").sortable(),
        GridColumn("CardNo", "卡号").sortable().footerText("合计"),
        GridColumn("Pname", "姓名").sortable().count(),
        GridColumn("Yue", "余额").format("0.00").sortable().sum(),
        GridColumn("Jifen", "积分").format("0.00").sum(),
        GridColumn("Rdate", "取卡日期").sortable(),
        GridColumn("Birthday", "生日"),
    };
}

// Reads id row by row in the model's current order, so comparing this list checks a sort without
// looking at any other column.
QList<int> ids(const GridModel& model) {
    QList<int> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        out.append(model.value(r, u"id").toInt());
    }
    return out;
}

} // namespace

// Tests with a _data function run once per backend row and skip when that database can't be
// reached; most of the others build rows in memory with setRows and need no database, and the
// failed-query test always uses sqlite.
class TestGridModel : public QObject {
    Q_OBJECT

private slots:
    // AddBackendRows supplies the backend column that QFETCH reads in the test.
    void footerSumsSkipNulls_data() { AddBackendRows(); }
    void footerSumsSkipNulls();
    void displayedValues_data() { AddBackendRows(); }
    void displayedValues();
    void sortOrder_data();
    void sortOrder();
    void sortKeepsFetchOrderOfEqualValues();
    void loadFetchesEveryRow_data() { AddBackendRows(); }
    void loadFetchesEveryRow();
    void failedQueryLeavesTheGridEmpty();
    void calculatedFieldsFollowEdits();
    void rejectedInputChangesNothing();
    void readOnlyRefusesEdits();
    void rowsAddedAndRemovedUpdateTheFooter();
};

void TestGridModel::footerSumsSkipNulls() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeCards(store);

    GridModel model;
    model.setColumns(cardColumns());
    QSqlQuery q(store.db());
    QVERIFY(q.exec("SELECT * FROM cards ORDER BY id"));
    model.load(q);

    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.footerText(1), QStringLiteral("合计"));
    // Pname's count is 7 although member 7's name is null and member 6's is empty, so the count
    // counts rows, not non-null values.
    QCOMPARE(model.footerText(2), QStringLiteral("7"));
    // 12.50 + 0.10 + 0.20 - 100 + 9 + 100, the null skipped.
    QCOMPARE(model.footerText(3), QStringLiteral("21.8"));
    // 100 + 0.1 - 50 + 0.2 + 10 + 0 = 60.3 with member 3's null skipped; footer text drops
    // trailing zeros, while toFixedText(2) on the raw sum restores them.
    QCOMPARE(model.footerText(4), QStringLiteral("60.3"));
    QCOMPARE(model.columnSum(3).toFixedText(2), QStringLiteral("21.80"));
    // Column 0 has no sum, count or footer label, so its footer is an empty string.
    QCOMPARE(model.footerText(0), QString());

    // Many small amounts: a binary float sum would show noise in 15 digits.
    store.exec(QStringLiteral("CREATE TABLE money (amount numeric(18,2))"));
    QList<QVariantList> rows;
    // i % 3 gives 1000 nulls, 1000 of 0.01 and 1000 of 0.02, which must total exactly 10 + 20 =
    // 30.
    for (int i = 0; i < 3000; ++i) {
        rows.append({i % 3 == 0 ? QVariant() : QVariant(i % 3 == 1 ? "0.01" : "0.02")});
    }
    store.insertRows(QStringLiteral("INSERT INTO money VALUES (?)"), rows);
    GridModel money;
    // The field is declared in upper case while the table column is lower case, so the sum relies
    // on the case-insensitive field lookup.
    money.setColumns({GridColumn("AMOUNT", "金额").sum()});
    QSqlQuery m(store.db());
    QVERIFY(m.exec("SELECT amount FROM money"));
    money.load(m);
    QCOMPARE(money.footerText(0), QStringLiteral("30"));
}

void TestGridModel::displayedValues() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeCards(store);

    GridModel model;
    model.setColumns(cardColumns());
    QSqlQuery q(store.db());
    QVERIFY(q.exec("SELECT * FROM cards ORDER BY id"));
    model.load(q);
    // data() with the default display role returns the formatted text, so this reads what the grid
    // shows.
    auto shown = [&](int row, int column) { return model.index(row, column).data().toString(); };
    QCOMPARE(shown(0, 1), QStringLiteral("1522"));
    QCOMPARE(shown(0, 2), QStringLiteral("张三"));
    // Format 0.00 keeps two decimals in the cell, so 12.50 is not shortened to 12.5 as the footer
    // would be.
    QCOMPARE(shown(0, 3), QStringLiteral("12.50"));
    QCOMPARE(shown(2, 3), QStringLiteral("0.10"));
    QCOMPARE(shown(4, 3), QStringLiteral("-100.00"));
    // Member 2's null balance shows as empty text, not 0.00.
    QCOMPARE(shown(1, 3), QString()); // null
    // Timestamps show date and time with seconds; the date-only column shows just the date.
    QCOMPARE(shown(0, 5), QStringLiteral("2024-01-05 10:00:00"));
    QCOMPARE(shown(0, 6), QStringLiteral("1990-05-01"));
    // Numeric columns align right and text columns left; only the horizontal bits are compared, so
    // any vertical flag the model adds doesn't matter.
    QCOMPARE(model.index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("余额"));
    // Fields are found whatever case the backend gives them.
    QCOMPARE(model.value(0, u"PNAME").toString(), QStringLiteral("张三"));
}

void TestGridModel::sortOrder_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<int>>("ascending");
    // Each list holds ids in ascending order, and the same list is expected from both backends.
    const QList<QPair<QString, QList<int>>> cases = {
        // Numbers as numbers, the null first.
        {"Yue", {2, 5, 3, 4, 6, 1, 7}},
        // Empty text and null first, then pinyin: a-ming, chen, li, wang, zhang.
        {"Pname", {6, 7, 2, 5, 3, 4, 1}},
        // Dates as dates, the null first; equal times keep the query's order.
        {"Rdate", {4, 7, 2, 3, 1, 6, 5}},
        // Card numbers are text.
        {"CardNo", {4, 1, 2, 3, 6, 7, 5}},
        {"id", {1, 2, 3, 4, 5, 6, 7}},
    };
    // Row names such as "sqlite Yue" pair each backend with each field, ten rows in all.
    for (const QString backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        for (const auto& c : cases) {
            QTest::newRow(qPrintable(backend + QLatin1Char(' ') + c.first))
                << backend << c.first << c.second;
        }
    }
}

void TestGridModel::sortOrder() {
    QFETCH(QString, backend);
    QFETCH(QString, field);
    QFETCH(QList<int>, ascending);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    makeCards(store);

    GridModel model;
    model.setColumns(cardColumns());
    QSqlQuery q(store.db());
    QVERIFY(q.exec("SELECT * FROM cards ORDER BY id"));
    model.load(q);
    // columnOf maps a field name to its position in cardColumns; a negative result would mean the
    // field has no column.
    const int column = model.columnOf(field);
    QVERIFY(column >= 0);

    // Yue sorts null, -100, 0.10, 0.20, 9, 12.50, 100, giving ids 2, 5, 3, 4, 6, 1, 7.
    model.sort(column, Qt::AscendingOrder);
    QCOMPARE(ids(model), ascending);
    QCOMPARE(model.sortColumn(), column);

    // Descending is the reverse, except that equal values keep the query's order.
    model.sort(column, Qt::DescendingOrder);
    QList<int> descending = ids(model);
    QCOMPARE(descending.size(), ascending.size());
    // Rdate ties members 1 and 6 at the same time and Pname ties the empty name with the null one,
    // so their descending lists keep 1 before 6 and 6 before 7 instead of reversing them.
    if (field == QLatin1String("Rdate")) {
        QCOMPARE(descending, (QList<int>{5, 1, 6, 3, 2, 7, 4}));
    } else if (field == QLatin1String("Pname")) {
        QCOMPARE(descending, (QList<int>{1, 4, 3, 5, 2, 6, 7}));
    } else {
        // The other fields have no equal values, so their descending order is exactly the
        // ascending list reversed.
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(descending, ascending);
    }
    // The sort reorders what was fetched: the footer is the same.
    QCOMPARE(model.footerText(3), QStringLiteral("21.8"));

    // The sort lasts until the rows are read again.
    QSqlQuery again(store.db());
    QVERIFY(again.exec("SELECT * FROM cards ORDER BY id DESC"));
    // Loading fresh rows clears the sort column to -1 and shows the rows in the new query's order,
    // here descending ids.
    model.load(again);
    QCOMPARE(model.sortColumn(), -1);
    QCOMPARE(ids(model), (QList<int>{7, 6, 5, 4, 3, 2, 1}));
}

void TestGridModel::sortKeepsFetchOrderOfEqualValues() {
    GridModel model;
    model.setColumns({GridColumn("n", "n").sortable(), GridColumn("tag", "tag")});
    QList<QVariantList> rows;
    // n = i % 4 gives ten rows per value, tagged by fetch position, so there are many ties and
    // stability shows in the tags.
    for (int i = 0; i < 40; ++i) {
        rows.append({i % 4, i});
    }
    model.setRows({"n", "tag"}, rows);
    // Sorting descending first means the ascending sort starts from rows already reordered; equal
    // n must still come out with rising tags.
    model.sort(0, Qt::DescendingOrder);
    model.sort(0, Qt::AscendingOrder);
    for (int r = 1; r < model.rowCount(); ++r) {
        const int n0 = model.value(r - 1, u"n").toInt();
        const int n1 = model.value(r, u"n").toInt();
        QVERIFY(n0 <= n1);
        if (n0 == n1) {
            QVERIFY(model.value(r - 1, u"tag").toInt() < model.value(r, u"tag").toInt());
        }
    }
    // Mixed kinds in one column: empty, numbers, dates, then text.
    GridModel mixed;
    // This column is not marked sortable, yet a direct sort call still orders it.
    mixed.setColumns({GridColumn("v", "v")});
    mixed.setRows({"v"}, {{QStringLiteral("王")}, {QDate(2020, 1, 1)}, {5}, {QVariant()}, {-1.5}});
    // sort's order defaults to ascending, as in QAbstractItemModel; kinds rank null, numbers by
    // value, dates, then text.
    mixed.sort(0);
    QCOMPARE(mixed.index(0, 0).data().toString(), QString());
    QCOMPARE(mixed.index(1, 0).data().toString(), QStringLiteral("-1.5"));
    QCOMPARE(mixed.index(2, 0).data().toString(), QStringLiteral("5"));
    QCOMPARE(mixed.index(3, 0).data().toString(), QStringLiteral("2020-01-01"));
    QCOMPARE(mixed.index(4, 0).data().toString(), QStringLiteral("王"));
}

void TestGridModel::loadFetchesEveryRow() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    GridTestDatabase store(backend);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    store.exec(QStringLiteral("CREATE TABLE lines (n integer, amount numeric(18,2))"));
    QList<QVariantList> rows;
    // Amount is i, a point, then i % 100 padded to two digits: 1234 gives 1234.34 and 5000 gives
    // 5000.00.
    for (int i = 1; i <= 5000; ++i) {
        rows.append({i, QStringLiteral("%1.%2").arg(i).arg(i % 100, 2, 10, QLatin1Char('0'))});
    }
    store.insertRows(QStringLiteral("INSERT INTO lines VALUES (?, ?)"), rows);

    // Both a forward-only and a scrollable query must be read to the end and give the same rows
    // and sums.
    for (bool forwardOnly : {true, false}) {
        GridModel model;
        model.setColumns({GridColumn("n", "n").count(), GridColumn("amount", "金额").sum()});
        QSqlQuery q(store.db());
        q.setForwardOnly(forwardOnly);
        QVERIFY(q.exec("SELECT n, amount FROM lines ORDER BY n"));
        model.load(q);
        QVERIFY(!q.isActive()); // finished: no read snapshot left behind
        QCOMPARE(model.rowCount(), 5000);
        QCOMPARE(model.value(4999, u"n").toInt(), 5000);
        QCOMPARE(model.footerText(0), QStringLiteral("5000"));
        // sum(i) + sum((i % 100) / 100) = 12502500 + 50 * 49.5 / 1 ... computed exactly:
        Decimal expected;
        // Whole parts sum to 5000 × 5001 / 2 = 12502500; the fractions run 0.00 to 0.99 fifty
        // times, 49.5 each, adding 2475 for 12504975.
        for (int i = 1; i <= 5000; ++i) {
            expected += *Decimal::parse(rows[i - 1][1].toString());
        }
        QCOMPARE(model.footerText(1), expected.toGeneralText());
        QCOMPARE(model.footerText(1), QStringLiteral("12504975"));
    }
}

void TestGridModel::failedQueryLeavesTheGridEmpty() {
    GridTestDatabase store(QStringLiteral("sqlite"));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    GridModel model;
    model.setColumns({GridColumn("n", "n").sum()});
    model.setRows({"n"}, {{1}, {2}});
    QSqlQuery q(store.db());
    // The query fails at exec, before load sees it.
    QVERIFY(!q.exec("SELECT n FROM no_such_table"));
    // load must throw AppError naming the missing table; reaching QFAIL means it returned
    // normally.
    try {
        model.load(q);
        QFAIL("a failed query must not load");
    } catch (const AppError& e) {
        QVERIFY(e.message().contains(QStringLiteral("no_such_table")));
    }
    // The two rows set before the failed load are gone, and an empty sum column shows 0 rather
    // than an empty footer.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.footerText(0), QStringLiteral("0"));
}

void TestGridModel::calculatedFieldsFollowEdits() {
    MessageRecorder messages;
    GridModel model;
    // Edits are refused unless read-only is switched off, even on columns marked editable, as
    // readOnlyRefusesEdits shows.
    model.setReadOnly(false);
    // Amt is computed from each row's Qty and Price through Decimal, so 1 × 19.99 is exact before
    // it becomes a double for display; when either can't be read as a Decimal the result is null,
    // which the sum skips.
    model.addCalculatedField("Amt", [](const GridRecord& r) -> QVariant {
        const std::optional<Decimal> qty = Decimal::fromVariant(r["Qty"]);
        const std::optional<Decimal> price = Decimal::fromVariant(r["Price"]);
        if (!qty || !price) {
            return QVariant();
        }
        return (*qty * *price).toDouble();
    });
    model.setColumns({GridColumn("Goodsname", "物品名称"), GridColumn("Qty", "数量").editable(),
                      GridColumn("Price", "折后单价").format("0.00").editable(),
                      GridColumn("Amt", "金额").format("0.00").sum()});
    // An empty row list with field names declares Goodsname, Qty and Price, so appendRow can fill
    // them by name.
    model.setRows({"Goodsname", "Qty", "Price"}, {});
    model.appendRow({{"Goodsname", "洗发"}, {"Qty", 1}, {"Price", 19.99}});
    model.appendRow({{"Goodsname", "剪发"}, {"Qty", 1}, {"Price", 0.1}});
    // The two calculated amounts give 19.99 + 0.10 = 20.09.
    QCOMPARE(model.footerText(3), QStringLiteral("20.09"));

    // Typed text is converted, so Qty reads back as the number 3, and the row's Amt becomes 3 ×
    // 19.99 = 59.97.
    QVERIFY(model.setData(model.index(0, 1), QStringLiteral("3")));
    QCOMPARE(model.value(0, u"Qty").toInt(), 3);
    QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("59.97"));
    QVERIFY(model.setData(model.index(1, 2), QStringLiteral("0.2")));
    // Row 1 becomes 1 × 0.2, so the footer is 59.97 + 0.2; with Qty 1.5 next it becomes 0.3,
    // giving 60.27.
    QCOMPARE(model.footerText(3), QStringLiteral("60.17"));
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("1.5")));
    QCOMPARE(model.footerText(3), QStringLiteral("60.27"));
    // Cells a page did not declare editable stay as they are.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));
    // Accepted edits record no message.
    QVERIFY(messages.entries().isEmpty());

    // setValue changes a cell from code and Amt follows it too: 3 × 10 + 0.3 = 30.3.
    model.setValue(0, u"Price", 10);
    QCOMPARE(model.footerText(3), QStringLiteral("30.3"));
}

void TestGridModel::rejectedInputChangesNothing() {
    MessageRecorder messages;
    GridModel model;
    model.setReadOnly(false);
    model.setColumns({GridColumn("Qty", "数量").editable().sum()});
    model.setRows({"Qty"}, {{2.5}});
    // Text that isn't a number is refused with a single message quoting it, and the cell and
    // footer keep 2.5.
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("两个")));
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY(messages.lastText().contains(QStringLiteral("两个")));
    QCOMPARE(model.value(0, u"Qty").toDouble(), 2.5);
    QCOMPARE(model.footerText(0), QStringLiteral("2.5"));
    // An emptied cell is null and leaves the sum.
    QVERIFY(model.setData(model.index(0, 0), QString()));
    QVERIFY(model.value(0, u"Qty").isNull());
    QCOMPARE(model.footerText(0), QStringLiteral("0"));
}

void TestGridModel::readOnlyRefusesEdits() {
    GridModel model;
    // Without setReadOnly(false) the model gives no editable flag and setData returns false, even
    // for a column marked editable.
    model.setColumns({GridColumn("Qty", "数量").editable()});
    model.setRows({"Qty"}, {{1}});
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("5")));
    QCOMPARE(model.value(0, u"Qty").toInt(), 1);
}

void TestGridModel::rowsAddedAndRemovedUpdateTheFooter() {
    GridModel model;
    // Two columns over the same field n: one sums it, the other counts rows.
    model.setColumns({GridColumn("n", "n").sortable().sum(), GridColumn("n", "rows").count()});
    model.setRows({"n"}, {{3}, {1}, {2}});
    model.sort(0);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("1"));
    // appendRow returns the new row's index; the row goes after the sorted rows, not into its
    // sorted place.
    const int row = model.appendRow({{"n", 0.5}});
    QCOMPARE(row, 3); // after the sorted rows, until the next sort
    QCOMPARE(model.footerText(0), QStringLiteral("6.5"));
    QCOMPARE(model.footerText(1), QStringLiteral("4"));
    // Rows are 1, 2, 3 then the appended 0.5, so row 1 holds the 2; removing it leaves 1 + 3 + 0.5
    // = 4.5.
    QVERIFY(model.removeRows(1, 1)); // the 2
    QCOMPARE(model.footerText(0), QStringLiteral("4.5"));
    QCOMPARE(model.rowCount(), 3);
    // A fresh sort moves the appended 0.5 to the top and leaves 3 last.
    model.sort(0);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("0.5"));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("3"));
}

// QTEST_GUILESS_MAIN builds a main that runs these slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestGridModel)
#include "test_grid_model.moc"
