#pragma once
// Text between the layer's UTF-8 and the UTF-16 of the Windows interfaces.
#include <string>

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

// The system's description of an error number (GetLastError), in UTF-8 without a final line
// break; "error N" when the system has none.
std::string systemErrorText(unsigned long errorNumber);
