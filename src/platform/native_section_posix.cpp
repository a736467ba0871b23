/*
 * Creates or opens a POSIX shared-memory object and maps it shared, for reading and writing. The
 * constructor runs open(), which either ends with base set or goes through fail(), and the outcome
 * is read from the members afterwards. The destructor unmaps and closes but leaves the name, so
 * the section stays for others until remove() is called.
 */
#include "platform/native_section.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string sectionPath(const std::string& name) { return "/" + name; }

std::string ownerText(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    const std::string id = "uid " + std::to_string(uid);
    return entry ? std::string(entry->pw_name) + " (" + id + ")" : id;
}

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

}  // namespace

NativeSection::NativeSection(const std::string& name, std::size_t size, std::size_t minimumSize, Mode mode)
    : name(sectionPath(name))
{
    open(size, minimumSize, mode);
}

NativeSection::~NativeSection()
{
    if (base)
        munmap(base, length);
    if (handle != kNoHandle)
        close(int(handle));
}

bool NativeSection::remove(const std::string& name)
{
    return shm_unlink(sectionPath(name).c_str()) == 0;
}

bool NativeSection::open(std::size_t size, std::size_t minimumSize, Mode mode)
{
    if (mode == CreateOrOpen && size < minimumSize)
        return fail(std::to_string(size) + " bytes asked for, at least " + std::to_string(minimumSize) + " needed", 0);
    // O_EXCL lets exactly one process create the name; the others get EEXIST and open what is
    // there. So created is true only for a section made here, which fail() may unlink.
    int fd = mode == CreateOrOpen ? shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600) : -1;
    if (fd >= 0) {
        handle = fd;
        created = true;
        if (ftruncate(fd, off_t(size)) != 0)
            return fail("cannot size it to " + std::to_string(size) + " bytes", errno);
        // posix_fallocate returns its error number and does not set errno, so the result itself
        // goes to fail().
        const int allocated = posix_fallocate(fd, 0, off_t(size));
        if (allocated != 0)
            return fail("cannot allocate its " + std::to_string(size) + " bytes", allocated);
        length = size;
    } else if (mode == OpenExisting || errno == EEXIST) {
        fd = shm_open(name.c_str(), O_RDWR, 0);
        missing = fd < 0 && errno == ENOENT;
        if (fd < 0)
            return fail("cannot open it", errno);
        handle = fd;
        struct stat st;
        if (fstat(fd, &st) != 0)
            return fail("cannot look at it", errno);
        // Checked before the size and before mapping: mode 0600 passes, 0660 and 0602 are refused.
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return fail("existing section with mode " + modeText(st.st_mode) + ", owner " + ownerText(st.st_uid) +
                            ": users other than its owner may write to it, refused",
                        0);
        if (st.st_size < off_t(minimumSize))
            return fail("existing section of " + std::to_string(st.st_size) + " bytes, at least " +
                            std::to_string(minimumSize) + " needed",
                        0);
        // One made elsewhere may have been sized without its pages: allocating them changes no
        // byte, and a full file system is told here rather than by a fault at a later write.
        const int allocated = posix_fallocate(fd, 0, st.st_size);
        if (allocated != 0)
            return fail("cannot allocate the pages of the existing section of " + std::to_string(st.st_size) + " bytes",
                        allocated);
        // The section's real size counts, not the one asked for: 4096 asked for and 8192 found
        // maps 8192.
        length = std::size_t(st.st_size);
    } else {
        return fail("cannot create it", errno);
    }
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail("cannot map its " + std::to_string(length) + " bytes", errno);
    base = static_cast<unsigned char*>(view);
    return true;
}

// Returns false in every case, so that open() can return its result directly. The caller passes
// errno by value, so the close() below cannot disturb the reason reported.
bool NativeSection::fail(const std::string& what, long errorNumber)
{
    error = "section " + name + ": " + what;
    if (errorNumber != 0)
        error += std::string(": ") + std::strerror(int(errorNumber));
    if (handle != kNoHandle)
        close(int(handle));
    // Must come before created is reset; a section that was only opened keeps its name.
    if (created && shm_unlink(name.c_str()) == 0)
        error += " (the section just created was removed)";
    // Without this the destructor would close the same descriptor number a second time.
    handle = kNoHandle;
    created = false;
    length = 0;
    return false;
}
