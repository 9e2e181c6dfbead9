#include "OptionIni.h"

#include "AppError.h"
#include "GbkText.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {

// The file as lines, each with its own line end, so that lines we do not touch are written back
// byte for byte, whichever line ends the file mixes.
struct IniLine {
    QByteArray text; // without the carriage returns that end it
    QByteArray end;  // those carriage returns and the line feed, when the line has them
};

struct IniLines {
    QList<IniLine> lines;
    QByteArray lineEnd = "\n"; // for new lines: the end most lines of the file have
};

IniLines splitLines(const QByteArray& content) {
    IniLines ini;
    int crlf = 0;
    int lf = 0;
    qsizetype at = 0;
    while (at < content.size()) {
        qsizetype next = content.indexOf('\n', at);
        const bool hasLf = next >= 0;
        if (!hasLf) {
            next = content.size();
        }
        IniLine line;
        line.text = content.mid(at, next - at);
        // A line end of carriage returns alone is no line break (a settings reader splits at line
        // feeds); they are not part of the value either.
        qsizetype textEnd = line.text.size();
        while (textEnd > 0 && line.text[textEnd - 1] == '\r') {
            --textEnd;
        }
        line.end = line.text.mid(textEnd) + (hasLf ? QByteArray("\n") : QByteArray());
        line.text.truncate(textEnd);
        if (line.end == "\r\n") {
            ++crlf;
        } else if (line.end == "\n") {
            ++lf;
        }
        ini.lines.append(line);
        at = next + 1;
    }
    if (crlf > lf) {
        ini.lineEnd = "\r\n";
    }
    return ini;
}

// Puts a new line before index `at`; the line before it gets a line end when it had none.
void insertLine(IniLines& ini, qsizetype at, const QByteArray& text) {
    if (at > 0 && !ini.lines[at - 1].end.endsWith('\n')) {
        IniLine& before = ini.lines[at - 1];
        before.end = before.end.isEmpty() ? ini.lineEnd : before.end + '\n';
    }
    ini.lines.insert(at, IniLine{text, ini.lineEnd});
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
        QString line = Gbk::decode(ini.lines[i].text);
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
    KeyPlace place = findKey(splitLines(file.readAll()), section.trimmed(), key.trimmed());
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
        // The file's own names are read without the blanks around them: so are the names given.
        const QString section = v.section.trimmed();
        const QString key = v.key.trimmed();
        const QByteArray encoded = Gbk::encode(v.value);
        KeyPlace place = findKey(ini, section, key);
        if (place.keyLine >= 0) {
            // Keep the key's own spelling; replace only what follows the "=".
            QByteArray& old = ini.lines[place.keyLine].text;
            old = old.left(old.indexOf('=') + 1) + encoded;
        } else if (place.sectionLine >= 0) {
            insertLine(ini, place.lastContentLine + 1, Gbk::encode(key) + '=' + encoded);
        } else {
            if (!ini.lines.isEmpty() && !ini.lines.last().text.trimmed().isEmpty()) {
                insertLine(ini, ini.lines.size(), QByteArray());
            }
            insertLine(ini, ini.lines.size(), '[' + Gbk::encode(section) + ']');
            insertLine(ini, ini.lines.size(), Gbk::encode(key) + '=' + encoded);
        }
    }

    QByteArray out;
    for (const IniLine& line : ini.lines) {
        out += line.text + line.end;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        throw AppError(
            QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
    }
}
