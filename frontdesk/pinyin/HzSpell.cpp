#include "HzSpell.h"

#include "HzTables.h"

#include <QStringEncoder>
#include <array>
#include <vector>

namespace {

// Bytes 0x21 to 0x7A that stand for themselves; the others (space, apostrophe, comma, slash,
// semicolon, equals sign, backslash, underscore, grave accent) give nothing.
bool isKeptAscii(unsigned char b) {
    if (b < 0x21 || b > 0x7A) {
        return false;
    }
    switch (b) {
    case 0x27:
    case 0x2C:
    case 0x2F:
    case 0x3B:
    case 0x3D:
    case 0x5C:
    case 0x5F:
    case 0x60:
        return false;
    default:
        return true;
    }
}

// One-character texts of every byte value, so that a piece never needs memory of its own.
const std::array<char, 256>& byteTexts() {
    static const std::array<char, 256> texts = [] {
        std::array<char, 256> t{};
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<char>(i);
        }
        return t;
    }();
    return texts;
}

QLatin1StringView byteText(unsigned char b) {
    return QLatin1StringView(byteTexts().data() + b, 1);
}

const char* const numberTexts[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                   "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};

// Lead 0xA2: Roman, full-stop, bracketed and circled numbers.
QLatin1StringView numberPiece(unsigned char trail) {
    struct Run {
        unsigned char first, last;
    };
    // Each run counts from "1".
    static const Run runs[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8},
                               {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Run& run : runs) {
        if (trail >= run.first && trail <= run.last) {
            return QLatin1StringView(numberTexts[trail - run.first]);
        }
    }
    return {};
}

// Lead 0xA3: full-width ASCII, trail - 0x80.
QLatin1StringView fullWidthPiece(unsigned char trail) {
    const bool kept = trail == 0xA8 || trail == 0xA9 || (trail >= 0xB0 && trail <= 0xB9) ||
                      (trail >= 0xC1 && trail <= 0xDB) || trail == 0xDD ||
                      (trail >= 0xE1 && trail <= 0xFA);
    return kept ? byteText(static_cast<unsigned char>(trail - 0x80)) : QLatin1StringView();
}

// Lead 0xA6: Greek, the same texts for capital and small letters.
QLatin1StringView greekPiece(unsigned char trail) {
    static const char* const greek[24] = {"a", "b", "g", "d", "e",  "z",  "e",  "th",
                                          "i", "k", "l", "m", "n",  "x",  "o",  "p",
                                          "r", "s", "t", "u", "ph", "kh", "ps", "o"};
    if (trail >= 0xA1 && trail <= 0xB8) {
        return QLatin1StringView(greek[trail - 0xA1]);
    }
    if (trail >= 0xC1 && trail <= 0xD8) {
        return QLatin1StringView(greek[trail - 0xC1]);
    }
    return {};
}

QLatin1StringView syllablePiece(unsigned char lead, unsigned char trail) {
    // Lead or trail 0xFF lies outside the table: no GBK character.
    if (lead < 0x81 || lead > 0xFE || trail > 0xFE) {
        return {};
    }
    const std::uint16_t number = HzTables::Cells[lead - 0x81][trail - 0x40];
    return number == 0 ? QLatin1StringView() : QLatin1StringView(HzTables::Syllables[number - 1]);
}

QLatin1StringView pieceOf(unsigned char lead, int trail) {
    if (trail < 0x40) { // a one-byte character (trail -1), or a trail that GBK never uses
        return trail < 0 && isKeptAscii(lead) ? byteText(lead) : QLatin1StringView();
    }
    const auto t = static_cast<unsigned char>(trail);
    switch (lead) {
    case 0xA2:
        return numberPiece(t);
    case 0xA3:
        return fullWidthPiece(t);
    case 0xA6:
        return greekPiece(t);
    default:
        return syllablePiece(lead, t);
    }
}

// GBK bytes of every character of the basic plane, through one converter: a one-byte form in
// the low byte, a two-byte form as lead * 256 + trail, 0xFFFF for none. Made once, on first use.
const std::vector<std::uint16_t>& gbkForms() {
    static const std::vector<std::uint16_t> forms = [] {
        std::vector<std::uint16_t> f(0x10000, 0xFFFF);
        QStringEncoder encoder("GBK");
        if (!encoder.isValid()) {
            return f; // no converter: only ASCII below
        }
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue; // surrogates are no characters
            }
            const QChar ch(static_cast<char16_t>(c));
            const QByteArray bytes = encoder.encode(QStringView(&ch, 1));
            // The converter writes "?" for a character that it cannot hold.
            if (bytes.size() == 1 && (bytes.at(0) != '?' || c == '?')) {
                f[c] = static_cast<unsigned char>(bytes.at(0));
            } else if (bytes.size() == 2) {
                f[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(0)) << 8 |
                                                  static_cast<unsigned char>(bytes.at(1)));
            }
        }
        return f;
    }();
    return forms;
}

} // namespace

void THzSpell::setHzText(const QString& text) {
    m_text = text;
    m_spell.clear();
    m_head.clear();
}

QString THzSpell::HzSpell() {
    if (m_spell.isEmpty()) {
        m_spell = SpellOf(GbkBytesOf(m_text));
    }
    return m_spell;
}

QString THzSpell::PyHead() {
    if (m_head.isEmpty()) {
        m_head = HeadOf(GbkBytesOf(m_text));
    }
    return m_head;
}

QString THzSpell::InitialsOf(const QString& text) {
    return HeadOf(GbkBytesOf(text));
}

QList<QLatin1StringView> THzSpell::Pieces(QByteArrayView gbk) {
    QList<QLatin1StringView> pieces;
    pieces.reserve(gbk.size());
    const qsizetype n = gbk.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        int trail = -1;
        if (lead >= 0x81 && i + 1 < n) {
            trail = static_cast<unsigned char>(gbk[++i]);
        }
        pieces.append(pieceOf(lead, trail));
    }
    return pieces;
}

QString THzSpell::SpellOf(QByteArrayView gbk) {
    QString spell;
    for (QLatin1StringView piece : Pieces(gbk)) {
        if (piece.isEmpty()) {
            continue;
        }
        if (!spell.isEmpty()) {
            spell += QLatin1Char(' ');
        }
        spell += piece;
    }
    return spell;
}

QString THzSpell::HeadOf(QByteArrayView gbk) {
    QString head;
    for (QLatin1StringView piece : Pieces(gbk)) {
        if (!piece.isEmpty()) {
            head += piece.front();
        }
    }
    return head;
}

QByteArray THzSpell::GbkBytesOf(const QString& text) {
    const std::vector<std::uint16_t>& forms = gbkForms();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        const std::uint16_t form = forms[c.unicode()];
        if (form == 0xFFFF) {
            continue; // no GBK form; both halves of a surrogate pair end here
        }
        if (form > 0xFF) {
            bytes.append(static_cast<char>(form >> 8));
        }
        bytes.append(static_cast<char>(form & 0xFF));
    }
    return bytes;
}
