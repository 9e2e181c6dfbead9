#include "TMulticolComboBox.h"

#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A form with the combo and its linked list, as the sign-in window has them.
struct Form {
    QWidget window;
    TMulticolComboBox* combo = new TMulticolComboBox;
    QTreeWidget* list = new QTreeWidget(&window);
    QStringList clickedTexts; // the combo's text each time the form's own handler ran

    explicit Form(int items, int listWidth = 300) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        layout->addStretch();
        list->setHeaderLabels({"用户编号", "姓名"});
        list->setColumnWidth(0, 80);
        list->setColumnWidth(1, 100);
        list->resize(listWidth, 150);
        list->hide();
        for (int i = 0; i < items; ++i) {
            new QTreeWidgetItem(list, {QString::number(1001 + i), QString("员工%1").arg(i)});
        }
        combo->setPlistview(list);
        QObject::connect(combo, &TMulticolComboBox::ListViewClick, combo,
                         [this] { clickedTexts << combo->currentText(); });
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TestMulticolCombo : public QObject {
    Q_OBJECT

private slots:
    void popupSizing_data();
    void popupSizing();
    void measuringRowsNeverStay();
    void wideColumnsKeepTheListWidth();
    void clickSetsTextThenRunsFormHandler();
    void clickOnEmptySpotKeepsTextButStillRunsHandler();
    void secondDropDownClosesAndHandlerRunsOnce();
    void clickElsewhereFiresCloseUp();
    void hideRequestsLeaveTheListInTheForm_data();
    void hideRequestsLeaveTheListInTheForm();
    void listDestroyedBeforeTheCombo_data();
    void listDestroyedBeforeTheCombo();
};

void TestMulticolCombo::popupSizing_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("rows");       // rows of room in the popup
    QTest::addColumn<int>("extraWidth"); // beyond the sum of the column widths
    QTest::newRow("20 operators scroll: 8 rows, room for the scroll bar") << 20 << 8 << 20;
    QTest::newRow("exactly 8") << 8 << 9 << 5;
    QTest::newRow("3 rows and one empty") << 3 << 4 << 5;
    QTest::newRow("1 item: two rows") << 1 << 2 << 5;
    QTest::newRow("no item: two rows") << 0 << 2 << 5;
}

void TestMulticolCombo::popupSizing() {
    QFETCH(int, items);
    QFETCH(int, rows);
    QFETCH(int, extraWidth);
    Form form(items);
    form.combo->showPopup();
    QVERIFY(form.combo->popup());
    QCOMPARE(form.list->width(), 180 + extraWidth);
    // Row height as the list lays rows out, measured with one stand-in row when empty.
    auto* probe = items ? nullptr : new QTreeWidgetItem(form.list, {"www"});
    const int rowHeight = form.list->visualItemRect(form.list->topLevelItem(0)).height();
    delete probe;
    const int header = form.list->header()->sizeHint().height();
    QCOMPARE(form.list->height() - 2 * form.list->frameWidth() - header, rows * rowHeight);
    // The popup lies right under the combo.
    QCOMPARE(form.combo->popup()->pos(), form.combo->mapToGlobal(QPoint(0, form.combo->height())));
}

void TestMulticolCombo::measuringRowsNeverStay() {
    for (int items : {0, 1}) {
        Form form(items);
        form.combo->showPopup();
        QCOMPARE(form.list->topLevelItemCount(), items);
        QVERIFY(form.list->findItems("www", Qt::MatchExactly).isEmpty());
        QVERIFY(form.list->findItems("qq", Qt::MatchExactly).isEmpty());
    }
}

void TestMulticolCombo::wideColumnsKeepTheListWidth() {
    Form form(3, 150); // columns add up to 180
    form.combo->showPopup();
    QCOMPARE(form.list->width(), 150);
}

void TestMulticolCombo::clickSetsTextThenRunsFormHandler() {
    Form form(5);
    form.combo->showPopup();
    QTreeWidgetItem* third = form.list->topLevelItem(2);
    QTest::mouseClick(form.list->viewport(), Qt::LeftButton, {},
                      form.list->visualItemRect(third).center());
    QCOMPARE(form.combo->currentText(), QString("1003"));
    QCOMPARE(form.clickedTexts, QStringList({"1003"})); // the handler saw the new text
    QTRY_VERIFY(!form.combo->popup());
    QCOMPARE(form.list->parentWidget(), &form.window);
    QVERIFY(form.list->isHidden());
}

void TestMulticolCombo::clickOnEmptySpotKeepsTextButStillRunsHandler() {
    Form form(2);
    form.combo->setEditText("1001");
    form.combo->showPopup();
    const QPoint belowLastRow(10, form.list->viewport()->height() - 2);
    QVERIFY(!form.list->itemAt(belowLastRow));
    QTest::mouseClick(form.list->viewport(), Qt::LeftButton, {}, belowLastRow);
    QCOMPARE(form.combo->currentText(), QString("1001"));
    QCOMPARE(form.clickedTexts.size(), 1);
    QTRY_VERIFY(!form.combo->popup());
}

void TestMulticolCombo::secondDropDownClosesAndHandlerRunsOnce() {
    Form form(4);
    form.combo->showPopup();
    form.combo->showPopup(); // a second request closes the open popup
    QTRY_VERIFY(!form.combo->popup());
    form.combo->showPopup();
    QTest::mouseClick(form.list->viewport(), Qt::LeftButton, {},
                      form.list->visualItemRect(form.list->topLevelItem(0)).center());
    QCOMPARE(form.clickedTexts, QStringList({"1001"}));
}

void TestMulticolCombo::clickElsewhereFiresCloseUp() {
    Form form(4);
    QSignalSpy closeUp(form.combo, &TMulticolComboBox::CloseUp);
    form.combo->showPopup();
    form.combo->popup()->close(); // what Qt does with a popup when the user clicks elsewhere
    QCOMPARE(closeUp.count(), 1);
    QTRY_VERIFY(!form.combo->popup());
    QCOMPARE(form.list->parentWidget(), &form.window);
}

void TestMulticolCombo::hideRequestsLeaveTheListInTheForm_data() {
    QTest::addColumn<bool>("droppedBefore");
    QTest::newRow("never dropped down") << false;
    QTest::newRow("after a closed drop-down") << true;
}

// Qt asks the combo to hide its popup when none is open (the form closing, the combo hiding):
// the list stays in the form that owns it, and goes when the form goes.
void TestMulticolCombo::hideRequestsLeaveTheListInTheForm() {
    QFETCH(bool, droppedBefore);
    QPointer<QTreeWidget> list;
    {
        Form form(4);
        list = form.list;
        if (droppedBefore) {
            form.combo->showPopup();
            form.combo->popup()->close();
            QTRY_VERIFY(!form.combo->popup());
        }
        form.combo->hidePopup();
        form.combo->hide();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(form.list->parentWidget(), &form.window);
        QVERIFY(form.list->isHidden());
    }
    QVERIFY(list.isNull());
}

void TestMulticolCombo::listDestroyedBeforeTheCombo_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("hidden list") << false << false;
    QTest::newRow("list shown on the form") << true << false;
    QTest::newRow("list in the open drop-down") << false << true;
}

// A closing form destroys the list while the combo still watches it: the events of the list's
// last moments must not reach into the half-destroyed list, and the combo carries on without it.
void TestMulticolCombo::listDestroyedBeforeTheCombo() {
    QFETCH(bool, shown);
    QFETCH(bool, dropped);
    Form form(4);
    if (shown) {
        form.list->show();
    }
    if (dropped) {
        form.combo->showPopup();
        QVERIFY(form.combo->popup());
    }
    delete form.list;
    QVERIFY(!form.combo->Plistview());
    if (dropped) {
        form.combo->popup()->close();
    }
    QTRY_VERIFY(!form.combo->popup());
    form.combo->showPopup(); // nothing to drop down
    QVERIFY(!form.combo->popup());
    QCOMPARE(form.combo->popupSize(), QSize());
}

QTEST_MAIN(TestMulticolCombo)
#include "test_multicol_combo.moc"
