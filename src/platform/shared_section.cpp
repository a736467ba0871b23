#include "platform/shared_section.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray sectionPath(const QString& name) { return "/" + name.toUtf8(); }
}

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
            return fail(QStringLiteral("ftruncate"), errno);
        length = size;
    } else if (mode == OpenExisting || errno == EEXIST) {
        fd = shm_open(path.constData(), O_RDWR, 0);
        missing = fd < 0 && errno == ENOENT;
        if (fd < 0)
            return fail(QStringLiteral("shm_open"), errno);
        struct stat st;
        if (fstat(fd, &st) != 0)
            return fail(QStringLiteral("fstat"), errno);
        if (st.st_size < off_t(minimumSize))
            return fail(QStringLiteral("existing section of %1 bytes, at least %2 needed")
                            .arg(qint64(st.st_size)).arg(minimumSize), 0);
        length = std::size_t(st.st_size);
    } else {
        return fail(QStringLiteral("shm_open"), errno);
    }
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail(QStringLiteral("mmap"), errno);
    base = static_cast<unsigned char*>(view);
    return true;
}

// Records the failure and releases what was acquired; a section made here is removed again so
// that no half-made one is left behind.
bool SharedSection::fail(const QString& what, int errorNumber)
{
    error = QString::fromUtf8(path) + QStringLiteral(": ") + what;
    if (errorNumber != 0)
        error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
    if (fd >= 0)
        close(fd);
    if (created)
        shm_unlink(path.constData());
    fd = -1;
    created = false;
    length = 0;
    return false;
}
