// Receipt templates: any file loads or gives a template error; a template that loads has a paper
// of its declared width and a finite length, and fills, hides and paints without harm.
#include "AppError.h"
#include "FuzzCheck.h"
#include "ReceiptTemplate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_receipt_template";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static QImage device(8, 8, QImage::Format_RGB32); // 96 dots per inch

    ReceiptTemplate t;
    try {
        t = ReceiptTemplate::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                   "Fuzz.rmf");
    } catch (const AppError& e) {
        FUZZ_CHECK(e.message().startsWith(QStringLiteral("小票模板“Fuzz.rmf”")));
        return 0;
    }

    ReceiptLines lines;
    lines.append({{"goodsname", "洗发"}, {"amt", "20.00"}});
    for (const QString& n : t.names()) {
        try {
            t.setText(n, QStringLiteral("12.30\r\n总店"));
        } catch (const AppError&) {
            // a band or a rule of that name: not a memo
        }
    }
    try {
        const QSizeF paper = t.paperSizeMm(lines, device);
        FUZZ_CHECK(paper.isEmpty() ||
                   (std::isfinite(paper.width()) && std::isfinite(paper.height()) &&
                    paper.width() > 0 && paper.width() <= 1000 && paper.height() > 0));
        QImage page(200, 200, QImage::Format_RGB32);
        QPainter painter(&page);
        t.paint(painter, page, lines);
    } catch (const AppError& e) {
        // a line band naming a field the line lacks
        FUZZ_CHECK(e.message().contains(QStringLiteral("引用了没有的字段")));
    }
    return 0;
}
