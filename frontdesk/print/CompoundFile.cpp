/*
 * Packs named byte streams into one compound file: write first sizes every region, then fixes the
 * sector where each region starts, then fills the FAT, mini FAT, mini stream and directory in
 * memory, and finally sends them to the device in layout order. addStream only queues a name and
 * its bytes; nothing is checked or encoded until write, which leaves the writer unchanged and can
 * be called again. The helpers below round byte counts up to whole sectors, put little-endian
 * fields into a buffer and encode one 128-byte directory entry.
 */
#include "CompoundFile.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Reserved FAT values: a DIFAT sector, a FAT sector, the end of a chain and an unused sector;
// kNoStream marks an absent sibling or child in the directory.
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifatEntries = 109;
constexpr int kEntriesPerSector = CompoundFileWriter::sectorSize / 4; // 128
constexpr int kDirEntrySize = 128;

// Rounds up: sectorsFor(100, 64) is 2, sectorsFor(0, 512) is 0.
int sectorsFor(qint64 bytes, int unit) {
    return int((bytes + unit - 1) / unit);
}

void put16(QByteArray& b, int at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, int at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

struct DirEntry {
    QString name;
    quint8 type = 0; // 2 stream, 5 root
    quint32 left = kNoStream;
    quint32 right = kNoStream;
    quint32 child = kNoStream;
    quint32 start = kEndOfChain;
    quint64 size = 0;
};

// An unused entry (type 0) gets a zero name, type and start but still carries its kNoStream links.
// The name is cut to 31 UTF-16 units so it and its terminator fit 64 bytes; the length field
// counts bytes with the terminator, so "Book" gives 10. Only the low 32 bits of the size are
// written.
QByteArray encodeEntry(const DirEntry& e) {
    QByteArray b(kDirEntrySize, '\0');
    if (e.type != 0) {
        const QString name = e.name.left(31);
        for (int i = 0; i < name.size(); ++i) {
            put16(b, i * 2, name.at(i).unicode());
        }
        put16(b, 64, quint16((name.size() + 1) * 2));
        b[66] = char(e.type);
        b[67] = 1; // black
    }
    put32(b, 68, e.left);
    put32(b, 72, e.right);
    put32(b, 76, e.child);
    put32(b, 116, e.type != 0 ? e.start : 0);
    put32(b, 120, quint32(e.size));
    put32(b, 124, 0);
    return b;
}

// Directory order: shorter names first, then by upper-cased UTF-16 code units.
bool nameLess(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a.toUpper() < b.toUpper();
}

} // namespace

void CompoundFileWriter::addStream(const QString& name, QByteArray data) {
    m_streams.append({name, std::move(data)});
}

bool CompoundFileWriter::write(QIODevice& out) const {
    // Which streams go to the mini stream, and where each one starts.
    const int n = int(m_streams.size());
    std::vector<quint32> start(n, kEndOfChain);
    std::vector<bool> small(n, false);
    int miniSectors = 0;
    int bigSectors = 0;
    // Streams under the cutoff take consecutive 64-byte mini sectors in the order added; an empty
    // small stream gets none and keeps kEndOfChain as its start.
    for (int i = 0; i < n; ++i) {
        const qint64 size = m_streams[i].data.size();
        if (size < miniStreamCutoff) {
            small[i] = true;
            if (size > 0) {
                start[i] = quint32(miniSectors);
                miniSectors += sectorsFor(size, miniSectorSize);
            }
        } else {
            bigSectors += sectorsFor(size, sectorSize);
        }
    }
    const qint64 miniStreamBytes = qint64(miniSectors) * miniSectorSize;
    const int miniStreamSectors = sectorsFor(miniStreamBytes, sectorSize);
    const int miniFatSectors = sectorsFor(qint64(miniSectors) * 4, sectorSize);
    // One entry per stream plus the root: three streams need 4 entries, one sector; four streams
    // need 5, two sectors.
    const int dirSectors = sectorsFor(qint64(n + 1) * kDirEntrySize, sectorSize);
    const int dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;

    // The FAT must also cover its own sectors and the DIFAT sectors.
    int fatSectors = 0;
    int difatSectors = 0;
    // FAT and DIFAT sizes depend on each other and on themselves, so they are recomputed until
    // stable: with 300 data sectors the first pass asks for 3 FAT sectors, the second counts 303
    // sectors, still asks for 3 and stops. A DIFAT sector holds 127 FAT numbers because its last
    // entry links to the next.
    for (;;) {
        const int total = dataSectors + fatSectors + difatSectors;
        const int needFat = sectorsFor(total, kEntriesPerSector);
        const int needDifat = needFat > kHeaderDifatEntries
                                  ? sectorsFor(needFat - kHeaderDifatEntries, kEntriesPerSector - 1)
                                  : 0;
        if (needFat == fatSectors && needDifat == difatSectors) {
            break;
        }
        fatSectors = needFat;
        difatSectors = needDifat;
    }

    const quint32 firstDifat = quint32(fatSectors);
    const quint32 firstDir = firstDifat + quint32(difatSectors);
    const quint32 firstMiniFat = firstDir + quint32(dirSectors);
    const quint32 firstMiniStream = firstMiniFat + quint32(miniFatSectors);
    quint32 next = firstMiniStream + quint32(miniStreamSectors);
    // Large streams follow the mini stream in the order added, each in one contiguous run of
    // sectors.
    for (int i = 0; i < n; ++i) {
        if (!small[i]) {
            start[i] = next;
            next += quint32(sectorsFor(m_streams[i].data.size(), sectorSize));
        }
    }
    const quint32 totalSectors = next;

    // FAT.
    std::vector<quint32> fat(size_t(fatSectors) * kEntriesPerSector, kFreeSect);
    // Links count consecutive sectors from first into one chain ending in kEndOfChain; a count of
    // 0 writes nothing.
    auto chain = [&fat](quint32 first, int count) {
        for (int k = 0; k < count; ++k) {
            fat[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
        }
    };
    for (int k = 0; k < fatSectors; ++k) {
        fat[k] = kFatSect;
    }
    for (int k = 0; k < difatSectors; ++k) {
        fat[firstDifat + k] = kDifSect;
    }
    chain(firstDir, dirSectors);
    chain(firstMiniFat, miniFatSectors);
    chain(firstMiniStream, miniStreamSectors);
    for (int i = 0; i < n; ++i) {
        if (!small[i]) {
            chain(start[i], sectorsFor(m_streams[i].data.size(), sectorSize));
        }
    }
    Q_ASSERT(totalSectors <= fat.size());

    // Mini FAT and mini stream.
    std::vector<quint32> miniFat(size_t(miniFatSectors) * kEntriesPerSector, kFreeSect);
    QByteArray miniStream(int(miniStreamSectors) * sectorSize, '\0');
    for (int i = 0; i < n; ++i) {
        if (!small[i] || m_streams[i].data.isEmpty()) {
            continue;
        }
        const int count = sectorsFor(m_streams[i].data.size(), miniSectorSize);
        for (int k = 0; k < count; ++k) {
            miniFat[start[i] + k] = k + 1 < count ? start[i] + k + 1 : kEndOfChain;
        }
        std::copy(m_streams[i].data.begin(), m_streams[i].data.end(),
                  miniStream.begin() + qsizetype(start[i]) * miniSectorSize);
    }

    // Directory: the root, then the streams as a balanced tree under it.
    std::vector<DirEntry> dir(size_t(dirSectors) * (sectorSize / kDirEntrySize));
    dir[0].name = QStringLiteral("Root Entry");
    dir[0].type = 5;
    // The root owns the mini stream: its start and size describe the chain of ordinary sectors
    // holding all small streams.
    dir[0].start = miniSectors > 0 ? firstMiniStream : kEndOfChain;
    dir[0].size = quint64(miniStreamBytes);
    std::vector<int> sorted(n);
    for (int i = 0; i < n; ++i) {
        sorted[i] = i;
        dir[i + 1].name = m_streams[i].name;
        dir[i + 1].type = 2;
        dir[i + 1].start = start[i];
        dir[i + 1].size = quint64(m_streams[i].data.size());
    }
    std::sort(sorted.begin(), sorted.end(),
              [this](int a, int b) { return nameLess(m_streams[a].name, m_streams[b].name); });
    // Takes the middle of the sorted range as the node and recurses on both halves: with sorted
    // streams x, y, z, y becomes the root's child with x on its left and z on its right. An empty
    // range gives kNoStream.
    std::function<quint32(int, int)> build = [&](int lo, int hi) -> quint32 {
        if (lo >= hi) {
            return kNoStream;
        }
        const int mid = (lo + hi) / 2;
        const int entry = sorted[mid] + 1;
        dir[entry].left = build(lo, mid);
        dir[entry].right = build(mid + 1, hi);
        return quint32(entry);
    };
    dir[0].child = build(0, n);

    // Header.
    QByteArray header(sectorSize, '\0');
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(signature, signature + 8, header.begin());
    put16(header, 24, 0x003E); // minor version
    put16(header, 26, 0x0003); // major version 3: 512-byte sectors
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);      // sector shift
    put16(header, 32, 6);      // mini sector shift
    put32(header, 40, 0);      // directory sector count: always 0 in version 3
    put32(header, 44, quint32(fatSectors));
    put32(header, 48, firstDir);
    put32(header, 52, 0);
    put32(header, 56, miniStreamCutoff);
    put32(header, 60, miniFatSectors > 0 ? firstMiniFat : kEndOfChain);
    put32(header, 64, quint32(miniFatSectors));
    put32(header, 68, difatSectors > 0 ? firstDifat : kEndOfChain);
    put32(header, 72, quint32(difatSectors));
    // FAT sectors come first in the file, so the header's slots hold 0, 1, 2 and so on for up to
    // 109 of them; the remaining slots are free.
    for (int k = 0; k < kHeaderDifatEntries; ++k) {
        put32(header, 76 + k * 4, k < fatSectors ? quint32(k) : kFreeSect);
    }

    auto writeAll = [&out](const QByteArray& bytes) { return out.write(bytes) == bytes.size(); };
    auto writeTable = [&](const std::vector<quint32>& table) {
        QByteArray b(int(table.size()) * 4, '\0');
        for (size_t k = 0; k < table.size(); ++k) {
            put32(b, int(k * 4), table[k]);
        }
        return writeAll(b);
    };

    // The write order must follow the sector numbers fixed above: header, FAT, DIFAT, directory,
    // mini FAT, mini stream, then each large stream padded to whole sectors.
    if (!writeAll(header) || !writeTable(fat)) {
        return false;
    }
    for (int d = 0; d < difatSectors; ++d) {
        std::vector<quint32> entries(kEntriesPerSector, kFreeSect);
        for (int k = 0; k < kEntriesPerSector - 1; ++k) {
            // DIFAT sector d continues after the header's 109 entries: sector 0 lists FAT sectors
            // 109 to 235.
            const int fatIndex = kHeaderDifatEntries + d * (kEntriesPerSector - 1) + k;
            if (fatIndex < fatSectors) {
                entries[k] = quint32(fatIndex);
            }
        }
        entries[kEntriesPerSector - 1] = d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain;
        if (!writeTable(entries)) {
            return false;
        }
    }
    QByteArray dirBytes;
    for (const DirEntry& e : dir) {
        dirBytes += encodeEntry(e);
    }
    if (!writeAll(dirBytes) || !writeTable(miniFat) || !writeAll(miniStream)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (small[i]) {
            continue;
        }
        const QByteArray& data = m_streams[i].data;
        if (!writeAll(data)) {
            return false;
        }
        const int pad = sectorsFor(data.size(), sectorSize) * sectorSize - int(data.size());
        if (pad > 0 && !writeAll(QByteArray(pad, '\0'))) {
            return false;
        }
    }
    return true;
}
