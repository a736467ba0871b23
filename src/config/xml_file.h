#pragma once
// Reading of the two configuration files: the whole file parsed into a document, the check that
// its document element carries the expected name, and the conversion of integer values.
#include <QDomDocument>
#include <QString>

// Parses the file at path (namespace processing on) into document. Returns false after the
// warning "Line %d, column %d: %s" when the file cannot be opened or parsed (an unopened file
// reports line 0, column 0 and the reason), or after wrongRootWarning when the document element's
// tag name is not baseName; each warning is followed by a line naming the file and what is wrong
// (file_warnings.h).
bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 QDomDocument& document);

// A base-10 integer value; any other text (a prefix such as 0x, a value outside 32 bits) is 0.
qint32 decimalInteger(const QString& text);
