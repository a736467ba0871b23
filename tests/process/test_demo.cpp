// scripts/demo as CI runs it: both forms for a few seconds, with the programs of this build. The values that
// rtdbctl watches must change between its refreshes, and the control write must reach regsim.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include "support/driver_process.h"

namespace {

// Rows of the watch output start with a variable index; the rest of the row shows its value.
bool someWatchedValueChanges(const QString& output)
{
    QHash<QString, QSet<QString>> rows;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("demo:")))
            continue;
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        bool isIndex = false;
        fields[0].toInt(&isIndex);
        if (isIndex && fields.size() > 1)
            rows[fields[0]].insert(fields.mid(1).join(QLatin1Char(' ')));
    }
    for (const QSet<QString>& values : rows)
        if (values.size() > 1)
            return true;
    return false;
}

class Demo : public ::testing::TestWithParam<const char*> {};

TEST_P(Demo, ShowsChangingValuesAndTheWriteReachingTheSimulator)
{
    // rtdbctl is built with the programs (tools/rtdbctl): without it the build is incomplete.
    ASSERT_TRUE(QFileInfo(programPath("rtdbctl")).isExecutable()) << REGBRIDGE_BIN_DIR "/rtdbctl is missing";
    // The programs of this build, wherever its directory is.
    QStringList arguments = {QStringLiteral(REGBRIDGE_SOURCE_DIR "/scripts/demo"), "--bin", REGBRIDGE_BIN_DIR,
                             "--seconds", "6"};
    if (*GetParam())
        arguments << GetParam();
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start("bash", arguments);
    ASSERT_TRUE(demo.waitForFinished(90000));
    const QString output = QString::fromUtf8(demo.readAll());
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(someWatchedValueChanges(output)) << qPrintable(output);
    EXPECT_TRUE(QRegularExpression("demo: regsim received it: .* write registers? 200 = 1234\n").match(output).hasMatch())
        << qPrintable(output);
    EXPECT_TRUE(output.contains("demo: stopping")) << qPrintable(output);
}

INSTANTIATE_TEST_SUITE_P(BothForms, Demo, ::testing::Values("", "--lw"),
                         [](const auto& info) { return std::string(*info.param ? "Lw" : "Regbridge"); });

}  // namespace
