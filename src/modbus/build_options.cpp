#include "modbus/build_options.h"

BuildOptions BuildOptions::forBuild(Build build)
{
    BuildOptions options;
    options.build = build;
    options.wideStepTwo = build == Build::Early;
    options.decodeAnyLength = build == Build::Early;
    return options;
}

QString buildName(Build build)
{
    switch (build) {
    case Build::Early:
        return QStringLiteral("regbridge-early");
    case Build::Lw:
        return QStringLiteral("regbridge-lw");
    default:
        return QStringLiteral("regbridge");
    }
}
