#include "platform/shared_section.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray sectionPath(const QString& name) { return "/" + name.toUtf8(); }

QString ownerText(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    const QString id = QStringLiteral("uid %1").arg(qulonglong(uid));
    return entry ? QString::fromLocal8Bit(entry->pw_name) + QStringLiteral(" (") + id + ')' : id;
}

}  // namespace

SharedSection::SharedSection(const QString& name, std::size_t size, std::size_t minimumSize, Mode mode)
    : path(sectionPath(name))
{
    open(size, minimumSize, mode);
}

SharedSection::~SharedSection()
{
    if (base)
        munmap(base, length);
    if (fd >= 0)
        close(fd);
}

bool SharedSection::remove(const QString& name)
{
    return shm_unlink(sectionPath(name).constData()) == 0;
}

bool SharedSection::open(std::size_t size, std::size_t minimumSize, Mode mode)
{
    if (mode == CreateOrOpen && size < minimumSize)
        return fail(QStringLiteral("%1 bytes asked for, at least %2 needed").arg(size).arg(minimumSize), 0);
    fd = mode == CreateOrOpen ? shm_open(path.constData(), O_RDWR | O_CREAT | O_EXCL, 0600) : -1;
    if (fd >= 0) {
        created = true;
        if (ftruncate(fd, off_t(size)) != 0)
            return fail(QStringLiteral("cannot size it to %1 bytes").arg(size), errno);
        const int allocated = posix_fallocate(fd, 0, off_t(size));
        if (allocated != 0)
            return fail(QStringLiteral("cannot allocate its %1 bytes").arg(size), allocated);
        length = size;
    } else if (mode == OpenExisting || errno == EEXIST) {
        fd = shm_open(path.constData(), O_RDWR, 0);
        missing = fd < 0 && errno == ENOENT;
        if (fd < 0)
            return fail(QStringLiteral("cannot open it"), errno);
        struct stat st;
        if (fstat(fd, &st) != 0)
            return fail(QStringLiteral("cannot look at it"), errno);
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return fail(QStringLiteral("existing section with mode %1, owner %2: users other than its owner "
                                       "may write to it, refused")
                            .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'))
                            .arg(ownerText(st.st_uid)), 0);
        if (st.st_size < off_t(minimumSize))
            return fail(QStringLiteral("existing section of %1 bytes, at least %2 needed")
                            .arg(qint64(st.st_size)).arg(minimumSize), 0);
        // One made elsewhere may have been sized without its pages: allocating them changes no
        // byte, and a full file system is told here rather than by a fault at a later write.
        const int allocated = posix_fallocate(fd, 0, st.st_size);
        if (allocated != 0)
            return fail(QStringLiteral("cannot allocate the pages of the existing section of %1 bytes")
                            .arg(qint64(st.st_size)), allocated);
        length = std::size_t(st.st_size);
    } else {
        return fail(QStringLiteral("cannot create it"), errno);
    }
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail(QStringLiteral("cannot map its %1 bytes").arg(length), errno);
    base = static_cast<unsigned char*>(view);
    return true;
}

// Records the failure and releases what was acquired; a section made here is removed again so
// that no half-made one is left behind.
bool SharedSection::fail(const QString& what, int errorNumber)
{
    error = QStringLiteral("section ") + QString::fromUtf8(path) + QStringLiteral(": ") + what;
    if (errorNumber != 0)
        error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
    if (fd >= 0)
        close(fd);
    if (created && shm_unlink(path.constData()) == 0)
        error += QStringLiteral(" (the section just created was removed)");
    fd = -1;
    created = false;
    length = 0;
    return false;
}
