// The settings file: any file reads without harm; a write either refuses and leaves the file as
// it was, or is read back exactly and changes no other key's value.
#include "AppError.h"
#include "FuzzCheck.h"
#include "GbkText.h"
#include "Messages.h"
#include "OptionIni.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <cstdint>
#include <utility>

namespace {

// Takes a piece of the input: one length byte, then that many bytes (fewer at the end).
QByteArray take(const uint8_t*& data, size_t& size) {
    if (size == 0) {
        return {};
    }
    size_t n = data[0] % 24;
    ++data;
    --size;
    n = n < size ? n : size;
    QByteArray piece(reinterpret_cast<const char*>(data), qsizetype(n));
    data += n;
    size -= n;
    return piece;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every "[section]" and "key=" the file seems to hold, found the simplest way.
QList<std::pair<QString, QString>> probes(const QByteArray& content) {
    QList<std::pair<QString, QString>> out;
    QString section;
    for (const QByteArray& raw : content.split('\n')) {
        const QString line = Gbk::decode(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (line.contains(QLatin1Char('='))) {
            out.append({section, line.left(line.indexOf(QLatin1Char('='))).trimmed()});
        }
    }
    return out;
}

bool sameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_option_ini";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Every write ends in a flush to disk: in memory when the machine has such a folder.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/parvane-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/parvane-fuzz-XXXXXX"));
    static const OptionIni ini(dir.path());
    const QString file = QStringLiteral("Option.ini");
    const QString path = dir.filePath(file);

    const QString section = Gbk::decode(take(data, size));
    const QString key = Gbk::decode(take(data, size));
    const QString value = Gbk::decode(take(data, size));
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(content) == content.size());
    }

    const QList<std::pair<QString, QString>> others = probes(content);
    QList<QString> before;
    for (const auto& [s, k] : others) {
        before.append(ini.ReadOptionIni(file, s, k));
    }
    ini.ReadOptionIni(file, section, key);

    try {
        ini.WriteOptionIni(file, section, key, value);
    } catch (const AppError&) {
        FUZZ_CHECK(readFile(path) == content); // refused: nothing written
        return 0;
    }
    FUZZ_CHECK(ini.ReadOptionIni(file, section, key) == value);
    for (int i = 0; i < others.size(); ++i) {
        const auto& [s, k] = others[i];
        if (sameName(s, section) && sameName(k, key)) {
            continue;
        }
        FUZZ_CHECK(ini.ReadOptionIni(file, s, k) == before[i]);
    }
    // A second write of the same value changes no byte.
    const QByteArray once = readFile(path);
    ini.WriteOptionIni(file, section, key, value);
    FUZZ_CHECK(readFile(path) == once);
    return 0;
}
