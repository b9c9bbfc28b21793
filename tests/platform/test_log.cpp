#include "Log.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(LogFile, KeepsEveryCategorysMessagesAndStartsAfreshWhenLarge)
{
    ovtest::TempDir dir;
    const QString path = dir.File("Orvane.log");
    ovtest::WriteAll(path, QByteArray(2 * 1024 * 1024, 'x')); // a log left grown too large
    ASSERT_TRUE(InstallLogFile(path));
    qCWarning(lcDirectory) << "the directory cannot be read";
    qCWarning(lcOnline) << "download failed";
    const QByteArray log = ovtest::ReadAll(path);
    EXPECT_FALSE(log.startsWith('x')) << "the old log was not started afresh";
    EXPECT_TRUE(log.contains("warning orvane.directory: the directory cannot be read\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("warning orvane.online: download failed\n")) << log.toStdString();
    EXPECT_FALSE(InstallLogFile(dir.File("no/such/folder/Orvane.log")));
}

} // namespace
