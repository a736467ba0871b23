#pragma once
// Reading of the two configuration files: the file streamed through one reader (no tree of it is
// ever built), each element directly below the document element handed to a visitor as it is
// read, the check that the document element carries the expected name, and the conversion of
// integer values.
#include <QString>
#include <QXmlStreamAttributes>
#include <functional>

class QXmlStreamReader;

// One element directly below the document element, while it is being read.
class XmlElement {
public:
    explicit XmlElement(QXmlStreamReader& reader);

    const QString& tagName() const { return name; }
    // The value of the attribute of that (qualified) name, valid while the element is visited;
    // empty when it is absent.
    QStringView attribute(const char* attributeName) const;
    // All the text the element contains, nested elements' too (text that is only white space is
    // left out, as the whole-document reading did). Reads the element to its end.
    QString text();
    // Reads past the rest of the element, unless text() has done so.
    void finish();

private:
    QXmlStreamReader& reader;
    QString name;
    QXmlStreamAttributes attributes;
    bool ended = false;
};

using XmlElementVisitor = std::function<void(XmlElement&)>;

// Reads the file at path (namespace processing on) and hands each element directly below its
// document element, in document order, to visit. The visitor's results count only when this
// returns true: it returns false after the warning "Line %d, column %d: %s" when the file cannot
// be opened or is not well-formed anywhere in it (an unopened file reports line 0, column 0 and
// the reason), or after wrongRootWarning when the document element's tag name is not baseName
// (then nothing is visited); each warning is followed by a line naming the file and what is
// wrong (file_warnings.h).
bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 const XmlElementVisitor& visit);

// A base-10 integer value; any other text (a prefix such as 0x, a value outside 32 bits) is 0.
qint32 decimalInteger(QStringView text);
