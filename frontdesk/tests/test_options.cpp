// The options dialog behind "选项设置" and the sale receipt's print options, driven through their
// named controls on a signed-in main window: what they show, what they store in Option.ini and in
// the shared flag, and the receipt settings the main window takes over after the dialog closes.
#include "Clock.h"
#include "DesCipher.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "ReceiptPrint.h"
#include "ReceiptTesting.h"
#include "StoreFixture.h"
#include "TPageSale.h"
#include "TPageTopUp.h"
#include "Tdmm.h"
#include "TdmmOt.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmSaleOption.h"
#include "TfrmSetOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));
const QStringList installed{"POS58", "柜台打印机"};

// A main window signed in as 1001 at shop 1001, with two installed printers.
struct Desk {
    MessageRecorder unexpected;
    StoreFixture store;
    TfrmMain main;
    PrinterNamesHook previousPrinters;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.ApplyRights();
        main.dmm->setServerClock([] { return serverTime; });
        previousPrinters = SetPrinterNamesHook([] { return installed; });
    }
    ~Desk() { SetPrinterNamesHook(previousPrinters); }

    QString ini(const char* section, const char* key) {
        return main.ReadOptionIni("Option.ini", section, key);
    }
    void setIni(const char* section, const char* key, const QString& value) {
        main.WriteOptionIni("Option.ini", section, key, value);
    }
    QByteArray iniBytes() {
        QFile f(QDir(store.folder()).filePath("Option.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // OptionTable row 1: -1 when missing, else its flag.
    int flag() {
        QVariant v = store.scalar("SELECT boolValue FROM OptionTable WHERE olnyId = 1");
        return v.isNull() ? -1 : v.toBool();
    }
    QStringList log() {
        QStringList lines;
        QSqlQuery q =
            ExecStatement(store.checker(), "SELECT logDate, Remark FROM Applog ORDER BY Auid");
        while (q.next()) {
            lines << StoreText(q.value(0)) + " " + q.value(1).toString();
        }
        q.finish();
        return lines;
    }
    // Opens the options dialog; `step` drives it.
    void options(const ModalScript::Step& step) {
        ModalScript script;
        script.then(step);
        main.sbtnOptionClick();
        QCOMPARE(script.opened(), QStringList{"frmSetOption"});
    }
};

QStringList comboItems(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    void firstUseShowsDefaultsAndSavesEveryKey();
    void storedPortsSelectTheirEntry_data();
    void storedPortsSelectTheirEntry();
    void storedValuesShowAsStored();
    void passwordThatIsNotHexLeavesItsBoxEmpty();
    void valueTheFileCannotHoldWritesNothing();
    void sharedFlag_data() { AddBackendRows(); }
    void sharedFlag();
    void receiptSettingsFollowTheSave();
    void salePrintOptions_data();
    void salePrintOptions();
};

void TestOptions::firstUseShowsDefaultsAndSavesEveryKey() {
    Desk desk("sqlite");
    MessageRecorder messages;
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QCOMPARE(f.windowTitle(), QString("选项设置"));
        QCOMPARE(f.cboCardPort->currentText(), QString("1"));
        QCOMPARE(f.cboBrovoPort->currentText(), QString("1"));
        QCOMPARE(comboItems(f.cboCardPort).size(), 19);
        QCOMPARE(comboItems(f.cboRechargePinter), installed + QStringList{"不打印"});
        QCOMPARE(comboItems(f.cboSalePrinter), installed + QStringList{"不打印"});
        QCOMPARE(f.cboRechargePinter->currentText(), QString());
        QCOMPARE(f.edtUnitPasswd->text(), QString("7C9D05"));
        QCOMPARE(f.edtIcPasswd->text(), QString("5B7F0C9D4A61"));
        QCOMPARE(f.edtUnitPasswd->echoMode(), QLineEdit::Password);
        QVERIFY(!f.DBCheckBox1->isChecked());
        f.cboCardPort->setCurrentText("3");
        f.cboRechargePinter->setCurrentText("POS58");
        Type(w, "edtPrintQty1", "2");
        Type(w, "edtRemark1", "谢谢惠顾");
        Click(w, "btnOk");
    });
    QCOMPARE(messages.texts(), QStringList{"保存成功!"});
    QCOMPARE(desk.ini("Paras", "CardPort"), QString("3"));
    QCOMPARE(desk.ini("Paras", "BrovoPort"), QString("1"));
    QCOMPARE(desk.ini("Prints", "Remark1"), QString("谢谢惠顾"));
    QCOMPARE(desk.ini("Printer", "Printer1"), QString("POS58"));
    QCOMPARE(desk.ini("Printer", "Copies1"), QString("2"));
    QVERIFY(desk.iniBytes().contains("Copies2="));
    QVERIFY(desk.iniBytes().contains("BrovoAddr="));
    for (auto [key, clear] : {std::pair{"Unitpw", "7C9D05"}, std::pair{"Icpw", "5B7F0C9D4A61"}}) {
        const QString stored = desk.ini("pw", key);
        QVERIFY2(stored != clear && !stored.isEmpty(), qPrintable(stored));
        QCOMPARE(DesDecryptHex(stored, StoreFixture::Key), QString(clear));
    }
    QCOMPARE(desk.log(), QStringList{"2026-12-14 10:31:00 修改并保存了选项设置."});

    // Saved once, the boxes show what was stored: an emptied password stays empty.
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QCOMPARE(f.cboCardPort->currentText(), QString("3"));
        QCOMPARE(f.edtUnitPasswd->text(), QString("7C9D05"));
        f.edtUnitPasswd->clear();
        Click(w, "btnOk");
    });
    QCOMPARE(desk.ini("pw", "Unitpw"), QString());
    desk.options([&](TModalForm& w) {
        QCOMPARE(static_cast<TfrmSetOption&>(w).edtUnitPasswd->text(), QString());
        Click(w, "btnCancel");
    });
}

void TestOptions::storedPortsSelectTheirEntry_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("7") << "7"
                       << "7";
    QTest::newRow("19") << "19"
                        << "19";
    QTest::newRow("0") << "0"
                       << "1";
    QTest::newRow("20") << "20"
                        << "1";
    QTest::newRow("x") << "x"
                       << "1";
    QTest::newRow("07") << "07"
                        << "1";
}

void TestOptions::storedPortsSelectTheirEntry() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Desk desk("sqlite");
    desk.setIni("Paras", "CardPort", stored);
    desk.setIni("Paras", "BrovoPort", stored);
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QCOMPARE(f.cboCardPort->currentText(), shown);
        QCOMPARE(f.cboBrovoPort->currentText(), shown);
        Click(w, "btnOk");
    });
    QCOMPARE(desk.ini("Paras", "CardPort"), shown);
}

// A printer that is not installed shows as typed; the copies box takes digits only.
void TestOptions::storedValuesShowAsStored() {
    Desk desk("sqlite");
    desk.setIni("Paras", "CardPort", "2");
    desk.setIni("Printer", "Printer1", "已拆除的打印机");
    desk.setIni("Printer", "Printer2", "不打印");
    desk.setIni("Printer", "Copies2", "3");
    desk.setIni("Paras", "BrovoAddr", "0012");
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QCOMPARE(f.cboRechargePinter->currentText(), QString("已拆除的打印机"));
        QCOMPARE(f.cboSalePrinter->currentText(), QString("不打印"));
        QCOMPARE(f.edtPrintQty2->text(), QString("3"));
        QCOMPARE(f.edtBrovoAddr->text(), QString("0012"));
        // Never saved with passwords: the stored (missing) keys, not the defaults, show.
        QCOMPARE(f.edtUnitPasswd->text(), QString());
        f.edtPrintQty1->clear();
        QTest::keyClicks(f.edtPrintQty1, "2a-1");
        QCOMPARE(f.edtPrintQty1->text(), QString("21"));
        Click(w, "btnCancel");
    });
    QCOMPARE(desk.ini("Printer", "Copies1"), QString());
}

// A hand-edited password that is not DES-hex: said once, its box empty, the rest still shown.
void TestOptions::passwordThatIsNotHexLeavesItsBoxEmpty() {
    Desk desk("sqlite");
    desk.setIni("Paras", "CardPort", "5");
    desk.setIni("pw", "Unitpw", "not hex!");
    desk.setIni("pw", "Icpw", *DesEncryptHex("5B7F0C9D4A61", StoreFixture::Key));
    MessageRecorder messages;
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QCOMPARE(messages.texts(), QStringList{"Error: not a Hex String"});
        QCOMPARE(f.edtUnitPasswd->text(), QString());
        QCOMPARE(f.edtIcPasswd->text(), QString("5B7F0C9D4A61"));
        QCOMPARE(f.cboCardPort->currentText(), QString("5"));
        Click(w, "btnCancel");
    });
}

// Every value is checked before the file is written: a footer that GBK cannot hold, or one with
// a line break, leaves Option.ini byte for byte as it was and claims no success.
void TestOptions::valueTheFileCannotHoldWritesNothing() {
    for (const QString& footer : {QStringLiteral("谢谢😀"), QStringLiteral("一\n二")}) {
        Desk desk("sqlite");
        desk.setIni("Paras", "CardPort", "4");
        const QByteArray before = desk.iniBytes();
        MessageRecorder messages;
        desk.options([&](TModalForm& w) {
            auto& f = static_cast<TfrmSetOption&>(w);
            f.cboCardPort->setCurrentText("9");
            f.edtRemark2->setText(footer);
            f.DBCheckBox1->setChecked(true);
            Click(w, "btnOk");
            QVERIFY(f.isOpen());
            Click(w, "btnCancel");
        });
        QCOMPARE(messages.entries().size(), 1);
        QVERIFY(!messages.texts().contains("保存成功!"));
        QCOMPARE(desk.iniBytes(), before);
        QCOMPARE(desk.flag(), 0);
        QCOMPARE(desk.log(), QStringList());
    }
}

// The flag of row 1 is the store's, shared by every workstation: shown as it is now, written only
// when its box was changed, inserted when the row is missing, never written by a cancel.
void TestOptions::sharedFlag() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.store.exec("DELETE FROM OptionTable WHERE olnyId = 1");

    // Cancel after toggling leaves the row as it was (missing).
    desk.options([&](TModalForm& w) {
        static_cast<TfrmSetOption&>(w).DBCheckBox1->setChecked(true);
        Click(w, "btnCancel");
    });
    QCOMPARE(desk.flag(), -1);

    // Toggled with the row missing: the save stores it.
    desk.options([&](TModalForm& w) {
        static_cast<TfrmSetOption&>(w).DBCheckBox1->setChecked(true);
        Click(w, "btnOk");
    });
    QCOMPARE(desk.flag(), 1);
    QVERIFY(desk.main.dmmOt->ReadOptionFlag(1));

    // Another workstation clears it while this dialog is open; a save that did not touch the box
    // keeps the other workstation's value.
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QVERIFY(f.DBCheckBox1->isChecked());
        desk.store.exec("UPDATE OptionTable SET boolValue = 0 WHERE olnyId = 1");
        Type(w, "edtRemark1", "x");
        Click(w, "btnOk");
    });
    QCOMPARE(desk.flag(), 0);

    // The box shows the store's value afresh on every opening, and a change is saved.
    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        QVERIFY(!f.DBCheckBox1->isChecked());
        f.DBCheckBox1->setChecked(true);
        Click(w, "btnOk");
    });
    QCOMPARE(desk.flag(), 1);
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM OptionTable WHERE olnyId = 1").toInt(), 1);
}

// After the dialog closes the main window prints by what was saved, without a restart; the page
// showing keeps its input.
void TestOptions::receiptSettingsFollowTheSave() {
    Desk desk("sqlite");
    QTemporaryDir pdfFolder;
    PdfReceipts receipts(pdfFolder.path());
    CopyShippedTemplates(desk.store.folder());
    desk.store.store().addCard("3054211", "张三", "13800138000");
    desk.main.Button("fbtnChongzhi")->click();
    auto* page = qobject_cast<TPageTopUp*>(desk.main.Page("a1"));
    auto topUp = [&] {
        MessageRecorder messages;
        page->edtCarNo->setText("3054211");
        QTest::keyClick(page->edtCarNo, Qt::Key_Return);
        page->edtChongJinE->setText("5");
        page->SpeedButton1->click();
        QCOMPARE(messages.texts(), QStringList{"充值成功!"});
    };

    page->edtCarNo->setText("typed");
    desk.options([&](TModalForm& w) {
        static_cast<TfrmSetOption&>(w).cboRechargePinter->setCurrentText("不打印");
        Click(w, "btnOk");
    });
    QCOMPARE(page->edtCarNo->text(), QString("typed"));
    QCOMPARE(desk.main.ReceiptPrinter, QString("不打印"));
    topUp();
    QCOMPARE(receipts.count(), 0);

    desk.options([&](TModalForm& w) {
        auto& f = static_cast<TfrmSetOption&>(w);
        f.cboRechargePinter->setCurrentText("柜台打印机");
        Type(w, "edtPrintQty1", "2");
        Type(w, "edtRemark1", "欢迎再来");
        Click(w, "btnOk");
    });
    QCOMPARE(desk.main.ReceiptCopies, 2);
    QCOMPARE(desk.main.ReceiptRemark1, QString("欢迎再来"));
    topUp();
    QCOMPARE(receipts.count(), 1);
    QCOMPARE(receipts.printerNames(), QStringList{"柜台打印机"});
    QCOMPARE(receipts.pages(1), 2);
    QVERIFY(receipts.text(1).contains(Kc("欢迎再来")));

    // A cancelled dialog still re-reads the file (changed meanwhile by hand).
    desk.setIni("Printer", "Copies1", "x");
    desk.options([&](TModalForm& w) { Click(w, "btnCancel"); });
    QCOMPARE(desk.main.ReceiptCopies, 1);
}

void TestOptions::salePrintOptions_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("yes") << "yes" << false;
}

void TestOptions::salePrintOptions() {
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    Desk desk("sqlite");
    desk.setIni("SalePrint", "PrintJifen", stored);
    desk.setIni("SalePrint", "PrintItem", stored);

    // "退出" writes nothing, and still logs with the server's clock.
    MessageRecorder messages;
    {
        ModalScript script;
        script.then([&](TModalForm& w) {
            auto& f = static_cast<TfrmSaleOption&>(w);
            QCOMPARE(f.windowTitle(), QString("可打印选项"));
            QCOMPARE(f.CheckBox1->isChecked(), checked);
            QCOMPARE(f.CheckBox2->isChecked(), checked);
            f.CheckBox1->setChecked(!checked);
            Click(w, "Button2");
        });
        desk.main.Button18Click();
    }
    QCOMPARE(desk.ini("SalePrint", "PrintJifen"), stored);
    QCOMPARE(messages.texts(), QStringList());

    // "保存" writes "1" or "0" for each box.
    {
        ModalScript script;
        script.then([&](TModalForm& w) {
            static_cast<TfrmSaleOption&>(w).CheckBox1->setChecked(true);
            Click(w, "Button1");
        });
        // As the operator does: "可打选项" on the sale page.
        desk.main.Button("fbtnSale")->click();
        qobject_cast<TPageSale*>(desk.main.Page("a19"))->Button18->click();
    }
    QCOMPARE(messages.texts(), QStringList{"保存成功."});
    QCOMPARE(desk.ini("SalePrint", "PrintJifen"), QString("1"));
    QCOMPARE(desk.ini("SalePrint", "PrintItem"), QString(checked ? "1" : "0"));
    const QString line = "2026-12-14 10:30:00 在消费开单那里点击了“可打选项”操作.";
    QCOMPARE(desk.log(), (QStringList{line, line}));
}

QTEST_MAIN(TestOptions)
#include "test_options.moc"
