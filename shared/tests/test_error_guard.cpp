/*
 * Tests the error guard and the message helpers. RunGuarded and Guarded turn an exception into a
 * plain message with the exception's own text. AskYesNo and MessageBox go through the
 * MessageRecorder, which answers questions from its script.
 */
#include "AppError.h"
#include "ErrorGuard.h"
#include "MessageRecorder.h"

#include <QPushButton>
#include <QTest>
#include <stdexcept>

class TestErrorGuard : public QObject {
    Q_OBJECT

private slots:
    void showsTheErrorsOwnText();
    void guardedHandlerOnAButton();
    void recorderAnswersFromItsScript();
};

void TestErrorGuard::showsTheErrorsOwnText() {
    MessageRecorder messages;
    // RunGuarded returns false after an AppError or a std::exception and true when the function
    // returns normally; only the two failures leave messages.
    QVERIFY(!RunGuarded([] { throw AppError("Error: not a Hex String"); }));
    QVERIFY(!RunGuarded([] { throw std::runtime_error("disk full"); }));
    QVERIFY(RunGuarded([] {}));
    QCOMPARE(messages.texts(), QStringList({"Error: not a Hex String", "disk full"}));
    QVERIFY(messages.entries()[0].plainMessage);
}

void TestErrorGuard::guardedHandlerOnAButton() {
    MessageRecorder messages;
    QPushButton button;
    int runs = 0;
    // Each click runs the handler and shows its error again. The exception does not escape the
    // slot, so the second click still runs and runs reaches 2.
    QObject::connect(&button, &QPushButton::clicked, &button, Guarded([&] {
        ++runs;
        throw AppError(QStringLiteral("数据库无法连接!!"));
    }));
    button.click();
    button.click();
    QCOMPARE(runs, 2);
    QCOMPARE(messages.texts(), QStringList({"数据库无法连接!!", "数据库无法连接!!"}));
}

void TestErrorGuard::recorderAnswersFromItsScript() {
    MessageRecorder messages;
    messages.answer(MessageAnswer::Yes);
    QVERIFY(AskYesNo("删除?", "删除", MessageIcon::Question));
    QVERIFY(!AskYesNo("again?", "删除", MessageIcon::Question)); // unscripted: No
    MessageBox("保存成功", "提示", MessageIcon::Information);
    QCOMPARE(messages.entries().size(), 3);
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
}

QTEST_MAIN(TestErrorGuard)
#include "test_error_guard.moc"
