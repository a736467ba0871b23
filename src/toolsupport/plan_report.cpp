/*
 * Reads a configuration with the readers and planner of one build and brings the result into a
 * form that is the same for every build. The plannedRequest overloads level out the two kinds of
 * request, and the remaining functions answer questions about a build, such as which function code
 * it writes a point with.
 */
#include "toolsupport/plan_report.h"

#include "config/lw_plan.h"
#include "modbus/frame_layout.h"
#include "modbus/lw_write_frames.h"
#include "modbus/write_frames.h"

PlannedRequest plannedRequest(const PollRequest& request)
{
    // The start is halved but the slot offsets stay doubled, so the divisor 2 travels along:
    // doubledStart 200 with offset 6 gives start 100 and address 100 + 6 / 2 = 103.
    return {request.id, request.reg, request.doubledStart / 2, request.quantity, 2, request.slotList};
}

PlannedRequest plannedRequest(const lw::PollRequest& request)
{
    return {request.id, request.regCode, request.start, request.quantity, 1, request.slotList};
}

bool readPlanReport(const QString& directory, const QString& baseName, Build build, PlanReport& report)
{
    report.build = build;
    report.mapPath = directory + "/" + baseName + "_Reg.xml";
    // The device file comes first because it supplies the frameLen that planning needs. Requests
    // are appended further down, so the report should arrive with none.
    if (!readDeviceFile(directory, baseName, report.config))
        return false;
    const qint32 frameLen = report.config.frameLen;
    if (build == Build::Lw) {
        lw::Plan plan;
        if (!lw::loadRegisterMap(directory, baseName, frameLen, report.map, plan))
            return false;
        for (const lw::PollRequest& request : plan)
            report.requests << plannedRequest(request);
    } else {
        Plan plan;
        if (!loadRegisterMap(directory, baseName, frameLen, BuildOptions::forBuild(build), report.map, plan))
            return false;
        for (const PollRequest& request : plan)
            report.requests << plannedRequest(request);
    }
    return true;
}

qint64 answerSize(RegCode reg, qint32 quantity)
{
    // Adding 7 rounds up to whole bytes: 10 bits take (10 + 7) / 8 = 2.
    if (isBitType(reg))
        return mbap::kAnswerData + (qint64(quantity) + 7) / 8;
    return mbap::kAnswerData + 2 * qint64(quantity);
}

bool decodesType(Build build, DataTypeCode type)
{
    // The range test relies on TypeBit to TypeLong being consecutive in the enum.
    return build == Build::Lw || (type >= TypeBit && type <= TypeLong);
}

int writeFunction(Build build, const RegisterPoint& point, int valueCount)
{
    // Builds a real frame of zeros and reads its function byte, so the answer follows the frame
    // builders' own choice.
    const ValueList values(valueCount, 0);
    const QByteArray frame =
        build == Build::Lw ? lw::buildControlWrite(point, values).bytes : buildControlWrite(point, values);
    return frame.size() > mbap::kFunction ? quint8(frame[mbap::kFunction]) : 0;
}

namespace {
const struct {
    const char* name;
    Build build;
} kBuildOptionNames[] = {{"regbridge", Build::Regbridge}, {"early", Build::Early}, {"lw", Build::Lw}};
}  // namespace

bool buildFromName(const QString& name, Build& build)
{
    for (const auto& b : kBuildOptionNames)
        if (name == QLatin1String(b.name)) {
            build = b.build;
            return true;
        }
    return false;
}

QString buildOptionName(Build build)
{
    for (const auto& b : kBuildOptionNames)
        if (b.build == build)
            return QLatin1String(b.name);
    return QString();
}
