#include "modbus/build_options.h"

BuildOptions BuildOptions::forBuild(Build build)
{
    BuildOptions options;
    options.build = build;
    options.wideStepTwo = build == Build::Early;
    options.decodeAnyLength = build == Build::Early;
    return options;
}
