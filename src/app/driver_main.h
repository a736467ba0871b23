#pragma once
// The program entry shared by the three drivers.
#include "modbus/build_options.h"

int runDriver(int argc, char** argv, Build build);
