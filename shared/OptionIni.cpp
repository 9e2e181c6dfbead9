#include "OptionIni.h"

#include "AppError.h"
#include "GbkText.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {

// The file as raw lines, so that lines we do not touch are written back byte for byte.
struct IniLines {
    QList<QByteArray> lines; // without their line ends
    QByteArray lineEnd = "\n";
    bool endsWithLineEnd = true;
};

IniLines splitLines(const QByteArray& content) {
    IniLines ini;
    if (content.contains("\r\n")) {
        ini.lineEnd = "\r\n";
    }
    if (content.isEmpty()) {
        return ini;
    }
    ini.endsWithLineEnd = content.endsWith('\n');
    ini.lines = content.split('\n');
    if (ini.endsWithLineEnd) {
        ini.lines.removeLast();
    }
    for (auto& line : ini.lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return ini;
}

// "[name]" gives name; anything else gives no section.
bool sectionName(const QString& line, QString* name) {
    QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) {
        return false;
    }
    qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0) {
        return false;
    }
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool keyAndValue(const QString& line, QString* key, QString* value) {
    qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) {
        return false;
    }
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1);
    return true;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key lives in the file: the line of its section and of the key itself (-1 when absent),
// and the last line that belongs to the section's content.
struct KeyPlace {
    int sectionLine = -1;
    int keyLine = -1;
    int lastContentLine = -1;
    QString value;
};

KeyPlace findKey(const IniLines& ini, const QString& section, const QString& key) {
    KeyPlace place;
    bool inSection = false;
    for (int i = 0; i < ini.lines.size(); ++i) {
        QString line = Gbk::decode(ini.lines[i]);
        QString name;
        if (sectionName(line, &name)) {
            if (inSection) {
                break; // the next section begins
            }
            inSection = sameName(name, section);
            if (inSection) {
                place.sectionLine = i;
                place.lastContentLine = i;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!line.trimmed().isEmpty()) {
            place.lastContentLine = i;
        }
        QString k;
        QString v;
        if (place.keyLine < 0 && keyAndValue(line, &k, &v) && sameName(k, key)) {
            place.keyLine = i;
            place.value = v;
        }
    }
    return place;
}

void checkName(const QString& what, const QString& name, const QString& forbidden) {
    for (QChar c : forbidden) {
        if (name.contains(c)) {
            throw AppError(
                QStringLiteral("The %1 \"%2\" cannot be kept in a settings file.").arg(what, name));
        }
    }
}

} // namespace

OptionIni::OptionIni(QString folder) : m_folder(std::move(folder)) {}

QString OptionIni::filePath(const QString& fileName) const {
    return QDir(m_folder).filePath(fileName);
}

QString OptionIni::ReadOptionIni(const QString& fileName, const QString& section,
                                 const QString& key) const {
    QFile file(filePath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    KeyPlace place = findKey(splitLines(file.readAll()), section, key);
    return place.keyLine >= 0 ? place.value : QString();
}

void OptionIni::WriteOptionIni(const QString& fileName, const QString& section, const QString& key,
                               const QString& value) const {
    WriteOptionIniValues(fileName, {{section, key, value}});
}

void OptionIni::CheckValues(const QList<OptionIniValue>& values) {
    for (const OptionIniValue& v : values) {
        checkName(QStringLiteral("section"), v.section, QStringLiteral("[]\r\n"));
        checkName(QStringLiteral("key"), v.key, QStringLiteral("=[\r\n"));
        if (v.section.trimmed().isEmpty() || v.key.trimmed().isEmpty()) {
            throw AppError(QStringLiteral("A setting needs a section and a key."));
        }
        for (const QString& name : {v.section, v.key}) {
            Gbk::encode(name); // throws for text that GBK cannot hold
        }
        // The message names the setting, never its value: the value may be a secret.
        const QString what = QStringLiteral("The value of %1 in section [%2] cannot be kept in a "
                                            "settings file: ")
                                 .arg(v.key, v.section);
        if (v.value.contains(QLatin1Char('\r')) || v.value.contains(QLatin1Char('\n'))) {
            throw AppError(what + QStringLiteral("it holds a line break."));
        }
        if (!Gbk::canEncode(v.value)) {
            throw AppError(what + QStringLiteral("it holds characters that GBK cannot hold."));
        }
    }
}

void OptionIni::WriteOptionIniValues(const QString& fileName,
                                     const QList<OptionIniValue>& values) const {
    const QString path = filePath(fileName);
    CheckValues(values);

    QByteArray content;
    {
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                throw AppError(QStringLiteral("Cannot read the settings file %1: %2")
                                   .arg(path, file.errorString()));
            }
            content = file.readAll();
        }
    }
    // Every value is placed in memory first (encoding each one, which refuses text GBK cannot
    // hold); only then is the file replaced.
    IniLines ini = splitLines(content);
    for (const OptionIniValue& v : values) {
        const QByteArray encoded = Gbk::encode(v.value);
        KeyPlace place = findKey(ini, v.section, v.key);
        if (place.keyLine >= 0) {
            // Keep the key's own spelling; replace only what follows the "=".
            QByteArray old = ini.lines[place.keyLine];
            ini.lines[place.keyLine] = old.left(old.indexOf('=') + 1) + encoded;
        } else if (place.sectionLine >= 0) {
            ini.lines.insert(place.lastContentLine + 1, Gbk::encode(v.key) + '=' + encoded);
        } else {
            if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty()) {
                ini.lines.append(QByteArray());
            }
            ini.lines.append('[' + Gbk::encode(v.section) + ']');
            ini.lines.append(Gbk::encode(v.key) + '=' + encoded);
            ini.endsWithLineEnd = true;
        }
    }

    QByteArray out = ini.lines.join(ini.lineEnd);
    if (ini.endsWithLineEnd) {
        out += ini.lineEnd;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        throw AppError(
            QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
    }
}
