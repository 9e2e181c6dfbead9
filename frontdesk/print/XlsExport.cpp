/*
 * Turns a GridSheet into a BIFF8 workbook stream and saves it as the "Workbook" stream of a
 * compound file. ExportGridSheet calls WriteXlsFile, which calls BuildXlsWorkbookStream. That
 * function first builds every worksheet with buildSheet, splitting the rows into sheets and
 * sharing one StringTable among them. Only then does it write the globals, because the SST they
 * carry must already hold every string. Styles turns each column's number format into cell XF
 * indices before any sheet is built. The BOUNDSHEET offsets are written as zero and filled in once
 * the globals' final size is known.
 */
#include "XlsExport.h"

#include "AppError.h"
#include "CompoundFile.h"
#include "Messages.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

// The records written, all from [MS-XLS] (BIFF8):
//   globals: BOF, INTERFACEHDR, MMS, INTERFACEEND, WRITEACCESS, CODEPAGE (UTF-16), DSF, TABID,
//            FNGROUPCOUNT, protection records (off), WINDOW1, BACKUP, HIDEOBJ, DATEMODE (1900),
//            PRECISION, REFRESHALL, BOOKBOOL, FONT x5, FORMAT (custom codes), XF (15 style XFs,
//            the default cell XF 15, then ours), STYLE (Normal), BOUNDSHEET per sheet, COUNTRY,
//            SST with CONTINUE, EXTSST, EOF
//   each sheet: BOF, calculation and print settings, DEFCOLWIDTH, COLINFO per column,
//            DIMENSIONS, blocks of 32 ROW records each followed by their cells (LABELSST for
//            text, NUMBER for numbers and dates), WINDOW2, EOF
// Empty cells are not written. Records carry at most 8,224 bytes; the shared string table goes on
// in CONTINUE records, never splitting a string's header, and a string split between records
// repeats its flags byte at the start of the CONTINUE record.

namespace {

// The largest payload of one record; a longer payload goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
// XF 15 is the 16th XF record: 15 style XFs come first, then this default cell XF and the title XF
// 16.
constexpr int kDefaultCellXf = 15;
constexpr int kTitleXf = 16;

// Record type numbers, written as the first two little-endian bytes of each record header.
enum RecordType : quint16 {
    rtEof = 0x000A,
    rtCalcCount = 0x000C,
    rtCalcMode = 0x000D,
    rtPrecision = 0x000E,
    rtRefMode = 0x000F,
    rtDelta = 0x0010,
    rtIteration = 0x0011,
    rtProtect = 0x0012,
    rtPassword = 0x0013,
    rtWindowProtect = 0x0019,
    rtDateMode = 0x0022,
    rtPrintHeaders = 0x002A,
    rtPrintGridlines = 0x002B,
    rtFont = 0x0031,
    rtContinue = 0x003C,
    rtWindow1 = 0x003D,
    rtBackup = 0x0040,
    rtCodePage = 0x0042,
    rtDefColWidth = 0x0055,
    rtWriteAccess = 0x005C,
    rtSaveRecalc = 0x005F,
    rtColInfo = 0x007D,
    rtGuts = 0x0080,
    rtWsBool = 0x0081,
    rtGridSet = 0x0082,
    rtBoundSheet = 0x0085,
    rtCountry = 0x008C,
    rtHideObj = 0x008D,
    rtFnGroupCount = 0x009C,
    rtMms = 0x00C1,
    rtBookBool = 0x00DA,
    rtXf = 0x00E0,
    rtInterfaceHdr = 0x00E1,
    rtInterfaceEnd = 0x00E2,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtExtSst = 0x00FF,
    rtTabId = 0x013D,
    rtDsf = 0x0161,
    rtProt4Rev = 0x01AF,
    rtRefreshAll = 0x01B7,
    rtProt4RevPass = 0x01BC,
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtRow = 0x0208,
    rtDefaultRowHeight = 0x0225,
    rtWindow2 = 0x023E,
    rtStyle = 0x0293,
    rtBof = 0x0809,
    rtFormat = 0x041E,
};

// Little-endian payload builder.
class Bytes {
public:
    Bytes& u8(quint8 v) {
        m_data.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
        return *this;
    }
    // The IEEE bit pattern is copied out with memcpy and byte-swapped as an integer, which keeps
    // the byte order the same on any host.
    Bytes& f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        char b[8];
        qToLittleEndian(bits, b);
        m_data.append(b, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& b) {
        m_data.append(b);
        return *this;
    }
    Bytes& zeros(int n) {
        m_data.append(QByteArray(n, '\0'));
        return *this;
    }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// Decides between one-byte and two-byte characters: the whole string goes narrow only when no code
// unit is above 0xFF.
bool fitsLatin1(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() > 0xFF) {
            return false;
        }
    }
    return true;
}

// Characters of a string: one byte each when all fit, else UTF-16LE.
QByteArray characters(const QString& s, bool wide, int from = 0, int count = -1) {
    // from and count are in UTF-16 code units; a negative count takes the rest. For example, from
    // 3 and count -1 on a 10-unit string take units 3 to 9.
    const QStringView part = QStringView(s).mid(from, count < 0 ? s.size() - from : count);
    QByteArray out;
    out.reserve(part.size() * (wide ? 2 : 1));
    for (QChar c : part) {
        // The narrow form keeps only the low byte, which loses nothing because callers pick narrow
        // only when fitsLatin1 holds; the wide form adds the high byte after it, giving UTF-16LE.
        out.append(char(c.unicode() & 0xFF));
        if (wide) {
            out.append(char(c.unicode() >> 8));
        }
    }
    return out;
}

// XLUnicodeString: 16-bit length, flags, characters.
QByteArray unicodeString(const QString& s) {
    const bool wide = !fitsLatin1(s);
    Bytes b;
    // The length counts characters, not bytes, so a wide 5-character string gets length 5, flags 1
    // and 10 character bytes.
    b.u16(quint16(s.size())).u8(wide ? 1 : 0).raw(characters(s, wide));
    return b.data();
}

// ShortXLUnicodeString: 8-bit length, flags, characters.
QByteArray shortUnicodeString(const QString& s) {
    const bool wide = !fitsLatin1(s);
    Bytes b;
    b.u8(quint8(s.size())).u8(wide ? 1 : 0).raw(characters(s, wide));
    return b.data();
}

class RecordWriter {
public:
    // Because of the do-while, an empty payload still writes one header of length 0, which EOF and
    // INTERFACEEND need. A 10,000-byte payload becomes the given type with 8,224 bytes, then
    // CONTINUE with 1,776.
    void record(quint16 type, const QByteArray& payload) {
        // Only the shared string table is long in our files; anything else continues plainly.
        int at = 0;
        quint16 t = type;
        do {
            const int n = qMin(kMaxRecordData, int(payload.size()) - at);
            header(t, n);
            m_data.append(payload.constData() + at, n);
            at += n;
            t = rtContinue;
        } while (at < payload.size());
    }
    void record(quint16 type, const Bytes& payload) { record(type, payload.data()); }
    // A cell record (LABELSST, NUMBER) written in place: the bulk of every file.
    void cell(quint16 type, int row, int column, int xf, const char* value, int valueSize) {
        char b[4 + 6 + 8];
        qToLittleEndian(type, b);
        // The record length counts row, column and XF (6 bytes) plus the value: 10 for LABELSST,
        // 14 for NUMBER.
        qToLittleEndian(quint16(6 + valueSize), b + 2);
        qToLittleEndian(quint16(row), b + 4);
        qToLittleEndian(quint16(column), b + 6);
        qToLittleEndian(quint16(xf), b + 8);
        std::memcpy(b + 10, value, valueSize);
        m_data.append(b, 10 + valueSize);
    }
    void labelSst(int row, int column, int xf, quint32 index) {
        char v[4];
        qToLittleEndian(index, v);
        cell(rtLabelSst, row, column, xf, v, 4);
    }
    void number(int row, int column, int xf, double value) {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char v[8];
        qToLittleEndian(bits, v);
        cell(rtNumber, row, column, xf, v, 8);
    }
    // Writes only the 4-byte header; StringTable::write appends the payload itself through data().
    void header(quint16 type, int length) {
        Bytes h;
        h.u16(type).u16(quint16(length));
        m_data.append(h.data());
    }
    qsizetype size() const { return m_data.size(); }
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
};

// Strings shared by every sheet, in order of first use.
class StringTable {
public:
    // Every call, duplicates included, counts as a reference, and the total becomes the SST's
    // first field. For "a", "b", "a" the indices are 0, 1, 0, with 3 references and 2 unique
    // strings.
    quint32 index(const QString& s) {
        ++m_references;
        auto it = m_index.constFind(s);
        if (it != m_index.constEnd()) {
            return *it;
        }
        const quint32 i = quint32(m_strings.size());
        m_index.insert(s, i);
        m_strings.append(s);
        return i;
    }

    // SST and its CONTINUE records, then EXTSST, the index of every dsst-th string's place.
    void write(RecordWriter& out) const {
        const int unique = int(m_strings.size());
        // The EXTSST bucket size: one entry for every dsst strings, at least 8. With 1,000 strings
        // dsst is 8, giving 125 buckets; with 2,000 it is 16.
        const int dsst = qMax(8, (unique + 127) / 128);
        QList<QPair<quint32, quint16>> buckets;

        Bytes first;
        first.u32(m_references).u32(quint32(unique));
        QByteArray rec = first.data();
        // Whatever is in rec when flush runs becomes a record: the first one is SST, every later
        // one CONTINUE.
        bool isFirst = true;
        auto flush = [&] {
            out.header(isFirst ? rtSst : rtContinue, int(rec.size()));
            out.data().append(rec);
            rec.clear();
            isFirst = false;
        };
        for (int i = 0; i < unique; ++i) {
            const QString& s = m_strings[i];
            const bool wide = !fitsLatin1(s);
            const int charSize = wide ? 2 : 1;
            // The 3-byte header and the first character stay together.
            if (kMaxRecordData - rec.size() < 3 + (s.isEmpty() ? 0 : charSize)) {
                flush();
            }
            if (i % dsst == 0) {
                // rec is not yet written, and its header will land at out.size(). The string's
                // stream position is therefore out.size() plus the 4-byte header plus its place in
                // rec. This matches the stream offset because the globals writer starts the
                // stream.
                const qsizetype offset = 4 + rec.size(); // from the record's header
                buckets.append({quint32(out.size() + offset), quint16(offset)});
            }
            Bytes h;
            h.u16(quint16(s.size())).u8(wide ? 1 : 0);
            rec.append(h.data());
            int pos = 0;
            while (pos < s.size()) {
                // Room is counted in whole characters. A wide string with one byte left gets 0 and
                // moves on, leaving that byte unused, so no UTF-16 unit is split.
                const int room = int(kMaxRecordData - rec.size()) / charSize;
                if (room == 0) {
                    flush();
                    // A CONTINUE record that carries the rest of a string opens with the flags
                    // byte again, so the next chunk is read with the same character width.
                    rec.append(char(wide ? 1 : 0)); // the flags byte again
                    continue;
                }
                const int take = qMin(room, int(s.size()) - pos);
                rec.append(characters(s, wide, pos, take));
                pos += take;
            }
        }
        // Writes the last record, so the SST always ends in its own record before EXTSST follows.
        flush();

        Bytes ext;
        ext.u16(quint16(dsst));
        for (const auto& b : buckets) {
            ext.u32(b.first).u16(b.second).u16(0);
        }
        out.record(rtExtSst, ext);
    }

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_references = 0;
};

// Number formats and the cell XFs that use them.
class Styles {
public:
    // The five built-in codes map to their fixed format ids 0 to 4, so they get no FORMAT record
    // of their own.
    Styles() {
        const char* builtIn[] = {"General", "0", "0.00", "#,##0", "#,##0.00"};
        for (int i = 0; i < 5; ++i) {
            m_formatIds.insert(QString::fromLatin1(builtIn[i]), i);
        }
    }

    // New codes take ids from 164 up, in order of first use. General (id 0) uses the default cell
    // XF 15. Every other id gets one XF, numbered from 17, which is reused on repeat: "0.00" first
    // gives 17, a later "yyyy-mm-dd" gives id 164 and XF 18.
    int xfFor(const QString& format) {
        int id = m_formatIds.value(format, -1);
        if (id < 0) {
            id = 164 + int(m_customFormats.size());
            m_customFormats.append(format);
            m_formatIds.insert(format, id);
        }
        if (id == 0) {
            return kDefaultCellXf;
        }
        auto it = m_xfByFormat.constFind(id);
        if (it != m_xfByFormat.constEnd()) {
            return *it;
        }
        const int xf = kTitleXf + 1 + int(m_cellXfFormats.size());
        m_cellXfFormats.append(id);
        m_xfByFormat.insert(id, xf);
        return xf;
    }

    void write(RecordWriter& out) const {
        // FORMAT records are written in the order of m_customFormats, so their ids 164 + i match
        // what xfFor handed out.
        for (int i = 0; i < m_customFormats.size(); ++i) {
            Bytes f;
            f.u16(quint16(164 + i)).raw(unicodeString(m_customFormats[i]));
            out.record(rtFormat, f);
        }
        // 15 style XFs, as every workbook carries them.
        for (int i = 0; i < 15; ++i) {
            const int font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
            writeXf(out, font, 0, true, i == 0 ? 0x00 : 0xF4);
        }
        writeXf(out, 0, 0, false, 0x00); // 15: default cell
        writeXf(out, 5, 0, false, 0x08); // 16: titles, bold
        // Written in the order of m_cellXfFormats, so the nth entry lands at XF 17 + n, the index
        // xfFor returned for it.
        for (int id : m_cellXfFormats) { // 17...: number and date formats
            writeXf(out, 0, id, false, 0x04);
        }
    }

private:
    static void writeXf(RecordWriter& out, int font, int format, bool style, quint8 used) {
        Bytes x;
        x.u16(quint16(font)).u16(quint16(format));
        x.u16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
        x.u8(0x20);                     // bottom-aligned, general horizontal alignment
        x.u8(0).u8(0).u8(used);
        x.u32(0).u32(0); // no borders
        x.u16(0x20C0);   // automatic pattern colours
        out.record(rtXf, x);
    }

    QHash<QString, int> m_formatIds;
    QStringList m_customFormats;
    QHash<int, int> m_xfByFormat;
    QList<int> m_cellXfFormats;
};

double dateSerial(const QDateTime& dt) {
    // Counting from 1899-12-30 gives the spreadsheet's 1900 date numbers from March 1900 on:
    // 1900-03-01 is day 61, and a noon time adds 0.5.
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Every font is 10 points (200 twentieths of a point); only the weight varies, 700 for bold
// against 400.
void writeFont(RecordWriter& out, bool bold) {
    Bytes f;
    f.u16(200).u16(0).u16(0x7FFF).u16(bold ? 700 : 400).u16(0);
    f.u8(0).u8(0).u8(134).u8(0); // underline, family, GB2312 character set, reserved
    f.raw(shortUnicodeString(QStringLiteral("宋体")));
    out.record(rtFont, f);
}

void writeBof(RecordWriter& out, quint16 kind) {
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x00000006);
    out.record(rtBof, b);
}

// Writes a record whose whole payload is one 16-bit value, the shape of most settings records.
void write16(RecordWriter& out, quint16 type, quint16 value) {
    Bytes b;
    b.u16(value);
    out.record(type, b);
}

struct ColumnStyles {
    // Each field holds an XF index for the column's cells of that kind, so the cell loop needs no
    // lookups.
    int number = kDefaultCellXf;
    int date = kDefaultCellXf;
    int dateTime = kDefaultCellXf;
};

// One sheet's records: the titles and data rows [first, last).
QByteArray buildSheet(const GridSheet& sheet, const QList<SheetColumn>& columns,
                      const QList<ColumnStyles>& styles, int first, int last, bool selected,
                      StringTable& strings) {
    RecordWriter out;
    const int columnCount = int(columns.size());
    // Row 0 holds the titles, so a sheet for data rows [first, last) has one row more than that
    // range.
    const int rows = 1 + (last - first);
    writeBof(out, 0x0010);
    write16(out, rtCalcMode, 1);
    write16(out, rtCalcCount, 100);
    write16(out, rtRefMode, 1);
    write16(out, rtIteration, 0);
    out.record(rtDelta, Bytes().f64(0.001));
    write16(out, rtSaveRecalc, 1);
    write16(out, rtPrintHeaders, 0);
    write16(out, rtPrintGridlines, 0);
    write16(out, rtGridSet, 1);
    out.record(rtGuts, Bytes().u16(0).u16(0).u16(0).u16(0));
    out.record(rtDefaultRowHeight, Bytes().u16(0).u16(0x00FF));
    write16(out, rtWsBool, 0x04C1);
    write16(out, rtDefColWidth, 8);
    for (int c = 0; c < columnCount; ++c) {
        // Width in 1/256 of a digit's width; a digit is about 7 pixels on screen.
        const int units = qBound(256, columns[c].width * 256 / 7, 0xFFFF);
        out.record(rtColInfo, Bytes()
                                  .u16(quint16(c))
                                  .u16(quint16(c))
                                  .u16(quint16(units))
                                  .u16(kDefaultCellXf)
                                  .u16(0)
                                  .u16(0));
    }
    out.record(rtDimensions,
               Bytes().u32(0).u32(quint32(rows)).u16(0).u16(quint16(columnCount)).u16(0));

    // Reserves 20 bytes per ROW record (4-byte header plus 16-byte payload) and 18 per cell, the
    // size of a NUMBER record.
    out.data().reserve(out.size() + qsizetype(rows) * (20 + 18 * columnCount));
    // Rows go in blocks of 32: first the ROW records of the block, then the cells of those same
    // rows.
    for (int blockStart = 0; blockStart < rows; blockStart += 32) {
        const int blockEnd = qMin(rows, blockStart + 32);
        for (int r = blockStart; r < blockEnd; ++r) {
            out.record(rtRow, Bytes()
                                  .u16(quint16(r))
                                  .u16(0)
                                  .u16(quint16(columnCount))
                                  .u16(0x00FF)
                                  .u16(0)
                                  .u16(0)
                                  .u32(0x000F0100));
        }
        for (int r = blockStart; r < blockEnd; ++r) {
            // Empty titles are skipped like empty cells; all titles use the bold title XF.
            if (r == 0) {
                for (int c = 0; c < columnCount; ++c) {
                    const QString title = columns[c].title.left(kXlsMaxTextLength);
                    if (!title.isEmpty()) {
                        out.labelSst(0, c, kTitleXf, strings.index(title));
                    }
                }
                continue;
            }
            // Sheet row r holds data row first + r - 1 because row 0 holds the titles.
            const int dataRow = first + r - 1;
            for (int c = 0; c < columnCount; ++c) {
                const SheetCell cell = sheet.value(dataRow, c);
                switch (cell.kind) {
                case SheetCell::Kind::Empty:
                    break;
                case SheetCell::Kind::Text:
                    if (!cell.text.isEmpty()) {
                        // Text longer than kXlsMaxTextLength is cut there before it enters the
                        // string table, so the table holds the cut text.
                        out.labelSst(r, c, kDefaultCellXf,
                                     strings.index(cell.text.left(kXlsMaxTextLength)));
                    }
                    break;
                case SheetCell::Kind::Number:
                    // Numbers are always written, using the column's number XF.
                    out.number(r, c, styles[c].number, cell.number);
                    break;
                case SheetCell::Kind::Date:
                case SheetCell::Kind::DateTime:
                    // An invalid date or time writes no cell, like an empty one.
                    if (cell.dateTime.isValid()) {
                        out.number(r, c,
                                   cell.kind == SheetCell::Kind::Date ? styles[c].date
                                                                      : styles[c].dateTime,
                                   dateSerial(cell.dateTime));
                    }
                    break;
                }
            }
        }
    }
    out.record(rtWindow2, Bytes()
                              .u16(selected ? 0x06B6 : 0x00B6)
                              .u16(0)
                              .u16(0)
                              .u16(0x0040)
                              .u16(0)
                              .u16(0)
                              .u16(0)
                              .u16(0)
                              .u16(0));
    // Each sheet ends with EOF, whose payload is empty.
    out.record(rtEof, QByteArray());
    return out.data();
}

} // namespace

QString XlsExportFileName(const QString& chosenName) {
    return chosenName + QStringLiteral(".xls");
}

QByteArray BuildXlsWorkbookStream(const GridSheet& sheet) {
    const QList<SheetColumn> columns = sheet.columns();
    // Checked before anything is built, so a sheet with too many columns throws AppError and
    // produces nothing.
    if (columns.size() > kXlsMaxColumns) {
        throw AppError(QStringLiteral("表格有 %1 列，电子表格文件最多只能保存 %2 列。")
                           .arg(columns.size())
                           .arg(kXlsMaxColumns));
    }
    Styles styles;
    QList<ColumnStyles> columnStyles;
    for (const SheetColumn& c : columns) {
        ColumnStyles s;
        // Without a format of its own, a column's numbers use the default cell XF, and its dates
        // and date-times get the two fixed codes. With a format, the same code is used for all
        // three kinds.
        s.number = c.numberFormat.isEmpty() ? kDefaultCellXf : styles.xfFor(c.numberFormat);
        s.date =
            styles.xfFor(c.numberFormat.isEmpty() ? QStringLiteral("yyyy-mm-dd") : c.numberFormat);
        s.dateTime = styles.xfFor(c.numberFormat.isEmpty() ? QStringLiteral("yyyy-mm-dd hh:mm:ss")
                                                           : c.numberFormat);
        columnStyles.append(s);
    }

    // Sheets first: they fill the string table that the globals carry.
    StringTable strings;
    QList<QByteArray> sheets;
    // One row of each sheet holds the titles, so a sheet carries one data row less than
    // kXlsRowsPerSheet.
    const int rowsPerSheet = kXlsRowsPerSheet - 1;
    const int total = sheet.rowCount();
    // sheets.isEmpty() keeps at least one sheet, holding only titles, when there are no rows. With
    // total = 2 * rowsPerSheet + 1 the loop builds three sheets, the last with one data row. Only
    // the first sheet is built as selected.
    for (int first = 0; first < total || sheets.isEmpty(); first += rowsPerSheet) {
        const int last = qMin(total, first + rowsPerSheet);
        sheets.append(
            buildSheet(sheet, columns, columnStyles, first, last, sheets.isEmpty(), strings));
    }

    RecordWriter g;
    writeBof(g, 0x0005);
    write16(g, rtInterfaceHdr, 0x04B0);
    write16(g, rtMms, 0);
    g.record(rtInterfaceEnd, QByteArray());
    {
        QByteArray user = unicodeString(QStringLiteral("Parvane"));
        // The payload is padded with spaces to 112 bytes.
        user.append(QByteArray(112 - user.size(), ' '));
        g.record(rtWriteAccess, user);
    }
    write16(g, rtCodePage, 0x04B0);
    write16(g, rtDsf, 0);
    {
        Bytes tabs;
        // TABID holds one id per sheet, from 1 up, in sheet order.
        for (int i = 0; i < sheets.size(); ++i) {
            tabs.u16(quint16(i + 1));
        }
        g.record(rtTabId, tabs);
    }
    write16(g, rtFnGroupCount, 0x000E);
    write16(g, rtWindowProtect, 0);
    write16(g, rtProtect, 0);
    write16(g, rtPassword, 0);
    write16(g, rtProt4Rev, 0);
    write16(g, rtProt4RevPass, 0);
    g.record(
        rtWindow1,
        Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258));
    write16(g, rtBackup, 0);
    write16(g, rtHideObj, 0);
    write16(g, rtDateMode, 0);
    write16(g, rtPrecision, 1);
    write16(g, rtRefreshAll, 0);
    write16(g, rtBookBool, 0);
    for (int i = 0; i < 4; ++i) {
        writeFont(g, false);
    }
    // The title XF 16 refers to this font as index 5.
    writeFont(g, true); // font index 5: index 4 does not exist in BIFF
    styles.write(g);
    g.record(rtStyle, Bytes().u16(0x8000).u8(0).u8(0xFF));
    QList<qsizetype> sheetOffsetFields;
    for (int i = 0; i < sheets.size(); ++i) {
        // g.size() + 4 is where this BOUNDSHEET's 32-bit offset will sit, after the 4-byte record
        // header; it is written as 0 here and filled in below.
        sheetOffsetFields.append(g.size() + 4);
        Bytes b;
        b.u32(0).u8(0).u8(0).raw(shortUnicodeString(QStringLiteral("Sheet%1").arg(i + 1)));
        g.record(rtBoundSheet, b);
    }
    g.record(rtCountry, Bytes().u16(1).u16(86));
    // The string table can be written only now, after every sheet has added its strings.
    strings.write(g);
    g.record(rtEof, QByteArray());

    QByteArray stream = g.data();
    for (int i = 0; i < sheets.size(); ++i) {
        // Each sheet's offset is the stream size before it is appended, which is where its BOF
        // lands. This holds only because the globals are complete and no longer change size.
        qToLittleEndian(quint32(stream.size()), stream.data() + sheetOffsetFields[i]);
        stream.append(sheets[i]);
    }
    return stream;
}

void WriteXlsFile(const QString& path, const GridSheet& sheet) {
    const QString shown = QDir::toNativeSeparators(path);
    CompoundFileWriter file;
    file.addStream(QStringLiteral("Workbook"), BuildXlsWorkbookStream(sheet));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file at that path as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(shown, out.errorString()));
    }
    if (!file.write(out)) {
        // The error text is read before cancelWriting so the message reports the failed write.
        const QString error = out.errorString();
        out.cancelWriting();
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(shown, error));
    }
    if (!out.commit()) {
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(shown, out.errorString()));
    }
}

bool ExportGridSheet(const QString& chosenName, const GridSheet& sheet) {
    // A blank name returns false without a message.
    if (chosenName.trimmed().isEmpty()) {
        return false;
    }
    // Only AppError is caught: it is shown in a message box and turned into false, while any other
    // exception passes to the caller.
    try {
        WriteXlsFile(XlsExportFileName(chosenName), sheet);
        return true;
    } catch (const AppError& e) {
        MessageBox(e.message(), QStringLiteral("错误"), MessageIcon::Error);
        return false;
    }
}
