/*
 * Reads receipt templates from a JSON format, checking every key and value, and lays them out on a
 * paint device. Parsing yields bands of memo and rule objects measured in millimetres; the name
 * accessors find a band or object by case-insensitive name and change its text or visibility. walk
 * goes through the visible bands top to bottom, repeating a lines band once per ticket line with
 * that line's fields put in place of bracketed field references, and both measures and, given a
 * painter, paints. paperSizeMm runs walk without a painter and paint runs it with one, so the page
 * is sized by the same layout that is drawn. ReceiptLines keeps ticket rows under lower-cased
 * field names so lookups ignore case.
 */
#include "ReceiptTemplate.h"

#include "AppError.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Converts template millimetres to device pixels through the device's logical dots per inch.
constexpr double mmPerInch = 25.4;

// parse rejects any file whose format name and version do not match these exactly.
const QString formatName = QStringLiteral("parvane-receipt");
constexpr int formatVersion = 1;

// The texts of the front desk are Chinese and its numbers Latin: the first family draws the
// Latin letters and digits (a CJK font's Latin glyphs do not read back from a PDF reliably), the
// second the Chinese.
const QStringList defaultFamilies = {QStringLiteral("DejaVu Sans"),
                                     QStringLiteral("Noto Sans CJK SC")};
// Point size of the base font when the template's top-level font gives none.
constexpr double defaultFontSize = 9;
// Bounds that no paper roll or receipt font comes near, and that keep every length and every
// text the painter measures finite.
constexpr double maxLengthMm = 1000;
// The ceiling that font sizes are checked against instead of the length ceiling.
constexpr double maxFontPoints = 200;

// Carries the file name so every failure message names the file and the place in it; fail throws
// AppError, so parsing stops at the first fault found.
class Reader {
public:
    explicit Reader(QString fileName) : m_fileName(std::move(fileName)) {}

    [[noreturn]] void fail(const QString& where, const QString& what) const {
        throw AppError(QStringLiteral("小票模板“%1”有误：%2 %3").arg(m_fileName, where, what));
    }

    // Any key outside the list fails, so a misspelt key is reported rather than silently ignored.
    void onlyKeys(const QJsonObject& o, const QStringList& keys, const QString& where) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!keys.contains(it.key())) {
                fail(where, QStringLiteral("不认识的项“%1”").arg(it.key()));
            }
        }
    }

    QJsonObject object(const QJsonObject& o, const QString& key, const QString& where,
                       bool required) const {
        const QJsonValue v = o.value(key);
        // A missing optional object reads as an empty one, which font takes to mean the base font
        // unchanged.
        if (v.isUndefined() && !required) {
            return QJsonObject();
        }
        if (!v.isObject()) {
            fail(where, QStringLiteral("“%1”应是对象").arg(key));
        }
        return v.toObject();
    }

    double number(const QJsonObject& o, const QString& key, double fallback, const QString& where,
                  bool required = false, double most = maxLengthMm) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() && !required) {
            return fallback;
        }
        // Written as a negated comparison so any value that does not compare as non-negative
        // fails, along with every non-number.
        if (!v.isDouble() || !(v.toDouble() >= 0)) {
            fail(where, QStringLiteral("“%1”应是不小于0的数").arg(key));
        }
        // The ceiling defaults to the length bound; font sizes pass maxFontPoints instead.
        if (v.toDouble() > most) {
            fail(where, QStringLiteral("“%1”应不大于%2").arg(key).arg(most));
        }
        return v.toDouble();
    }

    QString text(const QJsonObject& o, const QString& key, const QString& fallback,
                 const QString& where) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            return fallback;
        }
        if (!v.isString()) {
            fail(where, QStringLiteral("“%1”应是文字").arg(key));
        }
        return v.toString();
    }

    bool flag(const QJsonObject& o, const QString& key, bool fallback, const QString& where) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            return fallback;
        }
        if (!v.isBool()) {
            fail(where, QStringLiteral("“%1”应是 true 或 false").arg(key));
        }
        return v.toBool();
    }

    QFont font(const QJsonObject& o, const QFont& base, const QString& where) const {
        QFont f = base;
        // A missing or empty font object inherits the base font whole.
        if (o.isEmpty()) {
            return f;
        }
        onlyKeys(o, {QStringLiteral("families"), QStringLiteral("size"), QStringLiteral("bold")},
                 where);
        if (o.contains(QStringLiteral("families"))) {
            const QJsonValue v = o.value(QStringLiteral("families"));
            QStringList families;
            // A non-string entry becomes an empty string and a non-array gives an empty list, so
            // the single check below catches both.
            for (const QJsonValue& family : v.toArray()) {
                families << family.toString();
            }
            if (!v.isArray() || families.isEmpty() || families.contains(QString())) {
                fail(where, QStringLiteral("“families”应是字体名的列表"));
            }
            f.setFamilies(families);
        }
        // A missing size keeps the base size; zero passes the range check but fails the next one,
        // since a font needs a positive size.
        const double size =
            number(o, QStringLiteral("size"), f.pointSizeF(), where, false, maxFontPoints);
        if (size <= 0) {
            fail(where, QStringLiteral("“size”应大于0"));
        }
        f.setPointSizeF(size);
        f.setBold(flag(o, QStringLiteral("bold"), f.bold(), where));
        return f;
    }

private:
    QString m_fileName;
};

// Maps the three alignment words to Qt flags; any other word fails parsing.
int alignmentOf(const QString& text, const Reader& r, const QString& where) {
    if (text == QLatin1String("left")) {
        return Qt::AlignLeft;
    }
    if (text == QLatin1String("center")) {
        return Qt::AlignHCenter;
    }
    if (text == QLatin1String("right")) {
        return Qt::AlignRight;
    }
    r.fail(where, QStringLiteral("“align”应是 left、center 或 right"));
}

// For example, 80 mm on a device of 1200 logical dpi gives 80 × 1200 / 25.4 ≈ 3779.5 pixels.
double pixelsX(const QPaintDevice& d, double mm) {
    return mm * d.logicalDpiX() / mmPerInch;
}
double pixelsY(const QPaintDevice& d, double mm) {
    return mm * d.logicalDpiY() / mmPerInch;
}

// Texts may end a line with CR, LF or CR LF; the painter breaks lines at LF.
QString lineBreaks(QString text) {
    // CR LF is replaced first; replacing lone CRs first would turn each CR LF into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

const QRegularExpression& fieldReference() {
    // Capture 1 is the field name inside the brackets, which must start with a letter or
    // underscore; "[qty] x [price]" yields qty and price.
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\]"));
    return re;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ReceiptLines

ReceiptLines ReceiptLines::fromModel(const QAbstractItemModel& model) {
    ReceiptLines lines;
    QStringList fields;
    // Header titles, lower-cased, become the field names and each cell's data becomes its text; a
    // repeated title keeps the later column's value.
    for (int c = 0; c < model.columnCount(); ++c) {
        fields << model.headerData(c, Qt::Horizontal).toString().toLower();
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        QHash<QString, QString> row;
        for (int c = 0; c < fields.size(); ++c) {
            row.insert(fields[c], model.data(model.index(r, c)).toString());
        }
        lines.append(row);
    }
    return lines;
}

void ReceiptLines::append(const QHash<QString, QString>& row) {
    QHash<QString, QString> lower;
    // Keys are lower-cased so that field lookups ignore case; keys differing only in case collapse
    // into one.
    for (auto it = row.begin(); it != row.end(); ++it) {
        lower.insert(it.key().toLower(), it.value());
    }
    m_rows.append(lower);
}

std::optional<QString> ReceiptLines::field(int row, const QString& name) const {
    // The row must be in range; a missing field gives no value rather than an empty text, so walk
    // can tell the two apart.
    const auto& values = m_rows.at(row);
    const auto it = values.find(name.toLower());
    if (it == values.end()) {
        return std::nullopt;
    }
    return *it;
}

// ---------------------------------------------------------------------------------------------
// Loading

ReceiptTemplate ReceiptTemplate::load(const QString& path) {
    // Parse errors name the file alone; only a file that cannot be opened reports the full path.
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("无法读取小票模板“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return parse(file.readAll(), name);
}

ReceiptTemplate ReceiptTemplate::parse(const QByteArray& json, const QString& fileName) {
    const Reader r(fileName);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A null document means the JSON did not parse; the message gives the character offset and the
    // parser's reason.
    if (doc.isNull()) {
        r.fail(QStringLiteral("第%1个字符处").arg(error.offset), error.errorString());
    }
    if (!doc.isObject()) {
        r.fail(QString(), QStringLiteral("应是一个对象"));
    }
    const QJsonObject root = doc.object();
    const QString top = QStringLiteral("(顶层)");
    r.onlyKeys(root,
               {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("paper"),
                QStringLiteral("font"), QStringLiteral("bands"), QStringLiteral("comment")},
               top);
    // A missing or non-numeric version reads as -1, which never matches.
    if (root.value(QStringLiteral("format")).toString() != formatName ||
        root.value(QStringLiteral("version")).toInt(-1) != formatVersion) {
        r.fail(top, QStringLiteral("不是%1第%2版的模板").arg(formatName).arg(formatVersion));
    }

    ReceiptTemplate t;
    t.m_fileName = fileName;
    const QString paperWhere = QStringLiteral("paper:");
    // The paper object and its width are required; the margin defaults to 0.
    const QJsonObject paper = r.object(root, QStringLiteral("paper"), top, true);
    r.onlyKeys(paper, {QStringLiteral("width"), QStringLiteral("margin")}, paperWhere);
    t.m_paperWidth = r.number(paper, QStringLiteral("width"), 0, paperWhere, true);
    t.m_margin = r.number(paper, QStringLiteral("margin"), 0, paperWhere);
    // Example: width 58 and margin 2 leave an inner width of 54; a margin of 29 or more leaves
    // none and fails.
    if (t.m_paperWidth <= 2 * t.m_margin) {
        r.fail(paperWhere, QStringLiteral("纸宽应大于两边的边距"));
    }
    const double inner = t.m_paperWidth - 2 * t.m_margin;

    // The base font starts from the defaults, takes the top-level font's overrides, and then
    // serves as the starting point of every object's font.
    QFont base;
    base.setFamilies(defaultFamilies);
    base.setPointSizeF(defaultFontSize);
    base.setBold(false);
    base =
        r.font(r.object(root, QStringLiteral("font"), top, false), base, QStringLiteral("font:"));

    const QJsonValue bands = root.value(QStringLiteral("bands"));
    if (!bands.isArray()) {
        r.fail(top, QStringLiteral("“bands”应是列表"));
    }
    for (const QJsonValue& bandValue : bands.toArray()) {
        // Bands are numbered from 1 by how many have been read; a named band's label drops the
        // trailing colon and adds the quoted name and a new colon.
        QString bandWhere = QStringLiteral("第%1个带区:").arg(t.m_bands.size() + 1);
        if (!bandValue.isObject()) {
            r.fail(bandWhere, QStringLiteral("应是对象"));
        }
        const QJsonObject bo = bandValue.toObject();
        r.onlyKeys(bo,
                   {QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("height"),
                    QStringLiteral("visible"), QStringLiteral("objects"),
                    QStringLiteral("comment")},
                   bandWhere);
        Band band;
        band.name = r.text(bo, QStringLiteral("name"), QString(), bandWhere);
        if (!band.name.isEmpty()) {
            bandWhere = bandWhere.chopped(1) + QStringLiteral("“%1”:").arg(band.name);
        }
        // A band without a kind prints once; a lines band repeats for each ticket line.
        const QString kind = r.text(bo, QStringLiteral("kind"), QStringLiteral("once"), bandWhere);
        if (kind == QLatin1String("once")) {
            band.kind = BandKind::Once;
        } else if (kind == QLatin1String("lines")) {
            band.kind = BandKind::Lines;
        } else {
            r.fail(bandWhere, QStringLiteral("“kind”应是 once 或 lines"));
        }
        band.height = r.number(bo, QStringLiteral("height"), 0, bandWhere);
        band.visible = r.flag(bo, QStringLiteral("visible"), true, bandWhere);
        // The objects key is optional; a missing one iterates as an empty list.
        const QJsonValue objects = bo.value(QStringLiteral("objects"));
        if (!objects.isUndefined() && !objects.isArray()) {
            r.fail(bandWhere, QStringLiteral("“objects”应是列表"));
        }
        for (const QJsonValue& objectValue : objects.toArray()) {
            QString where =
                bandWhere.chopped(1) + QStringLiteral("第%1个对象:").arg(band.objects.size() + 1);
            if (!objectValue.isObject()) {
                r.fail(where, QStringLiteral("应是对象"));
            }
            const QJsonObject oo = objectValue.toObject();
            r.onlyKeys(oo,
                       {QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("text"),
                        QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                        QStringLiteral("height"), QStringLiteral("align"), QStringLiteral("font"),
                        QStringLiteral("visible"), QStringLiteral("comment")},
                       where);
            Object o;
            o.name = r.text(oo, QStringLiteral("name"), QString(), where);
            if (!o.name.isEmpty()) {
                where = where.chopped(1) + QStringLiteral("“%1”:").arg(o.name);
            }
            const QString objectKind =
                r.text(oo, QStringLiteral("kind"), QStringLiteral("memo"), where);
            if (objectKind == QLatin1String("memo")) {
                o.kind = ObjectKind::Memo;
            } else if (objectKind == QLatin1String("rule")) {
                o.kind = ObjectKind::Rule;
            } else {
                r.fail(where, QStringLiteral("“kind”应是 memo 或 rule"));
            }
            o.text = r.text(oo, QStringLiteral("text"), QString(), where);
            o.x = r.number(oo, QStringLiteral("x"), 0, where);
            o.y = r.number(oo, QStringLiteral("y"), 0, where);
            // Without a width an object takes the rest of the line, and none is left past the
            // paper.
            o.width = r.number(oo, QStringLiteral("width"), qMax(0.0, inner - o.x), where);
            o.height = r.number(oo, QStringLiteral("height"), 0, where);
            // The small tolerance lets an object ending exactly at the inner edge pass despite
            // floating-point rounding of x plus width.
            if (o.x + o.width > inner + 1e-9) {
                r.fail(where, QStringLiteral("超出了纸宽"));
            }
            o.align = alignmentOf(
                r.text(oo, QStringLiteral("align"), QStringLiteral("left"), where), r, where);
            // An object without its own font object takes the base font; a partial one changes
            // only the keys it gives.
            o.font = r.font(r.object(oo, QStringLiteral("font"), where, false), base, where);
            o.visible = r.flag(oo, QStringLiteral("visible"), true, where);
            band.objects.append(o);
        }
        t.m_bands.append(band);
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Names

QStringList ReceiptTemplate::names() const {
    // Only named bands and objects appear, each band's name before its objects', in file order.
    QStringList all;
    for (const Band& b : m_bands) {
        if (!b.name.isEmpty()) {
            all << b.name;
        }
        for (const Object& o : b.objects) {
            if (!o.name.isEmpty()) {
                all << o.name;
            }
        }
    }
    return all;
}

// The first match in file order wins, a band's own name being checked before its objects; a band
// match carries object -1.
ReceiptTemplate::Found ReceiptTemplate::find(const QString& name) const {
    for (int b = 0; b < m_bands.size(); ++b) {
        if (m_bands[b].name.compare(name, Qt::CaseInsensitive) == 0) {
            return {b, -1};
        }
        const QList<Object>& objects = m_bands[b].objects;
        for (int o = 0; o < objects.size(); ++o) {
            if (objects[o].name.compare(name, Qt::CaseInsensitive) == 0) {
                return {b, o};
            }
        }
    }
    return {};
}

ReceiptTemplate::Found ReceiptTemplate::require(const QString& name) const {
    // An empty name is never searched for, so unnamed bands and objects cannot be addressed and
    // always throw here.
    const Found f = name.isEmpty() ? Found() : find(name);
    if (f.band < 0) {
        throw AppError(QStringLiteral("小票模板“%1”中没有“%2”。").arg(m_fileName, name));
    }
    return f;
}

bool ReceiptTemplate::contains(const QString& name) const {
    return !name.isEmpty() && find(name).band >= 0;
}

void ReceiptTemplate::setText(const QString& name, const QString& text) {
    const Found f = require(name);
    // Only a memo object takes text; a band name or a rule throws.
    if (f.object < 0 || m_bands[f.band].objects[f.object].kind != ObjectKind::Memo) {
        throw AppError(QStringLiteral("小票模板“%1”中的“%2”不是文字对象。").arg(m_fileName, name));
    }
    m_bands[f.band].objects[f.object].text = text;
}

QString ReceiptTemplate::text(const QString& name) const {
    const Found f = require(name);
    // A band name yields an empty text rather than an error.
    return f.object < 0 ? QString() : m_bands[f.band].objects[f.object].text;
}

void ReceiptTemplate::setVisible(const QString& name, bool shown) {
    // A band name switches the whole band, an object name only that object.
    const Found f = require(name);
    if (f.object < 0) {
        m_bands[f.band].visible = shown;
    } else {
        m_bands[f.band].objects[f.object].visible = shown;
    }
}

bool ReceiptTemplate::isVisible(const QString& name) const {
    const Found f = require(name);
    return f.object < 0 ? m_bands[f.band].visible : m_bands[f.band].objects[f.object].visible;
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

double ReceiptTemplate::walk(QPainter* painter, const QPaintDevice& device,
                             const ReceiptLines& lines) const {
    // Positions start inside the margin, in device pixels; start remembers the top margin so the
    // return value excludes it.
    const double left = pixelsX(device, m_margin);
    double top = pixelsY(device, m_margin);
    const double start = top;
    // Memo texts wrap at word boundaries within the object's width.
    const int flags = Qt::TextWordWrap;

    // One pass of a band at `top`, with the fields of a ticket line when it has one.
    auto bandHeight = [&](const Band& band, int row, bool paint) {
        // The band's declared height is a floor; any object reaching lower makes the band taller.
        double height = pixelsY(device, band.height);
        for (const Object& o : band.objects) {
            if (!o.visible) {
                continue;
            }
            const QRectF box(left + pixelsX(device, o.x), top + pixelsY(device, o.y),
                             pixelsX(device, o.width), pixelsY(device, o.height));
            if (o.kind == ObjectKind::Rule) {
                // A rule is a 0.2 mm line drawn half a pen width below its box top, so the line's
                // upper edge lies on the box top.
                const double pen = pixelsY(device, 0.2);
                if (paint) {
                    painter->setPen(QPen(Qt::black, pen));
                    painter->drawLine(QPointF(box.left(), box.top() + pen / 2),
                                      QPointF(box.right(), box.top() + pen / 2));
                }
                // A rule extends the band to its offset plus its height or the pen width,
                // whichever is larger.
                height = qMax(height, box.top() - top + qMax(box.height(), pen));
                continue;
            }
            QString text = o.text;
            // Field references are filled only in a lines band; in a once band bracketed text
            // prints as written.
            if (row >= 0) {
                QString filled;
                qsizetype last = 0;
                for (auto it = fieldReference().globalMatch(text); it.hasNext();) {
                    const auto m = it.next();
                    const std::optional<QString> value = lines.field(row, m.captured(1));
                    if (!value) {
                        throw AppError(QStringLiteral("小票模板“%1”引用了没有的字段“%2”。")
                                           .arg(m_fileName, m.captured(1)));
                    }
                    // Text between matches is copied unchanged. Example: "[qty] x [price]" with
                    // qty 2 and price 3.50 becomes "2 x 3.50"; a field the line lacks throws.
                    filled += text.mid(last, m.capturedStart() - last) + *value;
                    last = m.capturedEnd();
                }
                text = filled + text.mid(last);
            }
            text = lineBreaks(text);
            double textHeight = 0;
            if (!text.isEmpty()) {
                // Measured with the device's metrics so the height matches what the painter draws
                // at that resolution.
                const QFontMetricsF metrics(o.font, &device);
                // The tall measuring box leaves the height unbounded, so the result covers every
                // wrapped line.
                textHeight =
                    metrics.boundingRect(QRectF(0, 0, box.width(), 1e9), flags | o.align, text)
                        .height();
            }
            // The box grows downward to fit the text but never shrinks below its declared height.
            const QRectF drawn(box.topLeft(), QSizeF(box.width(), qMax(box.height(), textHeight)));
            if (paint && !text.isEmpty()) {
                painter->setFont(o.font);
                painter->setPen(Qt::black);
                painter->drawText(drawn, flags | o.align | Qt::AlignTop, text);
            }
            height = qMax(height, drawn.bottom() - top);
        }
        return height;
    };

    for (const Band& band : m_bands) {
        if (!band.visible) {
            continue;
        }
        if (band.kind == BandKind::Once) {
            // Without a painter the pass only measures.
            top += bandHeight(band, -1, painter != nullptr);
        } else {
            // A lines band is laid out once per ticket line, each below the last; with no lines it
            // adds nothing.
            for (int row = 0; row < lines.count(); ++row) {
                top += bandHeight(band, row, painter != nullptr);
            }
        }
    }
    // Returns the height used by the bands, without either margin.
    return top - start;
}

QSizeF ReceiptTemplate::paperSizeMm(const ReceiptLines& lines, const QPaintDevice& device) const {
    const double used = walk(nullptr, device, lines);
    // Nothing visible took any height, so there is no page to print.
    if (used <= 0) {
        return QSizeF();
    }
    // Example: 2362 pixels at 1200 dpi is 2362 × 25.4 / 1200 ≈ 50.0 mm, plus a 2 mm margin at top
    // and bottom gives 54 mm.
    return QSizeF(m_paperWidth, used * mmPerInch / device.logicalDpiY() + 2 * m_margin);
}

void ReceiptTemplate::paint(QPainter& painter, const QPaintDevice& device,
                            const ReceiptLines& lines) const {
    // The same walk that sized the paper paints it, so the drawing fits the page PrintReceipt set.
    walk(&painter, device, lines);
}
