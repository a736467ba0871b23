#pragma once
// What in a configuration will surprise an integrator: settings outside their range, points the
// reader left out or took with doubtful values, texts the build does not know, register values
// scaled by 0, requests larger than a standard device answers, and write points that shadow each
// other or send nothing.
#include <QStringList>

#include "toolsupport/plan_report.h"

constexpr int kStandardMaxRegisters = 125;  // a standard device answers at most this many
constexpr int kStandardMaxBits = 2000;

// One line per finding, grouped by kind; empty when nothing surprises.
QStringList planWarnings(const PlanReport& report);
