#pragma once
// A named shared-memory section (POSIX shm, "/" + name), created or opened and mapped whole.
#include <QString>
#include <cstddef>

class SharedSection {
public:
    enum Mode { CreateOrOpen, OpenExisting };

    // Creates the section with size bytes, readable and writable by its owner only and its pages
    // allocated (so that a full file system fails here, not at a later write), or opens the
    // existing one as it is; with OpenExisting an absent section is not created (isMissing()).
    // An existing section smaller than minimumSize, or one that users other than its owner may
    // write to, is refused. On failure nothing is mapped, a section made here is removed again,
    // and errorText() names the section and says why.
    SharedSection(const QString& name, std::size_t size, std::size_t minimumSize, Mode mode = CreateOrOpen);
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    bool isMapped() const { return base != nullptr; }
    unsigned char* data() const { return base; }
    std::size_t size() const { return length; }
    bool wasCreated() const { return created; }
    bool isMissing() const { return missing; }
    QString errorText() const { return error; }

    // Removes the name; mappings that exist stay valid until they are released.
    static bool remove(const QString& name);

private:
    bool open(std::size_t size, std::size_t minimumSize, Mode mode);
    bool fail(const QString& what, int errorNumber);

    QByteArray path;
    int fd = -1;
    unsigned char* base = nullptr;
    std::size_t length = 0;
    bool created = false;
    bool missing = false;
    QString error;
};
