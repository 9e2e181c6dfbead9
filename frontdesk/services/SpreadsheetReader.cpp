/*
 * Reads the first two columns of the first sheet of a spreadsheet file into Rows, choosing the
 * reader by the file's suffix. .xls goes through FreeXL, .xlsx is read by parsing the package's
 * XML parts in XlsxPackage, and .ods or .csv go through orcus, with a .csv first turned into
 * UTF-8. Each reader returns one Row per sheet row, from the first row up to the last row that
 * holds data, with empty rows included. Numbers become text through Decimal, and every library
 * failure becomes the same AppError naming the file.
 */
#include "SpreadsheetReader.h"

#include "AppError.h"
#include "Decimal.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <exception>
#include <freexl.h>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <memory>
#include <orcus/orcus_csv.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <string>

namespace SpreadsheetReader {

namespace {

// A single message serves every kind of failure and names only the file, not its folder.
AppError unreadable(const QString& path) {
    return AppError(QStringLiteral("无法读取文件 \"%1\": 不是可以读取的电子表格(.xls, .xlsx, "
                                   ".ods, .csv)，或者文件已加密、已损坏.")
                        .arg(QFileInfo(path).fileName()));
}

QString numberText(double value) {
    // When Decimal gives nothing for the number, the cell reads as an empty text rather than
    // raising an error.
    const auto d = Decimal::fromDouble(value);
    return d ? d->toGeneralText() : QString();
}

QList<Row> readXls(const QString& path) {
    const void* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // freexl_open may have set a handle even when it fails, so the handle is closed before
    // throwing.
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        if (handle) {
            freexl_close(handle);
        }
        throw unreadable(path);
    }
    // From here on, the handle is closed on every return and every throw.
    const std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    unsigned int encrypted = 0;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &encrypted) != FREEXL_OK ||
        encrypted == FREEXL_BIFF_OBFUSCATED ||
        freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        throw unreadable(path);
    }
    auto cellText = [&](unsigned int row, unsigned short column) {
        // With a one-column sheet, the second cell is returned empty instead of asking FreeXL for
        // a column outside the sheet.
        if (column >= columns) {
            return QString();
        }
        FreeXL_CellValue cell;
        // A failed cell read ends the whole read, not just that cell.
        if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK) {
            throw unreadable(path);
        }
        switch (cell.type) {
        case FREEXL_CELL_INT:
            return QString::number(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            // FreeXL hands dates and times over as text, and they are kept as that text.
            return QString::fromUtf8(cell.value.text_value);
        default:
            return QString();
        }
    };
    QList<Row> result;
    // One Row is added per sheet row, empty ones included, so list positions match sheet rows.
    for (unsigned int r = 0; r < rows; ++r) {
        result.append(Row{cellText(r, 0), cellText(r, 1)});
    }
    return result;
}

// A .csv saved by a shop's spreadsheet program is often GBK: such bytes become UTF-8 first.
std::string csvAsUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw unreadable(path);
    }
    QByteArray bytes = file.readAll();
    // A UTF-8 byte-order mark is removed so that it does not become part of the first cell.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The bytes are tried as UTF-8 first; only when that fails are they decoded as GBK, and a file
    // that is neither is refused.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder gbk("GBK");
        text = gbk.decode(bytes);
        if (!gbk.isValid() || gbk.hasError()) {
            throw unreadable(path);
        }
    }
    // The parser keeps a carriage return in the last cell of a CRLF line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The parser receives the text as UTF-8 bytes in a std::string, whatever the file's own
    // encoding was.
    const QByteArray out = text.toUtf8();
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}

// .xlsx is read from its parts directly: orcus 0.17 skips the sheets of a package whose
// relationships name parts by absolute path, and inline strings, both of which common
// writers produce.
class XlsxPackage {
public:
    // The stream points into bytes without copying, so bytes must outlive the package; readXlsx
    // keeps it alive for the whole call.
    XlsxPackage(const QString& path, const QByteArray& bytes)
        : m_path(path), m_stream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())),
          m_archive(&m_stream) {
        // load reads the archive's directory, and an exception thrown here reaches readXlsx, which
        // turns it into unreadable.
        m_archive.load();
    }

    QByteArray part(const QString& name) const {
        std::vector<unsigned char> buffer;
        const QByteArray entry = name.toUtf8();
        // A missing entry gives an empty array rather than an exception.
        if (!m_archive.read_file_entry(std::string_view(entry.constData(), entry.size()), buffer)) {
            return {};
        }
        QByteArray bytes(reinterpret_cast<const char*>(buffer.data()),
                         static_cast<qsizetype>(buffer.size()));
        // The archive reader may hand back zero bytes after the part's end.
        while (bytes.endsWith('\0')) {
            bytes.chop(1);
        }
        return bytes;
    }

    QList<Row> firstSheet() const {
        // The sheet is found in two steps: the id of the first sheet element in workbook.xml, then
        // that id's target in the relationships. No target means the file is unreadable.
        const QHash<QString, QString> rels = relationships();
        const QString sheet = rels.value(firstSheetId());
        if (sheet.isEmpty()) {
            throw unreadable(m_path);
        }
        // Shared strings come from the part named in the relationships, or from the usual path
        // when none is named.
        const QStringList strings = sharedStrings(rels.value(QStringLiteral("sharedStrings")));
        return rows(part(sheet), strings);
    }

private:
    static QString resolved(const QString& target) {
        // A target starting with a slash is package-absolute and loses the slash; any other target
        // is relative to xl/. For example, "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml"
        // both give "xl/worksheets/sheet1.xml".
        return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    }

    // Id -> part of the workbook's relationships; the shared strings also under their kind.
    QHash<QString, QString> relationships() const {
        QHash<QString, QString> rels;
        QXmlStreamReader xml(part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Relationship")) {
                const auto a = xml.attributes();
                const QString target = resolved(a.value(QLatin1String("Target")).toString());
                rels.insert(a.value(QLatin1String("Id")).toString(), target);
                // This kind key shares the map with the ids and is looked up under the fixed name
                // sharedStrings.
                if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings"))) {
                    rels.insert(QStringLiteral("sharedStrings"), target);
                }
            }
        }
        return rels;
    }

    QString firstSheetId() const {
        QXmlStreamReader xml(part(QStringLiteral("xl/workbook.xml")));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("sheet")) {
                for (const auto& a : xml.attributes()) {
                    // The attribute is matched by its local name, so the namespaced id is found
                    // whatever prefix the workbook uses.
                    if (a.name() == QLatin1String("id")) {
                        return a.value().toString();
                    }
                }
            }
        }
        return {};
    }

    // The text of an <si> or <is>: every <t> in it, phonetic runs left out.
    static QString itemText(QXmlStreamReader& xml) {
        QString text;
        // The loop stops at the end tag of the element it started in, so the same routine serves
        // both si and is.
        const QString end = xml.name().toString();
        int phonetic = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // The phonetic count tracks nested rPh elements, and any t inside them is skipped.
                if (xml.name() == QLatin1String("rPh")) {
                    ++phonetic;
                } else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                    text += xml.readElementText();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == QLatin1String("rPh")) {
                    --phonetic;
                } else if (xml.name() == end) {
                    break;
                }
            }
        }
        return text;
    }

    QStringList sharedStrings(const QString& name) const {
        QStringList strings;
        QXmlStreamReader xml(part(name.isEmpty() ? QStringLiteral("xl/sharedStrings.xml") : name));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("si")) {
                // Strings are kept in the order of their si elements, which is the index that a
                // cell of type s refers to.
                strings.append(itemText(xml));
            }
        }
        return strings;
    }

    QList<Row> rows(const QByteArray& sheet, const QStringList& strings) const {
        QHash<qint64, Row> cells;
        // lastRow is the highest zero-based row holding a value; nextRow is the row used for a
        // cell that has no reference of its own.
        qint64 lastRow = -1;
        qint64 nextRow = 0;
        QXmlStreamReader xml(sheet);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (xml.name() == QLatin1String("row")) {
                const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong();
                // The r of a row element is one-based; a missing or zero r keeps the previous row.
                nextRow = r > 0 ? r - 1 : nextRow;
                continue;
            }
            if (xml.name() != QLatin1String("c")) {
                continue;
            }
            const auto a = xml.attributes();
            const QString ref = a.value(QLatin1String("r")).toString();
            const QString type = a.value(QLatin1String("t")).toString();
            int column = 0;
            int i = 0;
            while (i < ref.size() && ref.at(i).isLetter()) {
                // Column letters are read in base 26 with A as 1: "B7" gives column 2 and
                // zero-based row 6, and "AA3" gives column 27.
                column = column * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
                ++i;
            }
            // A reference with no digits falls back to nextRow.
            const qint64 row = i < ref.size() ? ref.mid(i).toLongLong() - 1 : nextRow;
            QString value;
            bool inline_ = false;
            // Reads up to the end of the cell, taking the text of v or of an inline is.
            while (!xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                } else if (token == QXmlStreamReader::StartElement &&
                           xml.name() == QLatin1String("is")) {
                    value = itemText(xml);
                    inline_ = true;
                } else if (token == QXmlStreamReader::EndElement &&
                           xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            // A cell with no value is skipped and does not extend lastRow.
            if (value.isEmpty()) {
                continue;
            }
            QString text = value;
            if (type == QLatin1String("s")) {
                // For type s the value is an index into the shared strings, and an index out of
                // range gives an empty text.
                text = strings.value(value.toInt());
            } else if (type == QLatin1String("b")) {
                text =
                    value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (!inline_ && type != QLatin1String("str") && type != QLatin1String("e")) {
                const auto d = Decimal::parse(value);
                text = d ? d->toGeneralText() : value;
            }
            lastRow = std::max(lastRow, row);
            nextRow = row;
            // Only columns A and B are kept; any other column's value is read and then dropped.
            if (column == 1) {
                cells[row].column1 = text;
            } else if (column == 2) {
                cells[row].column2 = text;
            }
        }
        // Malformed sheet XML is refused, but only after the loop has stopped.
        if (xml.hasError()) {
            throw unreadable(m_path);
        }
        QList<Row> result;
        // Rows with no cells become empty Rows, so the list runs from the first sheet row to the
        // last row with data.
        for (qint64 r = 0; r <= lastRow; ++r) {
            result.append(cells.value(r));
        }
        return result;
    }

    QString m_path;
    // This member is declared before m_archive, so it is built first and the archive's pointer to
    // it is valid.
    orcus::zip_archive_stream_blob m_stream;
    orcus::zip_archive m_archive;
};

QList<Row> readXlsx(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw unreadable(path);
    }
    const QByteArray bytes = file.readAll();
    try {
        // Library exceptions become unreadable, while an AppError already thrown passes through
        // unchanged.
        return XlsxPackage(path, bytes).firstSheet();
    } catch (const AppError&) {
        throw;
    } catch (const std::exception&) {
        throw unreadable(path);
    }
}

QList<Row> readWithOrcus(const QString& path, const QString& suffix) {
    using namespace orcus;
    // The document is sized at 1048576 rows by 16384 columns, so any cell address the filters
    // produce fits.
    spreadsheet::document doc{spreadsheet::range_size_t{1048576, 16384}};
    spreadsheet::import_factory factory(doc);
    try {
        if (suffix == QLatin1String("csv")) {
            orcus_csv filter(&factory);
            const std::string content = csvAsUtf8(path);
            filter.read_stream(content);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw unreadable(path);
            }
            const QByteArray bytes = file.readAll();
            const auto* blob = reinterpret_cast<const unsigned char*>(bytes.constData());
            const std::string_view stream(bytes.constData(), static_cast<size_t>(bytes.size()));
            // Any suffix other than csv ends up here, so a file is parsed only when detect
            // recognises its bytes as ODS and is refused otherwise.
            if (orcus_ods::detect(blob, static_cast<size_t>(bytes.size()))) {
                orcus_ods filter(&factory);
                filter.read_stream(stream);
            } else {
                throw unreadable(path);
            }
        }
    } catch (const AppError&) {
        throw;
    } catch (const std::exception&) {
        throw unreadable(path);
    }
    // A file with no sheet, or whose first sheet has no data, gives an empty list rather than an
    // error.
    if (doc.get_sheet_count() == 0) {
        return {};
    }
    const spreadsheet::sheet* sheet = doc.get_sheet(spreadsheet::sheet_t{0});
    const ixion::abs_range_t used = sheet->get_data_range();
    if (!used.valid()) {
        return {};
    }
    const ixion::model_context& cells = doc.get_model_context();
    auto cellText = [&](spreadsheet::row_t row, spreadsheet::col_t column) {
        const ixion::cell_access cell = cells.get_cell_access(ixion::abs_address_t(0, row, column));
        switch (cell.get_value_type()) {
        case ixion::cell_value_t::numeric:
            return numberText(cell.get_numeric_value());
        case ixion::cell_value_t::string: {
            const std::string_view s = cell.get_string_value();
            return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        }
        case ixion::cell_value_t::boolean:
            return cell.get_boolean_value() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        default:
            return QString();
        }
    };
    // Every row from row 1 to the last used one, also when the first rows are empty.
    QList<Row> result;
    // used.last.row is zero-based and inclusive, and rows above the data range are read too,
    // giving empty Rows.
    for (spreadsheet::row_t r = 0; r <= used.last.row; ++r) {
        result.append(Row{cellText(r, 0), cellText(r, 1)});
    }
    return result;
}

} // namespace

QList<Row> ReadFirstTwoColumns(const QString& path) {
    // The suffix is compared in lower case, so "DATA.XLSX" takes the .xlsx path; every other
    // suffix goes to readWithOrcus.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls")) {
        return readXls(path);
    }
    if (suffix == QLatin1String("xlsx")) {
        return readXlsx(path);
    }
    return readWithOrcus(path, suffix);
}

QString FileFilter() {
    // The file-dialog filter lists the same four kinds of file that ReadFirstTwoColumns reads.
    return QStringLiteral("电子表格 (*.xls *.xlsx *.ods *.csv);;Excel (*.xls *.xlsx);;"
                          "OpenDocument (*.ods);;CSV (*.csv)");
}

} // namespace SpreadsheetReader
