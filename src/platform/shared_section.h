#pragma once
// A named shared-memory section (POSIX shm, "/" + name), created or opened and mapped whole.
#include <QString>
#include <cstddef>

class SharedSection {
public:
    // Creates the section with size bytes, readable and writable by its owner only, or opens the
    // existing one as it is. An existing section smaller than minimumSize is refused. On failure
    // nothing is mapped and errorText() says why.
    SharedSection(const QString& name, std::size_t size, std::size_t minimumSize);
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    bool isMapped() const { return base != nullptr; }
    unsigned char* data() const { return base; }
    std::size_t size() const { return length; }
    bool wasCreated() const { return created; }
    QString errorText() const { return error; }

    // Removes the name; mappings that exist stay valid until they are released.
    static bool remove(const QString& name);

private:
    bool open(std::size_t size, std::size_t minimumSize);
    bool fail(const QString& what, int errorNumber);

    QByteArray path;
    int fd = -1;
    unsigned char* base = nullptr;
    std::size_t length = 0;
    bool created = false;
    QString error;
};
