#include "platform/native_section.h"

#include <windows.h>

#include "platform/win/wide_text.h"

namespace {

HANDLE sectionHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

NativeSection::NativeSection(const std::string& name, std::size_t size, std::size_t minimumSize, Mode mode)
    : name(name)
{
    open(size, minimumSize, mode);
}

NativeSection::~NativeSection()
{
    if (base)
        UnmapViewOfFile(base);
    if (handle != kNoHandle)
        CloseHandle(sectionHandle(handle));
}

bool NativeSection::remove(const std::string&)
{
    return true;
}

bool NativeSection::open(std::size_t size, std::size_t minimumSize, Mode mode)
{
    const std::wstring wideName = widen(name);
    HANDLE section;
    if (mode == CreateOrOpen) {
        if (size < minimumSize)
            return fail(std::to_string(size) + " bytes asked for, at least " + std::to_string(minimumSize) + " needed", 0);
        // Page-file backed, its pages committed at once; an existing section of the name is
        // opened instead, with its own size.
        const auto size64 = std::uint64_t(size);
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT,
                                     DWORD(size64 >> 32), DWORD(size64), wideName.c_str());
        const DWORD error = GetLastError();
        if (!section)
            return fail("cannot create it", long(error));
        created = error != ERROR_ALREADY_EXISTS;
    } else {
        section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wideName.c_str());
        const DWORD error = GetLastError();
        missing = !section && error == ERROR_FILE_NOT_FOUND;
        if (!section)
            return fail("cannot open it", long(error));
    }
    handle = reinterpret_cast<std::intptr_t>(section);
    void* view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view)
        return fail("cannot map it", long(GetLastError()));
    base = static_cast<unsigned char*>(view);
    if (created) {
        length = size;
        return true;
    }
    // The view spans the whole section, which the system keeps in whole pages.
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(view, &region, sizeof region))
        return fail("cannot look at it", long(GetLastError()));
    if (region.RegionSize < minimumSize)
        return fail("existing section of " + std::to_string(region.RegionSize) + " bytes, at least " +
                        std::to_string(minimumSize) + " needed",
                    0);
    length = region.RegionSize;
    return true;
}

// A section lives while a handle to it is open: closing the one made here removes it.
bool NativeSection::fail(const std::string& what, long errorNumber)
{
    error = "section " + name + ": " + what;
    if (errorNumber != 0)
        error += ": " + systemErrorText(static_cast<unsigned long>(errorNumber));
    if (base)
        UnmapViewOfFile(base);
    if (handle != kNoHandle)
        CloseHandle(sectionHandle(handle));
    if (created)
        error += " (the section just created was removed)";
    base = nullptr;
    handle = kNoHandle;
    created = false;
    length = 0;
    return false;
}
