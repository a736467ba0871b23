#pragma once
// An instance of a driver service: the directory ETC/NAME holding NAME.xml, NAME_Reg.xml and
// the symbolic link NAME to the installed program, which the unit PROGRAM@NAME.service starts.
#include <QString>

#include "modbus/build_options.h"

struct InstanceRequest {
    QString name;
    Build build = Build::Regbridge;
    QString from;        // a directory with one configuration, or DIR/X.xml; empty: the examples
    QString etcDir;      // where the instances lie (/etc/regbridge)
    QString programDir;  // where the installed drivers lie
    QString examplesDir; // the installed example configurations
};

// Names that serve as file base name and unit instance alike: letters, digits, '_' and '-'.
bool isInstanceName(const QString& name);

// Lays the instance out, reads it back with the build's readers and prints what it holds, the
// readers' findings and the commands that enable it. Returns the exit status; on failure the
// directory is not left behind.
int addInstance(const InstanceRequest& request);
// Removes the link and the two files (and the directory once empty) after printing the command
// that stops and disables the unit.
int removeInstance(const QString& etcDir, const QString& name);
