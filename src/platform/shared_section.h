#pragma once
// The named shared-memory section (native_section.h) in Qt terms: names and failure texts as
// QString.
#include <QString>

#include "platform/native_section.h"

class SharedSection : public NativeSection {
public:
    SharedSection(const QString& name, std::size_t size, std::size_t minimumSize, Mode mode = CreateOrOpen)
        : NativeSection(name.toStdString(), size, minimumSize, mode)
    {
    }

    QString errorText() const { return QString::fromStdString(failure()); }

    static bool remove(const QString& name) { return NativeSection::remove(name.toStdString()); }
};
