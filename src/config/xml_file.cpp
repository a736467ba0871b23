#include "config/xml_file.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtGlobal>

#include "config/file_warnings.h"

XmlElement::XmlElement(QXmlStreamReader& reader)
    : reader(reader), name(reader.qualifiedName().toString()), attributes(reader.attributes())
{
}

QStringView XmlElement::attribute(const char* attributeName) const
{
    return attributes.value(QLatin1StringView(attributeName));
}

QString XmlElement::text()
{
    QString result;
    for (int depth = 0; !ended && !reader.atEnd();) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            ended = depth-- == 0;
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA() || !reader.isWhitespace())
                result += reader.text();
            break;
        default:
            break;
        }
    }
    ended = true;
    return result;
}

void XmlElement::finish()
{
    if (!ended)
        reader.skipCurrentElement();
    ended = true;
}

bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 const XmlElementVisitor& visit)
{
    // Every configuration file is read here, streamed from the open file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warnUnopenedFile(path, file.errorString());
        return false;
    }
    QXmlStreamReader reader(&file);
    reader.setNamespaceProcessing(true);
    QString root;
    if (reader.readNextStartElement()) {
        root = reader.qualifiedName().toString();
        if (root == baseName) {
            while (reader.readNextStartElement()) {
                XmlElement element(reader);
                visit(element);
                element.finish();
            }
        } else {
            reader.skipCurrentElement();
        }
    }
    // What follows the document element must be well-formed too.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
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

qint32 decimalInteger(QStringView text)
{
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    return ok ? value : 0;
}
