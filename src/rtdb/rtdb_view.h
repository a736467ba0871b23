#pragma once
// Accessor of the shared-memory section "RAMRT" (layout in rtdb_layout.h). Every operation takes a
// station number, which is ignored: the driver serves one station. While nothing is mapped the
// reads give an empty request with the flag 0 and the writes are dropped.
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <memory>

#include "rtdb/rtdb_layout.h"

class SharedSection;

class RtdbView {
public:
    // sectionName is the name of the shared-memory section; the programs always use "RAMRT",
    // unit tests pass private names so that they can run side by side.
    explicit RtdbView(const QString& sectionName = QString::fromLatin1(rtdb::kSectionName));
    virtual ~RtdbView();
    RtdbView(const RtdbView&) = delete;
    RtdbView& operator=(const RtdbView&) = delete;

    // Creates or opens the section with stations x 200000 bytes and maps it; writes the marker.
    // On failure shows the error message box, followed on the warning channel by errorText(),
    // and returns false.
    bool attach(int stations);
    // The same without the message box and the warning: errorText() says why it failed.
    bool attachWithoutNotice(int stations);
    // Opens and maps the section only when it exists already, leaving every byte as it is: no
    // marker, no message box. False when it is absent (sectionMissing()) or cannot be mapped.
    bool attachExisting();
    bool sectionMissing() const;
    bool isAttached() const { return base != nullptr; }
    QString sectionName() const;
    QString errorText() const;   // why the last attach failed, empty after a successful one

    // index 0..11999, else ignored. Decoding stores every slot of every answer through it.
    void setValue(int, int index, double value)
    {
        if (!base || !rtdb::isVariable(index))
            return;
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        qToLittleEndian<quint64>(bits, base + rtdb::variableOffset(index));
    }
    double value(int station, int index) const;             // 0 outside the table or unattached

    int controlFlag(int station) const;
    void setControlFlag(int station, int value);
    int controlIndex(int station) const;
    QByteArray controlText(int station) const;               // up to the zero byte, at most 199 bytes
    bool controlTextIs(int station, const char* text) const;  // controlText() == text (of at most 199 bytes), read in place
    // Writes the index, then the text in Latin-1, cut to 199 bytes and zero-ended.
    void setControlRequest(int station, int index, const QString& text);

    int messageCount() const;
    void setMessageCount(int n);
    void setMessage(int slot, const char* text);             // slot 0..4; cut to 199 bytes
    QByteArray message(int slot) const;

    int marker() const;

private:
    bool open(int stations, bool create);
    unsigned char* at(std::size_t offset) const { return base ? base + offset : nullptr; }  // null when unattached
    QString name;
    QString error;
    bool missing = false;
    std::unique_ptr<SharedSection> section;
    unsigned char* base = nullptr;  // the section's mapping while attached
};
