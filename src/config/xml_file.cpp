/*
 * Streams a configuration file through one QXmlStreamReader and hands the elements below its
 * document element to a visitor. readXmlFile makes the checks around the reading, readChildren
 * loops over the elements, and an XmlElement shares the reader with that loop. The reader's
 * position is therefore common state: each element must be read to its end before the next is
 * sought. Parse errors are not handled where they occur; they end the loops and are reported by
 * readXmlFile afterwards.
 */
#include "config/xml_file.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtGlobal>

#include "config/file_warnings.h"
#include "config/load_stop.h"

// Expects the reader to stand on a start tag. Name, line and attributes are taken now, because the
// reader's own values change as soon as it reads on.
XmlElement::XmlElement(QXmlStreamReader& reader)
    : reader(reader), name(reader.qualifiedName().toString()), line(reader.lineNumber()),
      attributes(reader.attributes())
{
}

QStringView XmlElement::attribute(const char* attributeName) const
{
    return attributes.value(QLatin1StringView(attributeName));
}

QString XmlElement::text()
{
    // A second call gives an empty text, as the element has been read to its end by then.
    QString result;
    for (int depth = 0; !ended && !reader.atEnd();) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            // Only the end tag met at depth 0 is the element's own. In <a>x<b>y</b></a> the tag
            // </b> is met at depth 1 and takes it back to 0, then </a> ends the loop with "xy".
            ended = depth-- == 0;
            break;
        case QXmlStreamReader::Characters:
            // White space inside a CDATA section is kept, since there it was written on purpose as
            // content.
            if (reader.isCDATA() || !reader.isWhitespace())
                result += reader.text();
            break;
        default:
            break;
        }
    }
    // Also set when a parse error ended the loop, so that finish() does not read on.
    ended = true;
    return result;
}

void XmlElement::finish()
{
    if (!ended)
        reader.skipCurrentElement();
    ended = true;
}

bool XmlElement::finishFlat()
{
    while (!ended && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Leaves the reader on the nested start tag, from which readChildren takes the name for
        // its refusal.
        if (token == QXmlStreamReader::StartElement)
            return false;
        ended = token == QXmlStreamReader::EndElement;
    }
    ended = true;
    // A parse error inside the element also ends up here as true; it is left for readXmlFile to
    // report.
    return true;
}

namespace {

constexpr qint64 kStopCheckEvery = 2048;  // elements read between two looks at loadStopRequested()

// How the elements below the document element were read.
struct ChildrenRead {
    bool stopped = false;  // loadStopRequested()
    QString refusal;       // why the file goes beyond its limits; empty when it does not
};

ChildrenRead readChildren(QXmlStreamReader& reader, const XmlLimits& limits, const XmlElementVisitor& visit)
{
    ChildrenRead result;
    // The count starts at 1, so it is the number of the element just found. The loop ends at the
    // document element's end tag, but also on a parse error, and then the result looks the same.
    for (qint64 count = 1; reader.readNextStartElement(); ++count) {
        if (count % kStopCheckEvery == 0 && loadStopRequested()) {
            result.stopped = true;
            break;
        }
        // A file that is not a plain file has no size to check before it is read.
        if (reader.characterOffset() > limits.maxBytes) {
            result.refusal = QStringLiteral("it holds more than %1 bytes, the most a configuration file may hold")
                                 .arg(limits.maxBytes);
            break;
        }
        // Checked before the visit: with a maximum of 3, the fourth element is refused and never
        // reaches the visitor.
        if (limits.maxElements >= 0 && count > limits.maxElements) {
            result.refusal = QStringLiteral("it holds more than %1 %2, the most it may hold")
                                 .arg(limits.maxElements)
                                 .arg(QLatin1StringView(limits.elementsName));
            break;
        }
        XmlElement element(reader);
        visit(element);
        // Either way the element's end tag is consumed. If it were not, readNextStartElement()
        // would stop at it and the remaining elements would be lost.
        if (!limits.flat) {
            element.finish();
        } else if (!element.finishFlat()) {
            result.refusal = QStringLiteral("the element <%1> lies inside <%2>, deeper than the file's format "
                                            "(the document element, then elements with attributes only)")
                                 .arg(reader.qualifiedName(), element.tagName());
            break;
        }
    }
    return result;
}

}  // namespace

bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 const XmlElementVisitor& visit, const XmlLimits& limits)
{
    if (loadStopRequested()) {
        noteStoppedReading(path, 0);
        return false;
    }
    // Every configuration file is read here, streamed from the open file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warnUnopenedFile(path, file.errorString());
        return false;
    }
    // Spares reading a file whose size is already known to be too large.
    if (file.size() > limits.maxBytes) {
        warnRefusedFile(path, 0, 0,
                        QStringLiteral("it holds %1 bytes, more than the %2 a configuration file may hold")
                            .arg(file.size())
                            .arg(limits.maxBytes));
        return false;
    }
    QXmlStreamReader reader(&file);
    reader.setNamespaceProcessing(true);
    QString root;
    ChildrenRead children;
    if (reader.readNextStartElement()) {
        root = reader.qualifiedName().toString();
        if (root == baseName)
            children = readChildren(reader, limits, visit);
        else
            reader.skipCurrentElement();
    }
    // A stop or a refusal leaves the reader in the middle of the file without an error, so both
    // must return before the rest is read through.
    if (children.stopped) {
        noteStoppedReading(path, reader.lineNumber());
        return false;
    }
    if (!children.refusal.isEmpty()) {
        warnRefusedFile(path, reader.lineNumber(), reader.columnNumber(), children.refusal);
        return false;
    }
    // What follows the document element must be well-formed too.
    while (!reader.atEnd())
        reader.readNext();
    // Comes before the check of the root name, so a malformed file is reported as malformed even
    // if its document element has the wrong name.
    if (reader.hasError()) {
        // The reader has consumed the file, so it is read again from the start. Only this failure
        // loads the text as a whole.
        file.seek(0);
        warnMalformedFile(path, file.readAll(), int(reader.lineNumber()), int(reader.columnNumber()),
                          reader.errorString());
        return false;
    }
    if (root != baseName) {
        warnWrongDocumentElement(path, wrongRootWarning, root, baseName);
        return false;
    }
    return true;
}

// ok is dereferenced and must not be null; the overload without it supplies its own.
qint32 decimalInteger(QStringView text, bool* ok)
{
    const qint32 value = text.toInt(ok, 10);
    return *ok ? value : 0;
}

qint32 decimalInteger(QStringView text)
{
    bool ok = false;
    return decimalInteger(text, &ok);
}
