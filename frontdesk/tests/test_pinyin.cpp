// The pinyin spelling and initials: the conversion rules over GBK bytes, the text's way into
// GBK, the caches and the tables that the build makes.
#include "HzSpell.h"
#include "HzTables.h"

#include <QTest>

class TestPinyin : public QObject {
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
    void byteCases_data();
    void byteCases();
    void oneByteCharacters();
    void charactersGbkCannotHold_data();
    void charactersGbkCannotHold();
    void caches();
    void everyGb2312CharacterHasAReading();
    void syllableTable();
};

// The rows show the rules: each Chinese character gives its syllable in the spell and that
// syllable's first letter in the head. A kept letter, digit or punctuation mark passes through
// unchanged as an item of its own. Characters with no reading vanish from both. For example,
// "VIP会员" gives the spell "V I P hui yuan" and the head "VIPhy".
void TestPinyin::conversions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spell");
    QTest::addColumn<QString>("head");
    QTest::newRow("会员卡") << "会员卡"
                            << "hui yuan ka"
                            << "hyk";
    QTest::newRow("letters keep their case") << "VIP会员"
                                             << "V I P hui yuan"
                                             << "VIPhy";
    QTest::newRow("Coca可乐") << "Coca可乐"
                              << "C o c a ke le"
                              << "Cocakl";
    QTest::newRow("underscore and space give nothing") << "a_b c"
                                                       << "a b c"
                                                       << "abc";
    QTest::newRow("ideographic comma") << "甲、乙"
                                       << "jia yi"
                                       << "jy";
    QTest::newRow("full-width") << "ＡＢ１"
                                << "A B 1"
                                << "AB1";
    // Theta is spelled with two letters, but the head takes only the first letter of each item, so
    // "θΩ" gives the head "to".
    QTest::newRow("Greek") << "θΩ"
                           << "th o"
                           << "to";
    // The same first-character rule applies to numbers: the spell "12" gives the head "1".
    QTest::newRow("Roman twelve") << "Ⅻ"
                                  << "12"
                                  << "1";
    QTest::newRow("common readings") << "行会乐"
                                     << "xing hui le"
                                     << "xhl";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // Everything here has no reading, so both results stay empty, with no leftover spaces.
    QTest::newRow("only what has no reading") << " ,;=\\_`'/"
                                              << ""
                                              << "";
    QTest::newRow("kept punctuation") << "(a+b)!"
                                      << "( a + b ) !"
                                      << "(a+b)!";
}

// Besides the instance path, this checks that the static InitialsOf gives the same head as PyHead.
void TestPinyin::conversions() {
    QFETCH(QString, text);
    QFETCH(QString, spell);
    QFETCH(QString, head);
    THzSpell hz;
    hz.setHzText(text);
    QCOMPARE(hz.HzSpell(), spell);
    QCOMPARE(hz.PyHead(), head);
    QCOMPARE(THzSpell::InitialsOf(text), head);
}

// Raw bytes skip the text-to-GBK step, so malformed or truncated sequences can be fed in directly.
// A lead byte takes whatever byte follows as its trail; a pair with no reading yields nothing.
void TestPinyin::byteCases_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("spell");
    QTest::addColumn<QString>("head");
    // 会 is 0xBB 0xE1 in GBK.
    QTest::newRow("lead byte at the end") << QByteArray("a\xbb") << "a"
                                          << "a";
    QTest::newRow("lead alone") << QByteArray("\xbb") << ""
                                << "";
    // The '1' after lead 0xBB is taken as its trail and consumed, so only the "a" survives in both
    // results.
    QTest::newRow("trail below 0x40 is used up") << QByteArray("\xbb"
                                                               "1a")
                                                 << "a"
                                                 << "a";
    QTest::newRow("trail 0x40 is a character") << QByteArray("\xbb\x40") << "lan"
                                               << "l";
    // Neither 0xFF nor the byte after it produces text; only the final 'b' comes through.
    QTest::newRow("lead 0xFF") << QByteArray("\xff\xe1"
                                             "b")
                               << "b"
                               << "b";
    // Lead 0xBB consumes the 0xFF as its trail, so 'b' is read as a character of its own.
    QTest::newRow("trail 0xFF") << QByteArray("\xbb\xff"
                                              "b")
                                << "b"
                                << "b";
    QTest::newRow("trail 0x7F") << QByteArray("\x81\x7f") << ""
                                << "";
    // Unlike a lead byte, 0x80 does not consume the 'b' after it, and produces nothing itself.
    QTest::newRow("0x80 alone") << QByteArray("\x80"
                                              "b")
                                << "b"
                                << "b";
    QTest::newRow("lead takes any byte") << QByteArray("\xbb\xe1\xbb\xe1") << "hui hui"
                                         << "hh";
    // In the 0xA2 rows the spell is the number's digits and the head is the first digit: Roman ten
    // (0xA2 0xAA) gives "10" and "1". Each gap gives nothing.
    QTest::newRow("numbers: trail 0xA0") << QByteArray("\xa2\xa0") << ""
                                         << "";
    QTest::newRow("numbers: Roman one") << QByteArray("\xa2\xa1") << "1"
                                        << "1";
    QTest::newRow("numbers: Roman ten") << QByteArray("\xa2\xaa") << "10"
                                        << "1";
    QTest::newRow("numbers: gap 0xAB") << QByteArray("\xa2\xab") << ""
                                       << "";
    QTest::newRow("numbers: full stop 20") << QByteArray("\xa2\xc4") << "20"
                                           << "2";
    QTest::newRow("numbers: bracketed 1") << QByteArray("\xa2\xc5") << "1"
                                          << "1";
    QTest::newRow("numbers: circled 10") << QByteArray("\xa2\xe2") << "10"
                                         << "1";
    QTest::newRow("numbers: gap 0xE3") << QByteArray("\xa2\xe3") << ""
                                       << "";
    QTest::newRow("numbers: 0xE5") << QByteArray("\xa2\xe5") << "1"
                                   << "1";
    QTest::newRow("numbers: gap 0xF0") << QByteArray("\xa2\xf0") << ""
                                       << "";
    QTest::newRow("numbers: Roman 12") << QByteArray("\xa2\xfc") << "12"
                                       << "1";
    QTest::newRow("numbers: 0xFD") << QByteArray("\xa2\xfd") << ""
                                   << "";
    // The full-width set kept here is not the same as the one-byte set: a full-width '!' gives
    // nothing, although '!' on its own is kept.
    QTest::newRow("full-width (") << QByteArray("\xa3\xa8") << "("
                                  << "(";
    QTest::newRow("full-width !") << QByteArray("\xa3\xa1") << ""
                                  << "";
    QTest::newRow("full-width 9") << QByteArray("\xa3\xb9") << "9"
                                  << "9";
    QTest::newRow("full-width [") << QByteArray("\xa3\xdb") << "["
                                  << "[";
    QTest::newRow("full-width backslash") << QByteArray("\xa3\xdc") << ""
                                          << "";
    QTest::newRow("full-width ]") << QByteArray("\xa3\xdd") << "]"
                                  << "]";
    QTest::newRow("full-width z") << QByteArray("\xa3\xfa") << "z"
                                  << "z";
    QTest::newRow("full-width {") << QByteArray("\xa3\xfb") << ""
                                  << "";
    QTest::newRow("Greek capital alpha") << QByteArray("\xa6\xa1") << "a"
                                         << "a";
    QTest::newRow("Greek capital omega") << QByteArray("\xa6\xb8") << "o"
                                         << "o";
    // A Greek letter's spell can have two letters; the head keeps only the first, so psi gives
    // "ps" and "p".
    QTest::newRow("Greek small psi") << QByteArray("\xa6\xd7") << "ps"
                                     << "p";
    QTest::newRow("Greek gap") << QByteArray("\xa6\xb9") << ""
                               << "";
    QTest::newRow("symbol row") << QByteArray("\xa1\xa2") << ""
                                << "";
    // The space, the symbol and the underscore each give nothing, and items are joined only when
    // they produce text, so a single space separates "a" and "hui".
    QTest::newRow("no double spaces") << QByteArray("a \xa1\xa2_\xbb\xe1") << "a hui"
                                      << "ah";
}

// Uses the static entry points, which take bytes, so no encoding step runs.
void TestPinyin::byteCases() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, spell);
    QFETCH(QString, head);
    QCOMPARE(THzSpell::SpellOf(bytes), spell);
    QCOMPARE(THzSpell::HeadOf(bytes), head);
}

// Feeds each of the 256 byte values alone. The head is the byte itself only for the listed ASCII
// characters. Every other byte gives an empty head, including space, comma, backslash, underscore
// and every byte from 0x80 up.
void TestPinyin::oneByteCharacters() {
    const QByteArray kept = "!\"#$%&()*+-.0123456789:<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^"
                            "abcdefghijklmnopqrstuvwxyz";
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        const QString expected = kept.contains(static_cast<char>(b)) && b < 0x80
                                     ? QString(QLatin1Char(static_cast<char>(b)))
                                     : QString();
        QVERIFY2(THzSpell::HeadOf(one) == expected, qPrintable(QString::number(b, 16)));
    }
}

// The emoji row yields no '?' while a typed '?' stays, so a character that GBK cannot hold must be
// dropped rather than replaced. The euro sign becomes the single byte 0x80, which the byte rules
// drop, leaving only "1".
void TestPinyin::charactersGbkCannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spell");
    QTest::addColumn<QString>("head");
    QTest::newRow("emoji") << QString::fromUtf8("会😀员") << "hui yuan"
                           << "hy";
    QTest::newRow("four bytes in GB18030") << QString::fromUtf8("a\u3400b") << "a b"
                                           << "ab";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "a"
                                    << "a"
                                    << "a";
    QTest::newRow("euro sign, one byte 0x80") << QString::fromUtf8("€1") << "1"
                                              << "1";
    QTest::newRow("a question mark stays") << "a?"
                                           << "a ?"
                                           << "a?";
}

void TestPinyin::charactersGbkCannotHold() {
    QFETCH(QString, text);
    QFETCH(QString, spell);
    QFETCH(QString, head);
    THzSpell hz;
    hz.setHzText(text);
    QCOMPARE(hz.HzSpell(), spell);
    QCOMPARE(hz.PyHead(), head);
}

// Reading PyHead twice must give the same value. Each setHzText must discard both cached results,
// and empty text must give empty results, not the previous ones.
void TestPinyin::caches() {
    THzSpell hz;
    QCOMPARE(hz.PyHead(), QString());
    hz.setHzText(QStringLiteral("会员"));
    QCOMPARE(hz.PyHead(), QString("hy"));
    QCOMPARE(hz.PyHead(), QString("hy"));
    QCOMPARE(hz.HzSpell(), QString("hui yuan"));
    // A new text after a read is converted anew, never served from the old cache.
    hz.setHzText(QStringLiteral("卡"));
    QCOMPARE(hz.HzText(), QString("卡"));
    QCOMPARE(hz.PyHead(), QString("k"));
    QCOMPARE(hz.HzSpell(), QString("ka"));
    hz.setHzText(QString());
    QCOMPARE(hz.PyHead(), QString());
    QCOMPARE(hz.HzSpell(), QString());
}

// The count of 6763 proves that the loop bounds and the skipped 0xD7FA–0xD7FE cells cover exactly
// the GB2312 characters. Each one must map to a single non-empty syllable with no space in it.
void TestPinyin::everyGb2312CharacterHasAReading() {
    // GB2312's characters: leads 0xB0 to 0xF7, trails 0xA1 to 0xFE, but 0xD7FA to 0xD7FE.
    int characters = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail >= 0xFA) {
                continue;
            }
            ++characters;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString spell = THzSpell::SpellOf(QByteArrayView(bytes, 2));
            QVERIFY2(!spell.isEmpty() && !spell.contains(QLatin1Char(' ')),
                     qPrintable(QStringLiteral("%1%2").arg(lead, 0, 16).arg(trail, 0, 16)));
        }
    }
    QCOMPARE(characters, 6763);
}

// Cells is indexed as [lead - 0x81][trail - 0x40], as the symbolRow bounds and the 0x7F column
// show. The symbol rows hold only zeros there, so the readings of rows 0xA2, 0xA3 and 0xA6 seen in
// byteCases come from rules outside Cells.
void TestPinyin::syllableTable() {
    // Alphabetical, lower-case letters, no repeats; the symbol rows and trail 0x7F hold nothing.
    QVERIFY(HzTables::SyllableCount > 400);
    for (int i = 0; i < HzTables::SyllableCount; ++i) {
        const QByteArray s(HzTables::Syllables[i]);
        QVERIFY(!s.isEmpty() && s.size() <= 6);
        for (char c : s) {
            QVERIFY(c >= 'a' && c <= 'z');
        }
        if (i > 0) {
            // QByteArray compares bytewise. A strict "less than" against the previous entry proves
            // both alphabetical order and no repeats.
            QVERIFY2(QByteArray(HzTables::Syllables[i - 1]) < s, s.constData());
        }
    }
    for (int row = 0; row < HzTables::Rows; ++row) {
        // The trail 0x7F column must stay zero; this matches the byteCases row where 0x81 0x7F
        // gives nothing.
        QCOMPARE(HzTables::Cells[row][0x7F - 0x40], std::uint16_t(0));
        for (int column = 0; column < HzTables::Columns; ++column) {
            const bool symbolRow = row >= 0xA1 - 0x81 && row <= 0xA9 - 0x81;
            // Cell values never exceed SyllableCount, and zero marks a cell with no reading.
            QVERIFY(HzTables::Cells[row][column] <= HzTables::SyllableCount);
            if (symbolRow) {
                QCOMPARE(HzTables::Cells[row][column], std::uint16_t(0));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestPinyin)
#include "test_pinyin.moc"
