// The checked copies of device imports: names a device gives made safe, free target names, new
// files never replacing old ones, and copies that keep every byte, whichever way the kernel copies.

#include "Main/import/devices/VerifiedCopy.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(VerifiedCopies, NeverReplaceAndRemoveWhatFailed)
{
    CTempFolder folder;
    folder.Put("a.jpg", "one");
    EXPECT_EQ(UniqueTargetName(folder.Path(), "a.jpg"), folder.Path("a_1.jpg"));
    EXPECT_EQ(UniqueTargetName(folder.Path(), "b.jpg"), folder.Path("b.jpg"));
    EXPECT_EQ(UniqueTargetName(folder.Path() + "/", "noext"), folder.Path("noext"));
    // Names from a device never reach outside the folder.
    for (const auto& [given, safe] : std::vector<std::pair<std::string, std::string>>{
             {"../../etc/x.jpg", "x.jpg"}, {"..", "picture"}, {"", "picture"}, {"a\nb.jpg", "a_b.jpg"}, {"dir/", "picture"}})
        EXPECT_EQ(SafeFileName(given), safe) << given;
    std::string error;
    EXPECT_FALSE(WriteFileVerified(folder.Path("a.jpg"), "two", &error)) << "an existing file stays";
    EXPECT_EQ(CTempFolder::Get(folder.Path("a.jpg")), "one");
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_TRUE(WriteFileVerified(folder.Path("c.jpg"), std::string(3 << 20, 'x'), &error));
    EXPECT_EQ(fs::file_size(folder.Path("c.jpg")), 3u << 20);
    EXPECT_TRUE(CopyFileVerified(folder.Path("c.jpg"), folder.Path("d.jpg"), &error));
    EXPECT_EQ(CTempFolder::Get(folder.Path("d.jpg")), CTempFolder::Get(folder.Path("c.jpg")));
    EXPECT_FALSE(CopyFileVerified(folder.Path("missing"), folder.Path("e.jpg"), &error));
    EXPECT_FALSE(fs::exists(folder.Path("e.jpg")));
    EXPECT_FALSE(MoveFileVerified(folder.Path("c.jpg"), folder.Path("d.jpg"), &error)) << "the target exists";
    EXPECT_TRUE(fs::exists(folder.Path("c.jpg")));
    EXPECT_TRUE(MoveFileVerified(folder.Path("c.jpg"), folder.Path("f.jpg"), &error));
    EXPECT_FALSE(fs::exists(folder.Path("c.jpg")));
}

// The copies made in the kernel, on the same file system and from an anonymous file in memory (as
// a camera's picture waits before it is deleted, which the kernel's copy cannot join to a disk
// file), hold every byte of sources larger than one chunk, and of an empty one.
TEST(VerifiedCopies, KernelCopiesKeepEveryByte)
{
    CTempFolder folder;
    std::mt19937 random(7);
    std::string bytes((5 << 20) + 123, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    for (const std::string& content : {bytes, std::string()}) {
        SCOPED_TRACE(content.size());
        const std::string source = folder.Put("source" + std::to_string(content.size()), content);
        const int memory = ::memfd_create("picture", MFD_CLOEXEC);
        ASSERT_GE(memory, 0);
        ASSERT_EQ(::write(memory, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        for (bool verify : {false, true}) {
            const std::string tag = std::to_string(content.size()) + (verify ? "v" : "c");
            std::string error;
            EXPECT_TRUE(verify ? CopyFileVerified(source, folder.Path("copy" + tag), &error)
                               : CopyFileChecked(source, folder.Path("copy" + tag), &error))
                << error;
            EXPECT_TRUE(CopyOpenFile(memory, "camera", folder.Path("memory" + tag), verify, &error)) << error;
            EXPECT_TRUE(CTempFolder::Get(folder.Path("copy" + tag)) == content);
            EXPECT_TRUE(CTempFolder::Get(folder.Path("memory" + tag)) == content);
            EXPECT_FALSE(CopyFileChecked(source, folder.Path("copy" + tag), &error)) << "an existing copy stays";
        }
        ::close(memory);
    }
}
