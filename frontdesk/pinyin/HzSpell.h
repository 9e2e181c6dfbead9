#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// The Mandarin pinyin spelling and initials of a text, read in the GBK code page: the goods
// names' initials that the goods searches type against. Non-visual; no widget library needed.
//
//   THzSpell spell;
//   spell.setHzText(QStringLiteral("VIP会员"));
//   spell.PyHead();  // "VIPhy"
//   spell.HzSpell(); // "V I P hui yuan"
//
// Both results are computed at most once per value of HzText and then served from a cache; an
// empty result is computed again at each read, with the same outcome.
class THzSpell {
public:
    const QString& HzText() const { return m_text; }
    // Stores the text and empties both caches.
    void setHzText(const QString& text);

    QString HzSpell();
    QString PyHead();

    // The initials of a text in one call.
    static QString InitialsOf(const QString& text);

    // --- The rules over GBK bytes ----------------------------------------------------------
    // The piece of each character of the bytes, in order, empty pieces included. A byte of 0x81
    // or more that has a byte after it starts a two-byte character whatever that byte is; every
    // other byte, a lead byte at the very end included, is a character of its own.
    static QList<QLatin1StringView> Pieces(QByteArrayView gbk);
    // The pieces joined by one space, empty pieces leaving no trace.
    static QString SpellOf(QByteArrayView gbk);
    // The first character of every piece, without a separator.
    static QString HeadOf(QByteArrayView gbk);

    // The text's characters in GBK, each through the one GBK converter. A character that GBK
    // cannot hold (an emoji; one that GB18030 writes in four bytes) is left out: it would
    // give an empty piece anyway.
    static QByteArray GbkBytesOf(const QString& text);

private:
    QString m_text;
    QString m_spell;
    QString m_head;
};
