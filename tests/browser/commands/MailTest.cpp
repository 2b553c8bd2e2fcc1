// E-mail attachments: the copies made of each kind of media, their names, the quality clamp, the
// dialog's list limit and clean-up, and the hand-off to a recording stand-in for xdg-email.

#include "Main/browser/commands/MailCopies.h"
#include "Main/browser/commands/SendMailOptionDlg.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Platform/shell/MailHandoff.h"
#include "tests/support/Command.h"
#include "tests/support/OrientedJpeg.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <chrono>

namespace fs = std::filesystem;

namespace {

std::string MakeJpeg(const std::string& path, int w, int h)
{
    CRasterImage image(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / w), p[1] = static_cast<std::uint8_t>(y * 255 / h), p[2] = 128, p[3] = 255;
        }
    EXPECT_EQ(SaveJpeg(&image, path.c_str(), 90), 1);
    return path;
}

// The picture size djpeg reads from a JPEG file: "w h".
std::string JpegSize(const std::string& path)
{
    return RunCommand("djpeg " + ShellQuote(path) + " | head -c 20 | sed -n 2p");
}

// A bin folder whose xdg-email records its arguments, and for each attachment whether it exists
// and the size djpeg decodes (or "-" for no JPEG), and whose xdg-mime names a mail program.
struct SFakeMail
{
    CTempFolder bin;
    std::string record;
    std::unique_ptr<CScopedEnv> path;

    explicit SFakeMail(bool handler = true, bool email = true)
    {
        record = bin.Path("record.txt");
        if (email) {
            bin.Put("xdg-email", "#!/bin/sh\necho \"$@\" >> " + ShellQuote(record) +
                                     "\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = --attach ]; then\n    shift\n"
                                     "    if [ -f \"$1\" ]; then s=$(djpeg \"$1\" 2>/dev/null | head -c 20 | sed -n 2p); echo \"exists ${s:--}\" >> " +
                                     ShellQuote(record) + "; else echo missing >> " + ShellQuote(record) +
                                     "; fi\n  fi\n  shift\ndone\nexit 0\n");
            fs::permissions(bin.Path("xdg-email"), fs::perms::owner_all);
        }
        bin.Put("xdg-mime", handler ? "#!/bin/sh\necho mail.desktop\n" : "#!/bin/sh\nexit 0\n");
        fs::permissions(bin.Path("xdg-mime"), fs::perms::owner_all);
        path = std::make_unique<CScopedEnv>("PATH", (bin.Path() + ":" + std::getenv("PATH")).c_str());
    }
};

} // namespace

TEST(MailCopies, PicturesBecomeJpegCopiesWithUniqueNames)
{
    CTempFolder temp;
    const std::string a = MakeJpeg(temp.Path("a.jpg"), 1600, 1200);
    const std::string c = MakeJpeg(temp.Path("c.jpg"), 1200, 1600);
    int status = 0;
    RunCommand("convert " + ShellQuote(a) + " " + ShellQuote(temp.Path("b.png")), &status);
    ASSERT_EQ(status, 0);
    const std::string b = temp.Path("b.png");
    const std::string out = temp.Path("mail");
    struct SCase
    {
        std::string source, first, second, size;
    };
    for (const SCase& k : {SCase{a, "a.jpg", "a(1).jpg", "800 600\n"}, SCase{b, "b.jpg", "b(1).jpg", "800 600\n"},
                           SCase{c, "c.jpg", "c(1).jpg", "450 600\n"}}) {
        const SMailCopy first = PrepareMailPicture(0, k.source, 2, 80, out);
        const SMailCopy second = PrepareMailPicture(0, k.source, 2, 80, out);
        EXPECT_EQ(first.path, out + "/" + k.first);
        EXPECT_EQ(second.path, out + "/" + k.second);
        EXPECT_TRUE(first.made && second.made);
        EXPECT_EQ(JpegSize(first.path), k.size) << k.source;
    }
    // Full size: the file itself, copied; other kinds: their own file, not copied.
    const SMailCopy whole = PrepareMailPicture(0, b, 0, 80, out);
    EXPECT_EQ(whole.path, out + "/b.png");
    EXPECT_EQ(CTempFolder::Get(whole.path), CTempFolder::Get(b));
    const std::string video = temp.Put("clip.mpg", "not really a video");
    for (int kind : {1, 2}) {
        const SMailCopy own = PrepareMailPicture(kind, video, 2, 80, out);
        EXPECT_EQ(own.path, video);
        EXPECT_FALSE(own.made);
    }
    // A picture that cannot be read gives no file.
    const SMailCopy broken = PrepareMailPicture(0, temp.Put("broken.jpg", "no picture"), 2, 80, out);
    EXPECT_TRUE(broken.path.empty());
    EXPECT_FALSE(fs::exists(out + "/broken.jpg"));
}

TEST(MailCopies, QualityAndSizes)
{
    struct SCase
    {
        int option, quality;
    };
    for (const SCase& c : {SCase{50, 60}, SCase{60, 60}, SCase{80, 80}, SCase{95, 95}, SCase{99, 95}, SCase{-1, 60}})
        EXPECT_EQ(ClampMailQuality(c.option), c.quality) << c.option;
    int w = 0, h = 0;
    MailPictureSize(3, &w, &h);
    EXPECT_EQ(w * 10000 + h, 1024 * 10000 + 768);
    MailPictureSize(7, &w, &h);
    EXPECT_EQ(w + h, 0);
}

// The copies read back: each at the chosen size (djpeg) and written at the chosen quality, as
// ImageMagick estimates it from the file's quantisation tables; options outside 60-95 are clamped.
TEST(MailCopies, CopiesAreWrittenAtTheChosenSizeAndQuality)
{
    CTempFolder temp;
    const std::string wide = MakeJpeg(temp.Path("wide.jpg"), 1600, 1200);
    const std::string tall = MakeJpeg(temp.Path("tall.jpg"), 900, 1600);
    struct SCase
    {
        const std::string& source;
        int choice, quality;
        const char* size;
        const char* readQuality;
    } cases[] = {
        {wide, 1, 60, "640 480\n", "60"},  {wide, 2, 75, "800 600\n", "75"},   {wide, 3, 95, "1024 768\n", "95"},
        {tall, 1, 85, "270 480\n", "85"},  {tall, 3, 99, "432 768\n", "95"},   {wide, 2, 10, "800 600\n", "60"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.choice) + " at " + std::to_string(c.quality));
        const SMailCopy copy = PrepareMailPicture(0, c.source, c.choice, c.quality, temp.Path("mail"));
        ASSERT_TRUE(copy.made);
        EXPECT_EQ(JpegSize(copy.path), c.size);
        EXPECT_EQ(RunCommand("identify -format %Q " + ShellQuote(copy.path)), c.readQuality);
    }
}

// A copy made smaller for the mail holds the picture upright in its pixels, as ImageMagick reads
// them, whichever EXIF orientation the original had; the original stays as it was.
TEST(MailCopies, CopiesOfOrientedPicturesAreUpright)
{
    CTempFolder temp;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string source = MakeOrientedJpeg(temp.Path(), orientation);
        const std::string before = WholeFileBytes(source);
        const SMailCopy copy = PrepareMailPicture(0, source, 1, 90, temp.Path("mail"));
        ASSERT_TRUE(copy.made);
        const std::string decoded = temp.Path("decoded.png");
        RunCommand("convert " + ShellQuote(copy.path) + " " + ShellQuote(decoded));
        std::unique_ptr<CImageBase> picture = LoadImageFile(decoded.c_str(), -1, -1, 0, 32, 0);
        ExpectUprightQuarters(picture.get());
        EXPECT_EQ(WholeFileBytes(source), before);
    }
}

TEST(MailHandoff, AvailableOnlyWithXdgEmailAndAHandler)
{
    {
        CScopedEnv path("PATH", "/nonexistent");
        EXPECT_FALSE(IsMailHandoffAvailable());
    }
    {
        SFakeMail mail(false);
        EXPECT_FALSE(IsMailHandoffAvailable());
    }
    SFakeMail mail;
    EXPECT_TRUE(IsMailHandoffAvailable());
    EXPECT_FALSE(SendMailAttachments({}));
}

TEST(MailDialog, ListLimitCopiesHandOffAndCleanUp)
{
    CTempFolder temp;
    SFakeMail mail;
    std::map<MediaId, std::pair<std::string, int>> media{
        {1, {MakeJpeg(temp.Path("a.jpg"), 1600, 1200), 0}},
        {2, {MakeJpeg(temp.Path("c.jpg"), 1024, 768), 0}},
        {3, {temp.Put("clip.mpg", "video bytes"), 1}},
        {4, {temp.Path("gone.jpg"), 0}}, // missing: left out
    };
    auto lookup = [&media](MediaId id, std::string* path, int* kind) {
        auto it = media.find(id);
        if (it == media.end())
            return false;
        *path = it->second.first, *kind = it->second.second;
        return true;
    };
    std::vector<std::string> made;
    {
        CSendMailOptionDlg dialog(nullptr, lookup, 1, 99);
        EXPECT_EQ(dialog.Quality(), 95);
        EXPECT_EQ(dialog.SetMediaIds(std::vector<MediaId>(101, 1)), 0);
        EXPECT_EQ(dialog.SetMediaIds(std::vector<MediaId>(100, 1)), 1);
        EXPECT_EQ(dialog.SetMediaIds({}), 0);
        ASSERT_EQ(dialog.SetMediaIds({1, 2, 3, 4}), 1);
        dialog.BuildCopies(false);
        const auto& files = dialog.Attachments();
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files[2], media[3].first);
        ASSERT_TRUE(SendMailAttachments(files));
        // The dialog's quality reaches the files it wrote.
        EXPECT_EQ(RunCommand("identify -format %Q " + ShellQuote(files[0])), "95");
        // Every attachment was there at the call, at the chosen size.
        const std::string record = CTempFolder::Get(mail.record);
        EXPECT_EQ(record, "--attach " + files[0] + " --attach " + files[1] + " --attach " + files[2] +
                              "\nexists 640 480\nexists 640 480\nexists -\n");
        made = {files[0], files[1]};
    }
    // Not sent through the dialog: the copies it made go, the video stays.
    for (const std::string& file : made)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(media[3].first));
}

// A storyboard names a file once per clip: the two pieces of a split video and a picture placed
// twice; two media may name one file by a hard link or another spelling of its path. Each file
// goes once, whole, in the order first named.
TEST(MailDialog, AFileOnTheStoryboardTwiceIsAttachedOnce)
{
    CTempFolder temp;
    SFakeMail mail;
    std::string videoBytes(300000, '\0');
    for (std::size_t i = 0; i < videoBytes.size(); ++i)
        videoBytes[i] = static_cast<char>(i * 7 + i / 251);
    std::map<MediaId, std::pair<std::string, int>> media{
        {5, {temp.Put("holiday.mpg", videoBytes), 1}},
        {6, {MakeJpeg(temp.Path("beach.jpg"), 1600, 1200), 0}},
        {7, {temp.Path("beach again.jpg"), 0}},
        {8, {temp.Path(".") + "/./holiday.mpg", 1}},
    };
    fs::create_hard_link(media[6].first, media[7].first);
    auto lookup = [&media](MediaId id, std::string* path, int* kind) {
        *path = media.at(id).first, *kind = media.at(id).second;
        return true;
    };
    CSendMailOptionDlg dialog(nullptr, lookup, 1, 80);
    ASSERT_EQ(dialog.SetMediaIds({5, 5, 6, 7, 8, 5, 6}), 1);
    dialog.BuildCopies(false);
    const auto& files = dialog.Attachments();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], media[5].first) << "the video's own file";
    EXPECT_EQ(CTempFolder::Get(files[0]), videoBytes);
    EXPECT_EQ(fs::path(files[1]).filename(), "beach.jpg") << "no beach(1).jpg";
    EXPECT_EQ(JpegSize(files[1]), "640 480\n");
    ASSERT_TRUE(SendMailAttachments(files));
    EXPECT_EQ(CTempFolder::Get(mail.record), "--attach " + files[0] + " --attach " + files[1] + "\nexists -\nexists 640 480\n");
}

// The same picture sent twice keeps its name: each e-mail has a folder of its own, so the copies
// an earlier e-mail left for the mail program do not rename the next one's. A folder whose e-mail
// was not sent goes with its dialog; one the mail program took stays until it is a day old.
TEST(MailDialog, EachEmailHasItsOwnFolder)
{
    CTempFolder temp;
    const std::string picture = MakeJpeg(temp.Path("Goldfish.jpg"), 1600, 1200);
    auto lookup = [&picture](MediaId, std::string* path, int* kind) {
        *path = picture, *kind = 0;
        return true;
    };
    auto first = std::make_unique<CSendMailOptionDlg>(nullptr, lookup, 1, 80);
    ASSERT_EQ(first->SetMediaIds({7}), 1);
    first->BuildCopies(false);
    CSendMailOptionDlg second(nullptr, lookup, 1, 80);
    ASSERT_EQ(second.SetMediaIds({7}), 1);
    second.BuildCopies(false);
    ASSERT_EQ(first->Attachments().size(), 1u);
    ASSERT_EQ(second.Attachments().size(), 1u);
    const fs::path one = first->Attachments()[0], two = second.Attachments()[0];
    EXPECT_EQ(one.filename(), "Goldfish.jpg");
    EXPECT_EQ(two.filename(), "Goldfish.jpg");
    EXPECT_NE(one.parent_path(), two.parent_path());
    const std::string folder = first->MailFolder();
    first.reset();
    EXPECT_FALSE(fs::exists(folder)) << "the e-mail not sent leaves nothing";
    EXPECT_TRUE(fs::exists(two));
    // Folders of a day ago go; a fresh one and other files stay.
    const std::string base = temp.Path("base");
    for (const char* name : {"mail-old", "mail-new", "mail", "other-old"})
        fs::create_directories(base + "/" + name);
    temp.Put("base/mail-old/a.jpg", "x");
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(25);
    for (const char* name : {"mail-old", "mail", "other-old"})
        fs::last_write_time(base + "/" + name, dayAgo);
    EXPECT_EQ(CSendMailOptionDlg::RemoveOldMailFolders(base, 24), 2);
    EXPECT_FALSE(fs::exists(base + "/mail-old"));
    EXPECT_FALSE(fs::exists(base + "/mail"));
    EXPECT_TRUE(fs::exists(base + "/mail-new"));
    EXPECT_TRUE(fs::exists(base + "/other-old"));
}
