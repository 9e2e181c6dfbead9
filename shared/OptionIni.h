#pragma once

#include <QList>
#include <QString>

// The settings file beside each program (Option.ini), in GBK. Every call opens the file, reads or
// writes one value and closes it again: nothing is cached, so a value written anywhere is seen by
// the next read. Section and key names match without regard to case and to the blanks around
// them; values are kept exactly.
// One value for OptionIni::WriteOptionIniValues.
struct OptionIniValue {
    QString section;
    QString key;
    QString value;
};

class OptionIni {
public:
    // folder: the program's own folder in production, a temporary folder in tests.
    explicit OptionIni(QString folder);

    const QString& folder() const { return m_folder; }
    QString filePath(const QString& fileName) const;

    // A missing file, section or key reads as the empty text.
    QString ReadOptionIni(const QString& fileName, const QString& section,
                          const QString& key) const;

    // Creates file, section and key as needed. Throws AppError naming the file when it cannot be
    // written, or when the value cannot be kept (a line break, text that GBK cannot hold); the
    // file is then left as it was.
    void WriteOptionIni(const QString& fileName, const QString& section, const QString& key,
                        const QString& value) const;

    // Writes several values all or nothing: every one is checked before anything is written,
    // and the file is replaced once. A failure (as WriteOptionIni's) leaves it as it was.
    void WriteOptionIniValues(const QString& fileName, const QList<OptionIniValue>& values) const;

    // Throws AppError, as the writes do, for a value (or a name) that cannot be kept: a line
    // break, text that GBK cannot hold. Lets a caller check before it changes anything else.
    static void CheckValues(const QList<OptionIniValue>& values);

private:
    QString m_folder;
};
