/*
 * Holds the per-name lock that keeps a second copy of the program from starting, and reports the
 * outcome to the operator. The constructor only settles the lock path, trying the given folder,
 * then the runtime folder, then the temp folder. acquire keeps the locked descriptor open until
 * destruction, so the lock lasts that long. StartAsSingleInstance tells "already running" from
 * "cannot check" by whether error() is empty.
 */
#include "SingleInstance.h"

#include "Messages.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool SingleInstance::acquire() {
    if (m_fd >= 0) {
        return true;
    }
    m_error.clear();
    int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without the lock a second program could run beside this one: do not start.
        m_error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A lock held elsewhere fails with EWOULDBLOCK and leaves error() empty, which
    // StartAsSingleInstance reads as another instance running; any other flock failure records its
    // reason.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause != EWOULDBLOCK) {
            m_error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(cause));
        }
        return false;
    }
    m_fd = fd;
    return true;
}

bool StartAsSingleInstance(SingleInstance& instance) {
    if (instance.acquire()) {
        return true;
    }
    if (instance.error().isEmpty()) {
        MessageBox(QStringLiteral("服务程序已经启动"), QStringLiteral("提示"), MessageIcon::None);
    } else {
        MessageBox(QStringLiteral("无法确认本程序是否已经启动，程序不能运行:\n") + instance.error(),
                   QStringLiteral("错误"), MessageIcon::Error);
    }
    return false;
}
