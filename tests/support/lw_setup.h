#pragma once
// Configuration of a regbridge-lw under test: its device file, pointing at a device on loopback,
// and the points of its register map.
#include <QList>
#include <QString>
#include <QStringList>

#include "modbus/type_texts.h"
#include "support/temp_config.h"

// The settings of the device file that the tests vary; everything else is left out.
struct LwDeviceFile {
    int port = 0;              // iPort: where the device listens (only its low 16 bits count)
    QString ipAddress = QStringLiteral("127.0.0.1");
    QString ipAddress2;        // 5 or more characters switch the re-connection off
    int frameLen = 255;
    int cycTime = 1000;
    int stateVar = 900;
    bool withStateVar = true;  // false leaves the stateVar element out
    int rmtPort = 3;
    int deadAfter = -1;        // left out of the file when negative
};

enum class Access { ReadWrite, ReadOnly, WriteOnly };

// One point of the register map, unit 1, k 1 and zero 0 unless given.
struct LwPoint {
    RegCode reg;
    DataTypeCode type;
    int add;
    int index;
    int offsetadd = 0;
    Access access = Access::ReadWrite;
    double k = 1;
    double zero = 0;
    QString max;
    QString min;
    int id = 1;

    QString attributes() const;  // attribute="value" pairs, texts as the map spells them
};

// Writes BASE.xml and BASE_Reg.xml into dir.
void writeLwConfig(const TempConfigDir& dir, const QString& baseName, const LwDeviceFile& file,
                   const QList<LwPoint>& points);
