#pragma once

#include <QString>

// One running program per workstation and user under a given name: an exclusive flock on a file
// named after it in the user's runtime folder. The operating system releases the lock when the
// process ends, however it ends, so a killed program never blocks the next start.
class SingleInstance {
public:
    // folder: where the lock file lives; empty means the user's runtime folder.
    explicit SingleInstance(const QString& name, const QString& folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the name; false when another process already does.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
