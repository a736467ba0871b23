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
    // The line of the file on which the element's start tag ends.
    qint64 lineNumber() const { return line; }
    // The value of the attribute of that (qualified) name, valid while the element is visited;
    // empty when it is absent.
    QStringView attribute(const char* attributeName) const;
    // All the text the element contains, nested elements' too (text that is only white space is
    // left out, as the whole-document reading did). Reads the element to its end.
    QString text();
    // Reads past the rest of the element, unless text() has done so.
    void finish();
    // Reads past the rest of the element, which is to hold no element of its own: false, at the
    // start tag of the first one, when it does.
    bool finishFlat();

private:
    QXmlStreamReader& reader;
    QString name;
    qint64 line;
    QXmlStreamAttributes attributes;
    bool ended = false;
};

using XmlElementVisitor = std::function<void(XmlElement&)>;

// What a file may hold. A file beyond these is refused at once, as a file that cannot be read.
struct XmlLimits {
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    qint64 maxBytes = kMaxBytes;
    qint64 maxElements = -1;  // elements directly below the document element; -1: any number
    bool flat = false;        // those elements may hold no elements of their own
    const char* elementsName = "elements";  // what those elements are, for the refusal
};

// Reads the file at path (namespace processing on) and hands each element directly below its
// document element, in document order, to visit. The visitor's results count only when this
// returns true: it returns false after the warning "Line %d, column %d: %s" when the file cannot
// be opened or is not well-formed anywhere in it (an unopened file reports line 0, column 0 and
// the reason), when it holds more than limits allow (the reading stops where the file goes
// beyond them), or after wrongRootWarning when the document element's tag name is not baseName
// (then nothing is visited); each warning is followed by a line naming the file and what is
// wrong (file_warnings.h). It also returns false, with a line saying so, when loadStopRequested()
// (load_stop.h) before the file is opened or while it is read.
bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 const XmlElementVisitor& visit, const XmlLimits& limits = XmlLimits());

// A base-10 integer value; any other text (a prefix such as 0x, a value outside 32 bits) is 0.
qint32 decimalInteger(QStringView text);
// The same, with ok telling whether the text is such an integer.
qint32 decimalInteger(QStringView text, bool* ok);
