/*
 * Writes the log lines for configuration files that cannot be opened, are refused, are malformed
 * or have the wrong document element. For malformed files it first looks for bytes that do not fit
 * the declared encoding, since the parser's own message says little then. That search decodes line
 * by line and narrows the first failing line down to one byte.
 */
#include "config/file_warnings.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QtGlobal>

namespace {

constexpr int kDeclarationBytes = 256;   // the XML declaration lies within these

// Latin-1 turns each byte into one character, so the pattern can run before the encoding is known.
// [^?]* keeps the match inside the declaration.
QString declaredEncoding(const QByteArray& bytes)
{
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml\\s[^?]*encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(kDeclarationBytes)));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("UTF-8");
}

// Besides the byte order marks, a zero among the first two bytes shows a wide encoding: "<" in
// little-endian UTF-16 is 3C 00. The length 2 is given because a plain literal would end at its
// first zero.
bool hasWideMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\0\0", 2))
        || (bytes.size() > 1 && bytes[1] == '\0');
}

// Whether the bytes hold an invalid sequence; a sequence cut short at their end is not one yet.
bool decodesWithError(const QString& encoding, QByteArrayView bytes, qsizetype* characters = nullptr)
{
    // The decoder keeps state and its error flag, so each call needs a new one.
    QStringDecoder decoder(qPrintable(encoding));
    const QString decoded = decoder(bytes);
    if (characters)
        *characters = decoded.size();
    return decoder.hasError();
}

}  // namespace

// The fault is written only when true is returned.
bool findEncodingFault(const QByteArray& bytes, EncodingFault& fault)
{
    if (hasWideMark(bytes))
        return false;
    const QString encoding = declaredEncoding(bytes);
    if (!QStringDecoder(qPrintable(encoding)).isValid())
        return false;
    // In the byte encodings a newline byte is always a newline and never part of a sequence, so
    // each line, with its newline (which ends a sequence cut short), decodes on its own.
    qsizetype start = 0;
    for (int line = 1; start < bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        // The last line may lack a newline and then ends with the data.
        end = end < 0 ? bytes.size() : end;
        // The newline is added there too, so that a sequence cut short by the end of the file
        // shows as an error.
        const QByteArray text = bytes.mid(start, end - start) + '\n';
        if (decodesWithError(encoding, text)) {
            // The shortest prefix with an error ends at the first bad byte.
            qsizetype low = 1;
            qsizetype high = text.size();
            // Halving works because a prefix with an error keeps it when lengthened. For "ab", FF,
            // newline: length 2 is clean, so low becomes 3; length 3 fails, so high becomes 3, and
            // byte 3 is the bad one.
            while (low < high) {
                const qsizetype middle = (low + high) / 2;
                if (decodesWithError(encoding, QByteArrayView(text).first(middle)))
                    high = middle;
                else
                    low = middle + 1;
            }
            qsizetype before = 0;
            // Decoding what precedes the bad byte counts characters, not bytes: after a two-byte
            // "é" in UTF-8 the column is 2, not 3.
            decodesWithError(encoding, QByteArrayView(text).first(low - 1), &before);
            fault = {encoding, line, int(before) + 1};
            return true;
        }
        // Without a final newline this goes one past the size, which ends the loop.
        start = end + 1;
    }
    return false;
}

void warnUnopenedFile(const QString& path, const QString& reason)
{
    qWarning("Line %d, column %d: %s", 0, 0, qUtf8Printable(reason));
    qWarning("%s: cannot be opened: %s", qUtf8Printable(path), qUtf8Printable(reason));
}

void warnRefusedFile(const QString& path, qint64 line, qint64 column, const QString& reason)
{
    qWarning("Line %lld, column %lld: %s", line, column, qUtf8Printable(reason));
    qWarning("%s: refused, not read: %s", qUtf8Printable(path), qUtf8Printable(reason));
}

void noteStoppedReading(const QString& path, qint64 line)
{
    if (line > 0)
        qInfo("%s: reading stopped at line %lld, as the program is asked to quit", qUtf8Printable(path), line);
    else
        qInfo("%s: not read, as the program is asked to quit", qUtf8Printable(path));
}

void warnMalformedFile(const QString& path, const QByteArray& bytes, int line, int column,
                       const QString& readerMessage)
{
    EncodingFault fault;
    // Both lines then use the position found here; the reader's line and column are dropped.
    if (findEncodingFault(bytes, fault)) {
        const QString message = QStringLiteral("the content is not valid %1, the encoding that the XML declaration names")
                                    .arg(fault.encoding);
        qWarning("Line %d, column %d: %s", fault.line, fault.column, qUtf8Printable(message));
        qWarning("%s: the bytes at line %d, column %d are not valid %s, which its XML declaration names: "
                 "is the file saved in another encoding?",
                 qUtf8Printable(path), fault.line, fault.column, qUtf8Printable(fault.encoding));
        return;
    }
    qWarning("Line %d, column %d: %s", line, column, qUtf8Printable(readerMessage));
    qWarning("%s: not well-formed XML at line %d, column %d: %s", qUtf8Printable(path), line, column,
             qUtf8Printable(readerMessage));
}

void warnWrongDocumentElement(const QString& path, const char* warning, const QString& found,
                              const QString& expected)
{
    // Passed as an argument, so a percent sign in the text is not taken as a format.
    qWarning("%s", warning);
    qWarning("%s: the document element is <%s>, expected <%s> (the file's base name)", qUtf8Printable(path),
             qUtf8Printable(found), qUtf8Printable(expected));
}
