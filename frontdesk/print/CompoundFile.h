#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Writes a compound file, the container of Excel 97-2003 workbooks ([MS-CFB], version 3):
// a 512-byte header, then 512-byte sectors chained by the sector allocation table (FAT).
//
// Layout we write, in sector order:
//   FAT sectors | DIFAT sectors | directory | mini FAT | mini stream | large streams
// - The header lists the first 109 FAT sectors; a larger file (past about 7 MB) lists the rest in
//   DIFAT sectors, 127 entries and a link to the next one each.
// - A stream under 4,096 bytes lives in the mini stream (64-byte mini sectors chained by the mini
//   FAT), which is itself a chain of ordinary sectors that the root entry owns.
// - Every stream and table is padded to whole sectors (free FAT entries are FREESECT), so the file
//   is 512 + 512 * n bytes long.
// - Streams sit directly under the root storage; their directory entries form a balanced binary
//   tree ordered by name length, then by upper-cased name, every node black.
class CompoundFileWriter {
public:
    void addStream(const QString& name, QByteArray data);
    // Writes the whole file; false when the device refuses a write.
    bool write(QIODevice& out) const;

    static constexpr int sectorSize = 512;
    static constexpr int miniSectorSize = 64;
    static constexpr int miniStreamCutoff = 4096;

private:
    struct Stream {
        QString name;
        QByteArray data;
    };
    QList<Stream> m_streams;
};
