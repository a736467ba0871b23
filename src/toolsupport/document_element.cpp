#include "toolsupport/document_element.h"

namespace {

// Bytes of an element name: ASCII name characters, and every byte of a multi-byte character.
bool isNameByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == '.' || c == ':';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Offset of the '<' that opens the document element: declarations, processing instructions,
// comments and the document type come before it. -1 when there is none.
qsizetype documentElementStart(const QByteArray& xml)
{
    qsizetype i = 0;
    while (i < xml.size()) {
        i = xml.indexOf('<', i);
        if (i < 0 || i + 1 >= xml.size())
            return -1;
        if (xml.mid(i, 4) == "<!--") {
            const qsizetype end = xml.indexOf("-->", i + 4);
            if (end < 0)
                return -1;
            i = end + 3;
        } else if (xml[i + 1] == '?' || xml[i + 1] == '!') {
            const qsizetype end = xml.indexOf('>', i + 2);
            if (end < 0)
                return -1;
            i = end + 1;
        } else {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool renameDocumentElement(QByteArray& xml, const QByteArray& newName)
{
    const qsizetype open = documentElementStart(xml);
    if (open < 0)
        return false;
    qsizetype nameEnd = open + 1;
    while (nameEnd < xml.size() && isNameByte(xml[nameEnd]))
        ++nameEnd;
    const QByteArray oldName = xml.mid(open + 1, nameEnd - open - 1);
    const qsizetype tagEnd = xml.indexOf('>', nameEnd);
    if (oldName.isEmpty() || tagEnd < 0)
        return false;

    QByteArray renamed = xml;
    if (xml[tagEnd - 1] != '/') {
        // The last end tag of that name closes the document element.
        qsizetype close = xml.lastIndexOf("</" + oldName);
        qsizetype after = close + 2 + oldName.size();
        while (close > tagEnd && after < xml.size() && isSpace(xml[after]))
            ++after;
        if (close <= tagEnd || after >= xml.size() || xml[after] != '>')
            return false;
        renamed.replace(close + 2, oldName.size(), newName);
    }
    renamed.replace(open + 1, oldName.size(), newName);
    xml = renamed;
    return true;
}
