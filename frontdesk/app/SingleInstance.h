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

    // True when this process holds the name. False when another process already does, or when
    // the lock cannot be taken at all (then error() says why: the guard fails closed).
    bool acquire();
    QString lockPath() const { return m_path; }
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

// The start-up's check: true when the program may start. Otherwise it has shown why not:
// "服务程序已经启动" (caption "提示") when another instance runs, or the reason the lock could
// not be taken (caption "错误").
bool StartAsSingleInstance(SingleInstance& instance);
