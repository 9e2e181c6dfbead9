/*
 * Checks that the base window opens with its caption and no child widgets, and that, when shown
 * over an exposed owner window, its frame is centred on the owner's frame, for two owner positions
 * and sizes.
 */
#include "TFrm_Base.h"

#include <QTest>

// The empty base window: its caption, no controls, and its place over the owner.
class TestBaseWindow : public QObject {
    Q_OBJECT

private slots:
    void emptyWindowWithItsCaption() {
        TFrm_Base base;
        QCOMPARE(base.windowTitle(), QStringLiteral("Frm_Base"));
        QVERIFY(base.findChildren<QWidget*>().isEmpty());
    }

    void centredOverItsOwner_data() {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QSize>("size");
        QTest::newRow("owner larger") << QRect(100, 80, 800, 600) << QSize(300, 200);
        QTest::newRow("owner away from the corner") << QRect(400, 300, 500, 400) << QSize(200, 100);
    }

    void centredOverItsOwner() {
        QFETCH(QRect, owner);
        QFETCH(QSize, size);
        QWidget main;
        main.setGeometry(owner);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TFrm_Base base(&main);
        base.resize(size);
        base.show();
        QVERIFY(QTest::qWaitForWindowExposed(&base));
        // Both sides use frame geometry, so the title bar and borders count the same way in the
        // owner and the window.
        QCOMPARE(base.frameGeometry().center(), main.frameGeometry().center());
    }
};

QTEST_MAIN(TestBaseWindow)
#include "test_base_window.moc"
