// Writes the pinyin tables (HzTables.h) as C++ source: every cell of the 126 x 191 GBK layout is
// decoded with the GBK converter that THzSpell itself encodes with; a Han ideograph outside the
// symbol rows 0xA1 to 0xA9 gets the reading that ICU's "Han-Latin; Latin-ASCII" gives the
// character alone, every other cell 0.
//
//   HzTableMaker OUTPUT.cpp

#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextStream>
#include <cstdio>
#include <unicode/uchar.h>
#include <unicode/utrans.h>
#include <unicode/utypes.h>

namespace {

// The same grid as HzTables::Rows and HzTables::Columns: lead bytes 0x81 to 0xFE by trail bytes
// 0x40 to 0xFE, so the written Cells rows line up with the header's array.
constexpr int rows = 126;
constexpr int columns = 191;

// The reading of one character, or empty when ICU has none (it leaves the character as it is).
QString readingOf(UTransliterator* toLatin, const QString& character) {
    // The character is transliterated in place; 64 UTF-16 units is the capacity handed to ICU, and
    // length and limit come back changed to the size of the result.
    UChar buffer[64];
    int32_t length = static_cast<int32_t>(character.size());
    std::copy(character.utf16(), character.utf16() + length, buffer);
    int32_t limit = length;
    UErrorCode error = U_ZERO_ERROR;
    utrans_transUChars(toLatin, buffer, &length, 64, 0, &limit, &error);
    if (U_FAILURE(error)) {
        return {};
    }
    QString reading = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
    // Lower-casing and then rejecting anything outside a to z turns every reading that keeps the
    // ideograph, a mark or a space into empty, which main counts as unread.
    reading = reading.toLower();
    for (QChar c : reading) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) {
            return {};
        }
    }
    return reading;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: HzTableMaker OUTPUT.cpp\n");
        return 2;
    }
    QStringDecoder gbk("GBK");
    if (!gbk.isValid()) {
        std::fprintf(stderr, "the GBK converter is not available\n");
        return 1;
    }
    UErrorCode error = U_ZERO_ERROR;
    UTransliterator* toLatin =
        utrans_openU(u"Han-Latin; Latin-ASCII", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &error);
    if (U_FAILURE(error)) {
        std::fprintf(stderr, "no Han-Latin transliterator: %s\n", u_errorName(error));
        return 1;
    }

    QList<QList<QString>> readings(rows, QList<QString>(columns));
    QMap<QString, int> syllables; // ordered: numbered alphabetically below
    int han = 0;
    int unread = 0;
    for (int row = 0; row < rows; ++row) {
        const int lead = 0x81 + row;
        // Rows 0xA1 to 0xA9 keep 0 in every cell; THzSpell reads rows 0xA2, 0xA3 and 0xA6 through
        // its own rules instead.
        if (lead >= 0xA1 && lead <= 0xA9) {
            continue; // the symbol area
        }
        for (int column = 0; column < columns; ++column) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(0x40 + column)};
            // Each two-byte cell is decoded on its own, so no decoder state from the previous cell
            // may carry over.
            gbk.resetState();
            const QString character = gbk.decode(QByteArrayView(bytes, 2));
            // A decode that yields anything but one UTF-16 unit (nothing, or a surrogate pair) is
            // treated as no character.
            const char32_t code = character.size() == 1 ? character.at(0).unicode() : 0;
            if (code == 0 || code == 0xFFFD || !u_hasBinaryProperty(code, UCHAR_IDEOGRAPHIC)) {
                continue;
            }
            ++han;
            const QString reading = readingOf(toLatin, character);
            if (reading.isEmpty()) {
                ++unread;
                continue;
            }
            readings[row][column] = reading;
            // The map only collects distinct readings here; the value 0 is a placeholder that the
            // numbering below overwrites.
            syllables.insert(reading, 0);
        }
    }
    utrans_close(toLatin);
    // Numbers follow the map's key order and start at 1, so 0 stays free for "no reading": keys a,
    // ai, an become 1, 2, 3.
    int number = 0;
    for (auto it = syllables.begin(); it != syllables.end(); ++it) {
        it.value() = ++number;
    }

    // QSaveFile writes to a temporary file and replaces the output only at commit, so a failed run
    // leaves no half-written table.
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    out << "// Made by HzTableMaker: " << han << " Han characters, " << unread
        << " without a reading.\n";
    out << "#include \"HzTables.h\"\n\nnamespace HzTables {\n\n";
    out << "const int SyllableCount = " << syllables.size() << ";\n\n";
    out << "const char* const Syllables[] = {\n";
    for (auto it = syllables.cbegin(); it != syllables.cend(); ++it) {
        out << "    \"" << it.key() << "\",\n";
    }
    out << "};\n\nconst std::uint16_t Cells[Rows][Columns] = {\n";
    for (int row = 0; row < rows; ++row) {
        out << "    {";
        for (int column = 0; column < columns; ++column) {
            const QString& reading = readings[row][column];
            // Each cell becomes its syllable number or 0, with commas between cells but none after
            // the last.
            out << (reading.isEmpty() ? 0 : syllables.value(reading))
                << (column + 1 < columns ? "," : "");
        }
        out << "},\n";
    }
    out << "};\n\n} // namespace HzTables\n";
    out.flush();
    if (!file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(stderr, "HzTableMaker: %d Han characters, %d without a reading, %d syllables\n",
                 han, unread, static_cast<int>(syllables.size()));
    return 0;
}
