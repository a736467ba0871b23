/*
 * Checks how a program's launch name becomes an absolute path, and how that path splits into a
 * directory and a base name. Launch names run through executablePath, and the last test feeds its
 * result to splitExecutablePath. Two tests change the process-wide working directory or PATH and
 * put it back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "process/exe_path.h"

namespace {

struct SplitCase {
    const char* path;
    const char* directory;
    const char* baseName;
};

TEST(ExePath, SplitsDirectoryAndBaseName)
{
    // Backslashes come out as slashes, only a .exe suffix is dropped (pump1.x stays whole), and a
    // program in the root gives an empty directory.
    const SplitCase cases[] = {
        {"D:\\hmi\\drv\\pump1.exe", "D:/hmi/drv", "pump1"},
        {"/opt/hmi/drv/pump1", "/opt/hmi/drv", "pump1"},
        {"/opt/hmi/drv/pump1.exe", "/opt/hmi/drv", "pump1"},
        {"/opt/hmi/drv/pump1.x", "/opt/hmi/drv", "pump1.x"},
        {"/opt/hmi/drv/regbridge-lw", "/opt/hmi/drv", "regbridge-lw"},
        {"/opt/泵站/drv/泵1", "/opt/泵站/drv", "泵1"},
        {"/pump1", "", "pump1"},
    };
    for (const SplitCase& c : cases) {
        const ConfigLocation location = splitExecutablePath(QString::fromUtf8(c.path));
        EXPECT_EQ(location.directory, QString::fromUtf8(c.directory)) << c.path;
        EXPECT_EQ(location.baseName, QString::fromUtf8(c.baseName)) << c.path;
    }
}

TEST(ExePath, RelativePathBecomesAbsoluteWithoutResolvingLinks)
{
    QTemporaryDir dir;
    // The link's target has another name, so a resolved path would not end in pump1 and the
    // comparison would fail.
    ASSERT_TRUE(QFile::link("/bin/true", dir.filePath("pump1")));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString path = executablePath("./pump1", "fallback");
    QDir::setCurrent(saved);
    EXPECT_EQ(path, QDir(dir.path()).absoluteFilePath("pump1"));
}

TEST(ExePath, BareNameIsFoundOnPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link("/bin/true", dir.filePath("pump1")));
    const QByteArray savedPath = qgetenv("PATH");
    // The missing first entry makes the search go on to the second.
    qputenv("PATH", "/nonexistent:" + QFile::encodeName(dir.path()));
    EXPECT_EQ(executablePath("pump1", "fallback"), dir.filePath("pump1"));
    EXPECT_EQ(executablePath("no-such-program-here", "fallback"), QString("fallback"));
    qputenv("PATH", savedPath);
}

TEST(ExePath, NonUtf8DirectoryNameReachesTheLoaderAsText)
{
    // UTF-8 is the file-name encoding here; the GB2312 case of the field is the local code page.
    const QString path = executablePath(QByteArray("/opt/\xe6\xb3\xb5/pump1"), "fallback");
    EXPECT_EQ(splitExecutablePath(path).directory, QString::fromUtf8("/opt/泵"));
}

}  // namespace
