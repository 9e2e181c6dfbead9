// The grid printout: one renderer for the preview, the printer and PDF; read back with pdftotext.
#include "DataGrid.h"
#include "GridPrint.h"
#include "GridTestDatabase.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs an external tool and returns its standard output read as UTF-8. If the tool does not finish
// within 60 seconds or exits non-zero, it logs stderr as a warning and returns an empty string, so
// the caller's text checks fail and show the reason.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << program << p.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the PDF back with pdftotext in layout mode, which keeps each printed row on one line so
// the order of cells can be compared. A page above 0 limits output to that page with -f and -l,
// and 0 reads every page. The argument "-" sends the text to stdout.
QString pdfText(const QString& path, int page = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0) {
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    }
    // CJK fonts share a glyph between an ideograph and its Kangxi radical, and the PDF's
    // text map may name the radical (U+2F47 for 日): compatibility-normalise before comparing.
    return run(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"))
        .normalized(QString::NormalizationForm_KC);
}

// Takes the page count from pdfinfo's "Pages:" line. If the tool fails or the line is absent, the
// capture is empty and toInt gives 0, which fails every page-count comparison.
int pdfPages(const QString& path) {
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    return re.match(run(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
}

// Bounds of every word on the first page, in points: xMin, yMin, xMax, yMax.
QRectF wordBounds(const QString& path) {
    // With -bbox, pdftotext writes a markup document with one word element per word, carrying its
    // box in points; only page 1 is asked for.
    const QString html =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    // The pattern relies on pdftotext writing the four attributes in the order xMin, yMin, xMax,
    // yMax.
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\""));
    // Starts from an inverted box so the first word sets all four edges. With no words the
    // rectangle stays inverted, (1e9, 1e9) to (0, 0), and the margin checks fail.
    double x0 = 1e9, y0 = 1e9, x1 = 0, y1 = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        x0 = qMin(x0, m.captured(1).toDouble());
        y0 = qMin(y0, m.captured(2).toDouble());
        x1 = qMax(x1, m.captured(3).toDouble());
        y1 = qMax(y1, m.captured(4).toDouble());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// 72 points per inch over 25.4 mm per inch; a 2 mm margin is about 5.67 points.
constexpr double pointsPerMm = 72.0 / 25.4;
// An A4 sheet is 210 mm wide, which is 210 × 72 / 25.4 ≈ 595.28 points.
constexpr double a4WidthPoints = 595.28;

} // namespace

// A Qt Test fixture: every private slot is one test, and init runs before each one to rebuild the
// database and the grid, so no test sees another's rows.
class TestGridPrint : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pdfShowsTitlesRowsAndFooter();
    void manyPagesRepeatTheColumnTitles();
    void pagesKeepTwoMillimetreMargins();
    void previewAndPrinterUseTheSamePages();
    void unwritablePdfShowsMessage();
    void wideGridsNeverCutText_data();
    void wideGridsNeverCutText();

private:
    // Replaced in init, so each test starts with an empty ticheng table.
    std::unique_ptr<GridTestDatabase> m_store;
    std::unique_ptr<DataGrid> m_grid;
    // One temporary directory holds every PDF these tests write. Each test uses its own file name,
    // and the wide-grid rows differ by column count.
    QTemporaryDir m_dir;
    void loadRows(int count);
};

// Opens a fresh sqlite store and sets four grid columns. The date column carries the footer label
// "合计", and the amount column is shown with two decimals and summed. If the store cannot be
// opened, QVERIFY2 fails the test before its body runs.
void TestGridPrint::init() {
    m_store = std::make_unique<GridTestDatabase>(QStringLiteral("sqlite"));
    QString error;
    QVERIFY2(m_store->open(&error), qPrintable(error));
    m_store->exec(QStringLiteral("CREATE TABLE ticheng (n integer, Employee varchar(50), "
                                 "Ticheng numeric(18,2), Rdate timestamp(0))"));
    m_grid = std::make_unique<DataGrid>();
    m_grid->setColumns(
        {GridColumn("Rdate", "日期").footerText("合计"), GridColumn("Employee", "姓名"),
         GridColumn("Ticheng", "提成").format("0.00").sum(), GridColumn("n", "行号")});
}

// Inserts count rows with n = i, a name picked by i % 4, an amount of "i.50" and a date whose day
// is i % 28 + 1, which keeps days within 01..28. For example, i = 1 gives 1, 李四, 1.50, 2024-01-02
// 10:00:00. The rows are then read back ordered by n and loaded into the grid.
void TestGridPrint::loadRows(int count) {
    const QStringList names = {"张三", "李四", "王五", "阿明"};
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i) {
        rows.append(
            {i, names[i % names.size()], QStringLiteral("%1.50").arg(i),
             QStringLiteral("2024-01-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))});
    }
    m_store->insertRows(QStringLiteral("INSERT INTO ticheng VALUES (?, ?, ?, ?)"), rows);
    QSqlQuery q(m_store->db());
    QVERIFY(q.exec("SELECT * FROM ticheng ORDER BY n"));
    m_grid->load(q);
}

// Three rows hold 1.50, 2.50 and 3.50, for a total of 7.50. Names run 李四, 王五, 阿明 because 张三 needs
// i % 4 == 0, so it is not expected.
void TestGridPrint::pdfShowsTitlesRowsAndFooter() {
    loadRows(3);
    const QString path = m_dir.filePath(QStringLiteral("a.pdf"));
    // A successful export must record no message while it runs.
    MessageRecorder messages;
    // The second argument is the list of heading lines; each line must appear in the extracted
    // text.
    QVERIFY(m_grid->printToPdf(path, {"提成汇总表", "开始时间:2024-01-01 00:00:00"}));
    QVERIFY(messages.entries().isEmpty());
    const QString text = pdfText(path);
    for (const QString& expected :
         {"提成汇总表", "开始时间:2024-01-01 00:00:00", "日期", "姓名", "提成", "李四", "王五",
          "阿明", "2024-01-02 10:00:00", "1.50", "3.50", "合计", "7.5"}) {
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in\n") + text));
    }
    QCOMPARE(pdfPages(path), 1);
    // Rows print in the order the grid shows them.
    QVERIFY(text.indexOf(QStringLiteral("1.50")) < text.indexOf(QStringLiteral("3.50")));
}

// 250 rows must spill onto several pages. A renderer over the grid's sheet, counted on a 600 dpi
// writer prepared by preparePage, must predict exactly the page count the real export produced.
void TestGridPrint::manyPagesRepeatTheColumnTitles() {
    loadRows(250);
    const QString path = m_dir.filePath(QStringLiteral("many.pdf"));
    QVERIFY(m_grid->printToPdf(path, {"员工提成数据表"}));
    const int pages = pdfPages(path);
    QVERIFY(pages > 1);
    QPdfWriter writer(m_dir.filePath(QStringLiteral("count.pdf")));
    writer.setResolution(600);
    GridPrintRenderer::preparePage(writer);
    QCOMPARE(GridPrintRenderer(*m_grid->sheet(), {"员工提成数据表"}).pageCount(writer), pages);

    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString page = pdfText(path, p);
        QVERIFY2(page.contains(QStringLiteral("姓名")), qPrintable(QString::number(p)));
        // The heading appears on the first page only, while the column title 姓名 must repeat on
        // every page.
        QCOMPARE(page.contains(QStringLiteral("员工提成数据表")), p == 1);
        all += page;
    }
    // Every row once, the footer at the end.
    for (int i = 1; i <= 250; ++i) {
        // The \b and the trailing \s stop, for example, 1.50 from matching inside 11.50 or 21.50,
        // so each row's own amount is found.
        QVERIFY2(all.contains(QRegularExpression(QStringLiteral("\\b%1\\.50\\s").arg(i))),
                 qPrintable(QString::number(i)));
    }
    QVERIFY(pdfText(path, pages).contains(QStringLiteral("31500"))); // 250*251/2 + 125
}

void TestGridPrint::pagesKeepTwoMillimetreMargins() {
    // Columns wider than the page shrink to fit inside the margins.
    m_grid->setColumns({GridColumn("Employee", "姓名").width(900),
                        GridColumn("n", "行号").width(900),
                        GridColumn("Ticheng", "提成").format("0.00").width(900)});
    // Each column asks for width 900, far wider than a page, so the columns must shrink rather
    // than run past the right margin.
    loadRows(2);
    const QString path = m_dir.filePath(QStringLiteral("m.pdf"));
    QVERIFY(m_grid->printToPdf(path));
    const QRectF words = wordBounds(path);
    // The first word's left edge must lie between 2 and 5 mm from the page edge, and its top
    // between 2 and 6 mm. The rightmost word must end inside the 2 mm right margin.
    const double margin = 2 * pointsPerMm;
    QVERIFY2(words.left() >= margin && words.left() < margin + 3 * pointsPerMm,
             qPrintable(QString::number(words.left())));
    QVERIFY2(words.top() >= margin && words.top() < margin + 4 * pointsPerMm,
             qPrintable(QString::number(words.top())));
    QVERIFY2(words.right() <= a4WidthPoints - margin, qPrintable(QString::number(words.right())));
    // The second row's amount must still be printed after the columns shrink.
    QVERIFY(pdfText(path).contains(QStringLiteral("2.50")));
}

void TestGridPrint::previewAndPrinterUseTheSamePages() {
    loadRows(120);
    const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
    // Stays -1 if the hook never runs, and then the check that the preview has more than one page
    // fails.
    int previewPages = -1;
    QMarginsF margins;
    // SetGridPreviewHook installs a callback that receives the preview dialog and returns the
    // previous hook. The previous hook is restored right after showPrintPreview so it does not
    // reach later tests.
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        dialog.show();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        QVERIFY(preview);
        // QTRY_VERIFY keeps the event loop running until the preview has laid out its pages.
        QTRY_VERIFY(preview->pageCount() > 0);
        previewPages = preview->pageCount();
        QPrinter* printer = dialog.printer();
        margins = printer->pageLayout().margins(QPageLayout::Millimeter);
        // What the print button does once a printer is chosen: here the PDF printer.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        // Printing from the preview widget writes the PDF from the same dialog and printer the
        // preview used. Comparing the page counts afterwards therefore shows that the preview and
        // the printout paginate alike.
        preview->print();
        dialog.close();
    });
    m_grid->showPrintPreview({"项目清单"});
    SetGridPreviewHook(old);

    // The dialog's printer must already carry 2 mm margins on every side before anything is
    // printed.
    QCOMPARE(margins, QMarginsF(2, 2, 2, 2));
    QVERIFY(previewPages > 1);
    QCOMPARE(pdfPages(path), previewPages);
    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("项目清单")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("120.50")));
}

// A plain file named "file" makes file/out.pdf impossible to create, because its parent is not a
// directory. The export must return false, record exactly one message captioned 错误 and leave no
// output file behind.
void TestGridPrint::unwritablePdfShowsMessage() {
    loadRows(1);
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MessageRecorder messages;
    QVERIFY(!m_grid->printToPdf(m_dir.filePath(QStringLiteral("file/out.pdf"))));
    QCOMPARE(messages.entries().size(), 1);
    QCOMPARE(messages.last().caption, QStringLiteral("错误"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("file/out.pdf"))));
}

namespace {

// The first page's size in points, as pdfinfo reports it.
QSizeF pageSize(const QString& path) {
    // pdfinfo reports "Page size: W x H" in points, so a landscape page has a width greater than
    // its height.
    const QRegularExpression re(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
    const auto m = re.match(run(QStringLiteral("pdfinfo"), {path}));
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Layout mode pads columns with spaces and splits wrapped cells across lines. All whitespace is
// removed so a whole cell text can be found as one run.
QString withoutBlanks(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

// Each row gives the column count, the length of the last column's cells and whether the chosen
// page must be landscape.
void TestGridPrint::wideGridsNeverCutText_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("textLength"); // of the last column's cells
    QTest::addColumn<bool>("landscape");
    QTest::newRow("fits a portrait page") << 4 << 10 << false;
    QTest::newRow("fits a landscape page") << 9 << 10 << true;
    QTest::newRow("fits in a smaller font") << 13 << 12 << true;
    // Two columns whose last cells hold 400 characters cannot fit on one line at any font size, so
    // that text has to wrap onto further lines.
    QTest::newRow("wraps at the smallest font") << 2 << 400 << true;
}

// Whatever the grid's width, every title, cell and footer text is in the PDF whole.
void TestGridPrint::wideGridsNeverCutText() {
    QFETCH(int, columns);
    QFETCH(int, textLength);
    QFETCH(bool, landscape);
    // Builds a TableSheet directly instead of a DataGrid, so each case controls its exact column
    // count and text lengths. Every column is given width 40.
    TableSheet sheet;
    const QString words =
        QStringLiteral("会员卡号码地址备注电话状态积分余额生日取卡店日期有效期限制");
    for (int c = 0; c < columns; ++c) {
        sheet.sheetColumns.append({QStringLiteral("列%1标题").arg(c), 40});
        sheet.footerTexts.append(c == 0 ? QStringLiteral("合计") : QString());
    }
    for (int r = 0; r < 3; ++r) {
        QList<SheetCell> row;
        for (int c = 0; c < columns; ++c) {
            const int length = c == columns - 1 ? textLength : 10;
            // Each cell starts with its row digit and two-digit column index; row 1, column 3
            // gives "103", so no cell's text is part of another's. Characters from words, chosen
            // by (size × 7 + c) % words.size(), are then appended until the target length is
            // reached. The pool includes 日, which pdfText normalises back from its radical form.
            QString text = QStringLiteral("%1%2").arg(r).arg(c, 2, 10, QLatin1Char('0'));
            while (text.size() < length) {
                text += words.at((text.size() * 7 + c) % words.size());
            }
            row.append(TableSheet::text(text));
        }
        sheet.rows.append(row);
    }
    const QString path = m_dir.filePath(QStringLiteral("wide%1.pdf").arg(columns));
    // PrintGridToPdf picks the orientation itself, and the page size read back must match the
    // row's landscape flag.
    QVERIFY(PrintGridToPdf(sheet, {"会员档案"}, path));
    const QSizeF size = pageSize(path);
    QCOMPARE(size.width() > size.height(), landscape);
    const QString text = withoutBlanks(pdfText(path));
    for (int c = 0; c < columns; ++c) {
        // Every column title "列N标题" and every cell must appear whole; a clipped or ellipsised text
        // would not match.
        QVERIFY2(text.contains(sheet.sheetColumns[c].title), qPrintable(text));
        for (int r = 0; r < sheet.rowCount(); ++r) {
            const QString cell = sheet.cell(r, c).text;
            QVERIFY2(text.contains(cell), qPrintable(cell + QStringLiteral(" in\n") + text));
        }
    }
    QVERIFY(text.contains(QStringLiteral("合计")));
}

QTEST_MAIN(TestGridPrint)
#include "test_grid_print.moc"
