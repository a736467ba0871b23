#pragma once
// The plan of a configuration as regplan prints it: a heading with the settings that shape the
// plan, one block per read request with a row per slot, the write points and the warnings.
#include <QString>
#include <QStringList>

#include "toolsupport/plan_report.h"

// A short name per data type code ("Bit", "Float_1", ...); "?" for TypeUnknown.
QString dataTypeShortName(DataTypeCode code);

QString formatPlan(const PlanReport& report, const QStringList& warnings);
