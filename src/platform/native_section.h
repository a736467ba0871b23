#pragma once
// A named shared-memory section of the operating system, created or opened and mapped whole:
// POSIX shared memory "/" + name on Linux, a page-file-backed section of that name on Windows.
// Plain C++: both sides build it without Qt.
#include <cstddef>
#include <cstdint>
#include <string>

class NativeSection {
public:
    enum Mode { CreateOrOpen, OpenExisting };

    // Creates the section with size bytes and its pages allocated (so that a full file system or
    // page file fails here, not at a later write), or opens the existing one as it is; with
    // OpenExisting an absent section is not created (isMissing()). An existing section smaller
    // than minimumSize is refused. On Linux a section made here is readable and writable by its
    // owner only, and an existing one that users other than its owner may write to is refused; on
    // Windows it has default security, and the system keeps sections in whole pages: an existing
    // one counts, and is mapped, with its size rounded up to whole pages. The name is UTF-8. On
    // failure nothing is mapped, a section made here is removed again, and failure() names the
    // section and says why.
    NativeSection(const std::string& name, std::size_t size, std::size_t minimumSize, Mode mode);
    ~NativeSection();
    NativeSection(const NativeSection&) = delete;
    NativeSection& operator=(const NativeSection&) = delete;

    bool isMapped() const { return base != nullptr; }
    unsigned char* data() const { return base; }
    std::size_t size() const { return length; }
    bool wasCreated() const { return created; }
    bool isMissing() const { return missing; }
    const std::string& failure() const { return error; }

    // Makes the name free for a new section; mappings that exist stay valid until they are
    // released. On Windows the name ends with the last handle anyway, so this always succeeds.
    static bool remove(const std::string& name);

private:
    static constexpr std::intptr_t kNoHandle = -1;

    bool open(std::size_t size, std::size_t minimumSize, Mode mode);
    // Records what failed, with the system's reason for errorNumber when it is not 0, and
    // releases what was acquired.
    bool fail(const std::string& what, long errorNumber);

    std::string name;                  // as the system knows it
    std::intptr_t handle = kNoHandle;  // file descriptor on Linux, section handle on Windows
    unsigned char* base = nullptr;
    std::size_t length = 0;
    bool created = false;
    bool missing = false;
    std::string error;
};
