#pragma once
// Renaming the document element of an XML file in its own bytes, so that its encoding, comments
// and layout stay as they were (the register maps are GB2312 text).
#include <QByteArray>

// The document element's name in xml (its start tag and, unless the tag is empty, its last end
// tag) replaced by newName, an ASCII name. False, leaving xml alone, when no document element is
// found or its end tag is missing.
bool renameDocumentElement(QByteArray& xml, const QByteArray& newName);
