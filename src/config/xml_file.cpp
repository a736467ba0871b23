#include "config/xml_file.h"

#include <QFile>

#include "config/file_warnings.h"
#include <QtGlobal>

bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 QDomDocument& document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warnUnopenedFile(path, file.errorString());
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, true, &message, &line, &column)) {
        file.seek(0);
        warnMalformedFile(path, file.readAll(), line, column, message);
        return false;
    }
    if (document.documentElement().tagName() != baseName) {
        warnWrongDocumentElement(path, wrongRootWarning, document.documentElement().tagName(), baseName);
        return false;
    }
    return true;
}

qint32 decimalInteger(const QString& text)
{
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    return ok ? value : 0;
}
