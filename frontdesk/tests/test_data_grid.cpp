// The grid widget as an operator meets it: title clicks and their marks, whole-row and
// multi-row selection, the footer row, editing in the grid.
#include "DataGrid.h"
#include "GridTestDatabase.h"
#include "MessageRecorder.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

namespace {

using Mark = DataGrid::SortMark;

// The card file's columns, as the card-file page declares them.
QList<GridColumn> cardFileColumns() {
    // Column order fixes the indices the tests use: 0 CardNo carries the footer label, 2 Yue is
    // summed into the footer and shown with two decimals, 3 Birthday has no sortable() so its
    // title is no sort button, and 4 id is hidden yet still readable through value().
    return {
        GridColumn("CardNo", "卡号").sortable().footerText("合计"),
        GridColumn("Pname", "姓名").sortable(),
        GridColumn("Yue", "余额").format("0.00").sortable().sum(),
        GridColumn("Birthday", "生日"),
        GridColumn("id", "序号").hidden(),
    };
}

void fill(GridTestDatabase& store) {
    // Four cards picked so each Yue sort has a single order: id 1 has 50, id 2 has -20.5, id 3 has
    // 300 and id 4 has no balance; id 3 also has no birthday, which the export test reads as an
    // empty cell.
    store.exec(QStringLiteral("CREATE TABLE cards (id integer, CardNo varchar(20), "
                              "Pname varchar(50), Yue numeric(18,2), Birthday date)"));
    store.insertRows(QStringLiteral("INSERT INTO cards VALUES (?, ?, ?, ?, ?)"),
                     {
                         {1, "1001", "张三", "50", "1990-01-01"},
                         {2, "1002", "阿明", "-20.5", "1980-01-01"},
                         {3, "1003", "李四", "300", QVariant()},
                         {4, "1004", "王五", QVariant(), "2001-01-01"},
                     });
}

void clickTitle(DataGrid& grid, int column) {
    // Clicks the middle of the section in viewport coordinates; sectionViewportPosition already
    // takes off any sideways scroll, so the click lands on the intended title.
    QHeaderView* header = grid.view()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void clickRow(DataGrid& grid, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Clicks the Pname cell of the row, a visible column, so selection goes through the view as a
    // user's click would; modifiers give Ctrl or Shift clicks.
    QTableView* view = grid.view();
    const QRect cell = view->visualRect(grid.model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
}

QList<int> ids(const DataGrid& grid) {
    // Reads the hidden id of each display row from top to bottom, so the list shows the current
    // sort order; before any sort it is {1, 2, 3, 4}, because init loads ORDER BY id.
    QList<int> out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        out.append(grid.value(r, "id").toInt());
    }
    return out;
}

} // namespace

class TestDataGrid : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void titleClicksSortAndMark();
    void currentRowFollowsItsRecordThroughASort();
    void wholeRowSelection();
    void multiRowSelection();
    void footerRow();
    void hiddenColumnsStayOutOfViewAndExport();
    void editingInTheGrid();
    void titleChangesWithTheMode();
    void destroyedWithItsForm_data();
    void destroyedWithItsForm();

private:
    // The store is created before the grid in init and released after it in cleanup.
    std::unique_ptr<GridTestDatabase> m_store;
    std::unique_ptr<DataGrid> m_grid;
};

void TestDataGrid::init() {
    // Each test function gets a fresh SQLite store and grid, so sorts, selections and edits in one
    // test never carry into the next.
    m_store = std::make_unique<GridTestDatabase>(QStringLiteral("sqlite"));
    QString error;
    QVERIFY2(m_store->open(&error), qPrintable(error));
    fill(*m_store);
    m_grid = std::make_unique<DataGrid>();
    m_grid->resize(700, 300);
    m_grid->setColumns(cardFileColumns());
    QSqlQuery q(m_store->db());
    QVERIFY(q.exec("SELECT * FROM cards ORDER BY id"));
    m_grid->load(q);
    // Shown and exposed before any test runs, so the header and cells have real geometry for the
    // mouse helpers to hit.
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
}

void TestDataGrid::cleanup() {
    // The grid goes before the store it read its rows from.
    m_grid.reset();
    m_store.reset();
}

void TestDataGrid::titleClicksSortAndMark() {
    DataGrid& grid = *m_grid;
    QSignalSpy titles(&grid, &DataGrid::titleClicked);

    // Ascending Yue puts the empty balance first, then -20.5, 50 and 300, giving ids {4, 2, 1, 3};
    // the grid's own mark and the header's sort indicator must agree.
    clickTitle(grid, 2); // 余额
    QCOMPARE(grid.sortMark(2), Mark::Ascending);
    QCOMPARE(ids(grid), (QList<int>{4, 2, 1, 3}));
    QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    // A second click on the same title turns the order over: {3, 1, 2, 4}.
    clickTitle(grid, 2);
    QCOMPARE(grid.sortMark(2), Mark::Descending);
    QCOMPARE(ids(grid), (QList<int>{3, 1, 2, 4}));
    QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // 生日 is not a title button: the marks and the order stay.
    clickTitle(grid, 3);
    QCOMPARE(grid.sortMark(2), Mark::Descending);
    QCOMPARE(grid.sortMark(3), Mark::None);
    QCOMPARE(ids(grid), (QList<int>{3, 1, 2, 4}));
    QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorSection(), 2);

    // Another title button takes the mark, ascending.
    clickTitle(grid, 1); // 姓名, by pinyin
    QCOMPARE(grid.sortMark(2), Mark::None);
    QCOMPARE(grid.sortMark(1), Mark::Ascending);
    QCOMPARE(ids(grid), (QList<int>{2, 3, 4, 1}));

    // titleClicked fires for all four clicks so far, the one on the non-sortable Birthday title
    // included; the third signal carries column 3.
    QCOMPARE(titles.size(), 4);
    QCOMPARE(titles.at(2).at(0).toInt(), 3);

    // A descending mark turns ascending again.
    clickTitle(grid, 1);
    clickTitle(grid, 1);
    QCOMPARE(grid.sortMark(1), Mark::Ascending);

    // Rows read again carry no sort and no mark.
    QSqlQuery q(m_store->db());
    QVERIFY(q.exec("SELECT * FROM cards ORDER BY id"));
    // Loading rows anew clears the mark and leaves the header with no indicator section, -1.
    grid.load(q);
    QCOMPARE(grid.sortMark(1), Mark::None);
    QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorSection(), -1);
}

void TestDataGrid::currentRowFollowsItsRecordThroughASort() {
    DataGrid& grid = *m_grid;
    QCOMPARE(grid.currentRow(), 0); // rows read afresh start on the first one
    QSignalSpy current(&grid, &DataGrid::currentRowChanged);
    clickRow(grid, 2); // id 3
    QCOMPARE(grid.currentRow(), 2);
    QVERIFY(!current.isEmpty());
    // grid.clickTitle is the grid's own call, not the mouse helper; ascending Yue moves id 3 (300)
    // from row 2 to the last row, 3, and the current row moves with it.
    grid.clickTitle(2);
    QCOMPARE(grid.value(grid.currentRow(), "id").toInt(), 3);
    QCOMPARE(grid.currentRow(), 3);
}

void TestDataGrid::wholeRowSelection() {
    DataGrid& grid = *m_grid;
    QVERIFY(!grid.isMultiSelect());
    // In single-select mode a Ctrl+click does not add: clicking row 1 and then Ctrl+clicking row 2
    // leaves only row 2.
    clickRow(grid, 1);
    clickRow(grid, 2, Qt::ControlModifier);
    QCOMPARE(grid.selectedRows(), QList<int>{2});
    // The whole row is selected, not a cell.
    QCOMPARE(grid.view()->selectionModel()->selectedIndexes().size(), grid.model()->columnCount());
    // Asking for rows 0 and 3 in single-select mode keeps only the first, row 0.
    grid.selectRows({0, 3});
    QCOMPARE(grid.selectedRows(), QList<int>{0});
}

void TestDataGrid::multiRowSelection() {
    DataGrid& grid = *m_grid;
    grid.setMultiSelect(true);
    clickRow(grid, 0);
    // Shift+click from row 0 to row 2 selects the range 0..2, both ends included.
    clickRow(grid, 2, Qt::ShiftModifier);
    QCOMPARE(grid.selectedRows(), (QList<int>{0, 1, 2}));
    clickRow(grid, 3, Qt::ControlModifier);
    QCOMPARE(grid.selectedRows(), (QList<int>{0, 1, 2, 3}));
    clickRow(grid, 1, Qt::ControlModifier); // a second Ctrl+click unselects
    QCOMPARE(grid.selectedRows(), (QList<int>{0, 2, 3}));
    clickRow(grid, 1); // a plain click selects that row alone
    QCOMPARE(grid.selectedRows(), QList<int>{1});
    grid.selectRows({1, 3});
    QCOMPARE(grid.selectedRows(), (QList<int>{1, 3}));
    // Selected rows are rows of the display: after a sort they name what is shown there.
    grid.clickTitle(2);
    QList<int> selectedIds;
    for (int r : grid.selectedRows()) {
        selectedIds.append(grid.value(r, "id").toInt());
    }
    std::sort(selectedIds.begin(), selectedIds.end());
    QCOMPARE(selectedIds, (QList<int>{2, 4}));
}

void TestDataGrid::footerRow() {
    DataGrid& grid = *m_grid;
    // The footer is on here because the columns declare footer text and a sum; the plain grid at
    // the end declares neither and has it off.
    QVERIFY(grid.isFooterVisible());
    QWidget* bar = grid.findChild<QWidget*>(QStringLiteral("gridFooter"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(grid.footerText(0), QStringLiteral("合计"));
    // The footer is looked up by field name as well as by index, and "Yue" and "yue" both match;
    // 50 - 20.5 + 300 = 329.5 leaves out id 4's empty balance, and the footer text is not padded
    // to the 0.00 format.
    QCOMPARE(grid.footerText(u"Yue"), QStringLiteral("329.5"));
    QCOMPARE(grid.footerSum(u"yue").toFixedText(2), QStringLiteral("329.50"));
    // Pname has neither footerText nor sum, so its footer is empty.
    QCOMPARE(grid.footerText(1), QString());

    QSignalSpy changed(&grid, &DataGrid::footerChanged);
    QSqlQuery q(m_store->db());
    QVERIFY(q.exec("SELECT * FROM cards WHERE id <= 2"));
    // Reloading only ids 1 and 2 recomputes the sum to 50 - 20.5 = 29.5 and signals footerChanged.
    grid.load(q);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(grid.footerText(2), QStringLiteral("29.5"));

    DataGrid plain;
    plain.setColumns({GridColumn("a", "A")});
    QVERIFY(!plain.isFooterVisible());
}

void TestDataGrid::hiddenColumnsStayOutOfViewAndExport() {
    DataGrid& grid = *m_grid;
    // Column 4 is id, hidden by its column declaration.
    QVERIFY(grid.view()->isColumnHidden(4));
    QCOMPARE(grid.value(0, "id").toInt(), 1); // still in the data
    // The export sheet leaves the hidden id out, so it has the four shown columns; row 1 of the
    // sheet is id 2.
    const std::unique_ptr<GridSheet> sheet = grid.sheet();
    QCOMPARE(sheet->columns().size(), 4);
    QCOMPARE(sheet->columns().at(3).title, QStringLiteral("生日"));
    QCOMPARE(sheet->rowCount(), 4);
    QCOMPARE(sheet->cell(1, 2).kind, SheetCell::Kind::Number);
    // A number cell keeps the raw value and the text formatted with the column's 0.00 format:
    // -20.5 and "-20.50".
    QCOMPARE(sheet->cell(1, 2).number, -20.5);
    QCOMPARE(sheet->cell(1, 2).text, QStringLiteral("-20.50"));
    QCOMPARE(sheet->cell(0, 3).kind, SheetCell::Kind::Date);
    // Row 2 is id 3, whose birthday is null, so its cell is Empty rather than a Date.
    QCOMPARE(sheet->cell(2, 3).kind, SheetCell::Kind::Empty);
    QCOMPARE(sheet->columns().at(2).numberFormat, QStringLiteral("0.00"));
    QCOMPARE(sheet->columns().at(0).width, grid.view()->columnWidth(0));
    // The sheet's footer has one entry per exported column, with the same unformatted sum as
    // footerText.
    QCOMPARE(sheet->footer(), (QStringList{"合计", "", "329.5", ""}));
}

void TestDataGrid::editingInTheGrid() {
    MessageRecorder messages;
    DataGrid grid;
    // Amt is computed per row from Qty and Price and is null when either is missing; the footer
    // sums it like a stored column.
    grid.model()->addCalculatedField("Amt", [](const GridRecord& r) -> QVariant {
        const auto qty = Decimal::fromVariant(r["Qty"]);
        const auto price = Decimal::fromVariant(r["Price"]);
        return qty && price ? QVariant((*qty * *price).toDouble()) : QVariant();
    });
    grid.setColumns({GridColumn("Goodsname", "物品名称"), GridColumn("Qty", "数量").editable(),
                     GridColumn("Price", "折后单价").format("0.00"),
                     GridColumn("Amt", "金额").format("0.00").sum()});
    // Two rows: 1 × 25.5 + 2 × 10 = 45.5 for the Amt footer.
    grid.model()->setRows({"Goodsname", "Qty", "Price"}, {{"洗发", 1, 25.5}, {"剪发", 2, 10}});
    grid.resize(600, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.footerText(3), QStringLiteral("45.5"));

    // Read-only grids take no input.
    QTableView* view = grid.view();
    // The grid starts read-only: asking the view to edit an editable column opens no editor.
    view->setCurrentIndex(grid.model()->index(0, 1));
    view->edit(grid.model()->index(0, 1));
    QVERIFY(!grid.isEditing());

    grid.setReadOnly(false);
    view->setFocus();
    view->setCurrentIndex(grid.model()->index(0, 1));
    // With the grid writable, a key typed on the current cell opens the editor with that key as
    // its text, replacing the 1.
    QTest::keyClick(view, Qt::Key_4); // typing starts the edit
    QVERIFY(grid.isEditing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("4"));
    // commitEdit writes the editor's text to the model and recomputes Amt and the footer: 4 × 25.5
    // + 2 × 10 = 122.
    grid.commitEdit();
    QVERIFY(!grid.isEditing());
    QCOMPARE(grid.value(0, "Qty").toInt(), 4);
    QCOMPARE(grid.footerText(3), QStringLiteral("122"));

    // The price column is not editable even so.
    view->setCurrentIndex(grid.model()->index(0, 2));
    // Price lacks editable(), so typing opens no editor even on a writable grid; none of these
    // steps raises a message box.
    QTest::keyClick(view, Qt::Key_9);
    QVERIFY(!grid.isEditing());
    QVERIFY(messages.entries().isEmpty());
}

void TestDataGrid::titleChangesWithTheMode() {
    DataGrid& grid = *m_grid;
    // One title change reaches the grid's own title, the model's header data and the exported
    // sheet.
    grid.setColumnTitle(2, QStringLiteral("扣费金额"));
    QCOMPARE(grid.columnTitle(2), QStringLiteral("扣费金额"));
    QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("扣费金额"));
    QCOMPARE(grid.sheet()->columns().at(2).title, QStringLiteral("扣费金额"));
}

QTEST_MAIN(TestDataGrid)
#include "test_data_grid.moc"

void TestDataGrid::destroyedWithItsForm_data() {
    // Three rows: footer with the view at its left edge, footer with the view scrolled fully
    // right, and no footer at all.
    QTest::addColumn<bool>("footer");
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("footer shown") << true << false;
    QTest::newRow("footer shown, scrolled sideways") << true << true;
    QTest::newRow("no footer") << false << false;
}

// The header and the scroll bar still signal while the grid's children are destroyed: nothing
// may reach the grid, whose own part is gone by then.
void TestDataGrid::destroyedWithItsForm() {
    // The grid is a child of form, so deleting form deletes it; the spy on the grid must see
    // destroyed exactly once while teardown runs through the header and scroll-bar signals.
    QFETCH(bool, footer);
    QFETCH(bool, scrolled);
    auto* form = new QWidget;
    auto* grid = new DataGrid(form);
    grid->resize(200, 200);
    grid->setColumns(cardFileColumns());
    grid->setFooterVisible(footer);
    QSqlQuery q(m_store->db());
    QVERIFY(q.exec("SELECT * FROM cards ORDER BY id"));
    grid->load(q);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Setting the scroll bar to its maximum moves it only when the columns are wider than the
    // 200-pixel grid; the sideways offset is then live while the children go.
    if (scrolled) {
        grid->view()->horizontalScrollBar()->setValue(
            grid->view()->horizontalScrollBar()->maximum());
    }
    QSignalSpy gone(grid, &QObject::destroyed);
    delete form;
    QCOMPARE(gone.count(), 1);
}
