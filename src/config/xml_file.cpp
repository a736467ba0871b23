#include "config/xml_file.h"

#include <QFile>
#include <QtGlobal>

bool readXmlFile(const QString& path, const QString& baseName, const char* wrongRootWarning,
                 QDomDocument& document)
{
    QFile file(path);
    QString message;
    int line = 0;
    int column = 0;
    bool parsed = false;
    if (file.open(QIODevice::ReadOnly))
        parsed = document.setContent(&file, true, &message, &line, &column);
    else
        message = file.errorString();
    if (!parsed) {
        qWarning("Line %d, column %d: %s", line, column, qUtf8Printable(message));
        return false;
    }
    if (document.documentElement().tagName() != baseName) {
        qWarning("%s", wrongRootWarning);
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
