#pragma once
// The warnings for a configuration file that cannot be used. Each is the driver's own warning
// ("Line %d, column %d: %s", or the text of a wrong document element) followed by one line that
// names the file and says what is wrong with it.
#include <QByteArray>
#include <QString>

// The file cannot be opened (missing, no permission ...): "Line 0, column 0: REASON", then
// "PATH: cannot be opened: REASON".
void warnUnopenedFile(const QString& path, const QString& reason);

// The file goes beyond what it may hold (its size, the number of its elements, their depth) and
// is refused at that place, as a file that cannot be read: "Line LINE, column COLUMN: REASON",
// then "PATH: refused, not read: REASON" (line 0, column 0 when nothing was read).
void warnRefusedFile(const QString& path, qint64 line, qint64 column, const QString& reason);

// The program was asked to quit while it read the file: one line, not a warning, naming the
// file and the line reached (0: before it was opened).
void noteStoppedReading(const QString& path, qint64 line);

// The reader could not parse the file: the warning with the reader's line, column and message,
// then "PATH: not well-formed XML at ...". When its bytes are not valid in the encoding that its
// XML declaration names (UTF-8 without one), both lines say so at the first bad byte instead of
// repeating the reader's message, which then means little.
void warnMalformedFile(const QString& path, const QByteArray& bytes, int line, int column,
                       const QString& readerMessage);

// The document element is not named after the base name: the warning, then
// "PATH: the document element is <FOUND>, expected <EXPECTED>".
void warnWrongDocumentElement(const QString& path, const char* warning, const QString& found,
                              const QString& expected);

// Where the bytes stop being valid in the encoding the declaration names: 1-based line and
// column (in characters) of the first bad byte, and the encoding's name. False when they are
// valid, or when the file is not in a byte encoding this can check (a UTF-16 or UTF-32 mark, an
// encoding the toolkit does not know).
struct EncodingFault {
    QString encoding;
    int line = 0;
    int column = 0;
};
bool findEncodingFault(const QByteArray& bytes, EncodingFault& fault);
