// Qt's standard buttons read Chinese once the programs have loaded Qt's translation: a real
// message box of the messages seam, read and closed while it is open.
#include "Messages.h"
#include "QtTranslation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestQtTranslation : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsReadChinese();
};

void TestQtTranslation::standardButtonsReadChinese() {
    QVERIFY(LoadQtTranslation(*qApp));
    QStringList buttons;
    QString text;
    // Runs once the box's own event loop is under way.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        text = box->text();
        for (QAbstractButton* b : box->buttons()) {
            buttons << b->text();
        }
        box->button(QMessageBox::Ok)->click();
    });
    SetMessageSink(nullptr);
    MessageBox(QStringLiteral("保存成功!"), QStringLiteral("提示"), MessageIcon::Information);
    QCOMPARE(text, QString("保存成功!"));
    QCOMPARE(buttons, QStringList{"确定"});
}

QTEST_MAIN(TestQtTranslation)
#include "test_qt_translation.moc"
