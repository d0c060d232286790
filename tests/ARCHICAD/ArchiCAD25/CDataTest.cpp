/*
 * Tests the settings store behind CData. This covers reading the ini-style file under
 * XDG_CONFIG_HOME, defaults drawn from the locale variables, setter normalisation, saving in a
 * fixed line order, and files that cannot or should not be read. Each test starts with the
 * settings folder removed and CData's cached values forgotten, under a French LANG so defaults
 * taken from the system language show as fr. GetSettings loads the file before the getters are
 * used. SaveSettings writes a whole new owner-only file, first moving any unreadable or
 * non-regular file aside; TakeSetAsideName hands out that name once.
 */
#include "CData.h"
#include "CFile.h"

#include "support/EnvironmentGuard.h"
#include "support/PaletteFixture.h"
#include "support/TestFifo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace test_CData {

namespace {

namespace fs = boost::filesystem;

std::string Folder()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varzo/Topiqa";
}

std::string File()
{
    return Folder() + "/Topiqa2-0.ini";
}

// Read in binary, so bytes and line endings compare exactly.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class Settings : public ::testing::Test
{
protected:
    // LANG fr_FR.UTF-8 with the other two locale variables unset makes fr the language default
    // wherever a file gives none.
    void SetUp() override
    {
        environment.Set("LC_ALL", nullptr);
        environment.Set("LC_MESSAGES", nullptr);
        environment.Set("LANG", "fr_FR.UTF-8");
        fs::remove_all(Folder());
        CData::Forget();
    }
    void TearDown() override { CData::Forget(); }

    // Binary mode with truncation writes the content byte for byte, so a \r\n line reaches the
    // reader unchanged.
    void WriteFile(const std::string& content)
    {
        fs::create_directories(Folder());
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << content;
    }

    EnvironmentGuard environment;
};

std::string Text(const GS::UniString& text)
{
    return text.ToUtf8();
}

// A ';' follows every entry, so an empty list joins to an empty string and two entries to "a;b;".
std::string Join(const GS::Array<GS::UniString>& texts)
{
    std::string joined;
    for (const GS::UniString& text : texts)
        joined += text.ToUtf8() + ";";
    return joined;
}

TEST_F(Settings, FileTextsGiveValues)
{
    const std::string home = std::getenv("HOME");
    // Each case writes file content, then reads one getter result as text. A bare [settings] gives
    // fr, HOME, 0x0, "From active view", LinkObjects 1, Minimized 0, port 80 and proxy off. Only
    // the first Language line counts; "DE" gives en, "Language =de" is another key so fr stays,
    // and spaces and \r around a line are dropped. Values outside the accepted set fall back, so
    // "shaded view", LinkObjects=0 and Minimized=3 read as defaults, while "Hidden line", 3 and 2
    // are kept.
    const struct
    {
        const char* content;
        std::function<std::string()> read;
        std::string expected;
    } cases[] = {
        {"[settings]\n", [] { return Text(CData::GetLanguage()); }, "fr"},
        {"[settings]\n", [] { return Text(CData::GetLastDirectoryUsed()); }, home},
        {"[settings]\n", [] { return Text(CData::GetMainDialogWidth() + "x" + CData::GetMainDialogHeight()); }, "0x0"},
        {"[settings]\n", [] { return Text(CData::GetViewSetting() + "|" + CData::GetLinkObjects() + "|" +
                                          CData::GetMinimizedState() + "|" + CData::GetProxyPort()); },
         "From active view|1|0|80"},
        {"[settings]\n", [] { return std::to_string(CData::GetProxyEnabled()); }, "0"},
        {"Language=de\nLanguage=fr\n", [] { return Text(CData::GetLanguage()); }, "de"},
        {"Language=DE\n", [] { return Text(CData::GetLanguage()); }, "en"},
        {"Language =de\n", [] { return Text(CData::GetLanguage()); }, "fr"},
        {"  Language=ja  \r\n", [] { return Text(CData::GetLanguage()); }, "ja"},
        {"ViewSetting=shaded view\nLinkObjects=0\nMinimized=3\n",
         [] { return Text(CData::GetViewSetting() + "|" + CData::GetLinkObjects() + "|" + CData::GetMinimizedState()); },
         "From active view|1|0"},
        {"ViewSetting=Hidden line\nLinkObjects=3\nMinimized=2\n",
         [] { return Text(CData::GetViewSetting() + "|" + CData::GetLinkObjects() + "|" + CData::GetMinimizedState()); },
         "Hidden line|3|2"},
        {"=x\nnoequals\nProxyService=http://proxy?a=b\n", [] { return Text(CData::GetProxyService()); },
         "http://proxy?a=b"},
        {"Service=server.example\n", [] { return std::to_string(CData::GetProxyEnabled()); }, "1"},
        {"Service=  \n", [] { return std::to_string(CData::GetProxyEnabled()); }, "0"},
        {"Service=server.example\nProxyEnabled=0\n", [] { return std::to_string(CData::GetProxyEnabled()); }, "0"},
        {"ProxyEnabled=yes\n", [] { return std::to_string(CData::GetProxyEnabled()); }, "0"},
        {"MRU1=/a.bcf\nMRU3=/c.bcf\nMRU11=/k.bcf\nMRU2=\n", [] { return Join(CData::GetMRUs()); }, "/a.bcf;/c.bcf;"},
        {"MRU_SERVICE2=two\nMRU_SERVICE6=six\n",
         [] { return std::to_string(CData::GetMRUs_Connect().GetSize()) + Text(CData::GetMRUs_Connect()[0].sService); },
         "1two"},
        {"MRU_PROJECT_PROJECTNAME1=no service\nMRU_PROJECT_SERVICE2=srv\nMRU_PROJECT_FAVORITES_INDEX2=5\n"
         "MRU_PROJECT_AREA_INDEX2=abc\nMRU_PROJECT_SHOW_ACTIVE2=true\n",
         [] {
             // The project with no service is dropped, so the service-2 entry comes first. Its
             // favourites index 5 reads back as -1, area "abc" as 0 and show-active "true" as 0,
             // while milestone -1 and deadline 0 are defaults.
             const auto projects = CData::GetMRUs_Project();
             const CData::ProjectInfo& p = projects[0];
             return std::to_string(projects.GetSize()) + "|" + std::to_string(p.iFavoritesIndex) + "|" +
                    std::to_string(p.iAreaIndex) + "|" + std::to_string(p.iMilestoneIndex) + "|" +
                    std::to_string(p.bShowActive) + "|" + std::to_string(p.iDeadline);
         },
         "1|-1|0|-1|0|0"},
        {"CommentHeader1=3\nCommentHeader2=99999\nCommentHeader3=100\nCommentHeader4=x\nCommentHeader5=200\n",
         [] {
             // Header 3 and "x" read as 15, 99999 as 2000, and 100 stays; the fifth header, 200,
             // is not returned.
             std::string widths;
             for (const short width : CData::GetCommentHeaders())
                 widths += std::to_string(width) + ";";
             return widths;
         },
         "15;2000;100;15;"},
        {"ProxyPassword=ABC\n", [] { return Text(CData::GetProxyPassword()); }, ""},
        {"ProxyPassword=00112233445566778899\n", [] { return Text(CData::GetProxyPassword()); }, ""},
    };
    // Forgetting before each write makes GetSettings read the new file, not cached values. A line
    // with no key or no '=' is skipped, and a value keeps any later '='. A non-blank Service turns
    // the proxy on unless ProxyEnabled=0, and "yes" counts as off. MRU1 and MRU3 are kept in
    // order, MRU11 and the empty MRU2 are not, and MRU_SERVICE6 is dropped while MRU_SERVICE2
    // stays. A password that does not decode reads as empty.
    for (const auto& c : cases) {
        CData::Forget();
        WriteFile(c.content);
        EXPECT_TRUE(CData::GetSettings());
        EXPECT_EQ(c.read(), c.expected) << c.content;
    }
}

// With no file at all, width and last directory stay empty, unlike the 0x0 and HOME that an empty
// [settings] gives. Language and LinkObjects still have defaults, and reading creates no file.
TEST_F(Settings, WithoutAFileTheFileDefaultsApply)
{
    CData::GetSettings();
    EXPECT_EQ(CData::GetLanguage(), GS::UniString("fr"));
    EXPECT_TRUE(CData::GetLastDirectoryUsed().IsEmpty());
    EXPECT_TRUE(CData::GetMainDialogWidth().IsEmpty());
    EXPECT_FALSE(CData::GetProxyEnabled());
    EXPECT_EQ(CData::GetLinkObjects(), GS::UniString("1"));
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(Settings, SystemLanguageFromTheEnvironment)
{
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset. The
    // language is the part before '_', '.' or '@', so es@euro gives es. C, POSIX, C.UTF-8 and an
    // unset LANG give an empty language.
    const struct
    {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, "nl_NL", "de_DE", "nl"}, {"pt", "nl_NL", "de", "pt"},
        {"", "", "ja_JP.eucJP", "ja"},           {nullptr, nullptr, "es@euro", "es"}, {nullptr, nullptr, "C", ""},
        {"POSIX", nullptr, "de_DE", ""},         {nullptr, nullptr, nullptr, ""},     {nullptr, nullptr, "C.UTF-8", ""},
    };
    for (const auto& c : cases) {
        environment.Set("LC_ALL", c.all);
        environment.Set("LC_MESSAGES", c.messages);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(CData::GetSystemLanguage(), GS::UniString(c.expected)) << (c.lang ? c.lang : "unset");
    }
    // A system language of sv is expected to make the language default en, where fr stayed fr.
    environment.Set("LANG", "sv_SE.UTF-8");
    CData::GetSettings();
    EXPECT_EQ(CData::GetLanguage(), GS::UniString("en"));
}

TEST_F(Settings, SettersTrimAndLowerCase)
{
    CData::GetSettings();
    // Language and service are trimmed, and the language is lower-cased, so " DE " becomes de.
    CData::SetLanguage(" DE ");
    CData::SetService("  srv  ");
    CData::SetViewSetting(" Wireframe ");
    EXPECT_EQ(CData::GetLanguage(), GS::UniString("de"));
    EXPECT_EQ(CData::GetService(), GS::UniString("srv"));
    // The view setting is stored as given, spaces included.
    EXPECT_EQ(CData::GetViewSetting(), GS::UniString(" Wireframe "));
    CData::SetLanguage("custom");
    // The custom language is expected to give en for URLs.
    EXPECT_EQ(CData::GetUrlLanguage(), GS::UniString("en"));
}

TEST_F(Settings, SaveWritesTheOrderAndReadsBackWhole)
{
    CData::GetSettings();
    CData::SetLanguage("de");
    CData::SetProxyPassword("p\u00e4ss word");
    CData::SetMRUs({"/x/1.bcf", "/x/2.bcf"});
    CData::SetMRUs_Connect({CData::ConnectInfo{"a.example"}});
    CData::ProjectInfo project;
    project.sService = "a.example";
    project.sProjectGuid = "guid";
    // A 5000-character token that also holds '=' checks that long values and inner '=' survive a
    // save and a read.
    project.sRefreshToken = std::string(5000, 't') + "=end";
    // The test expects favourites index 7 to be written and read back as -1.
    project.iFavoritesIndex = 7;
    project.bShowClosed = true;
    project.iDeadline = 86400;
    CData::SetMRUs_Project({project});
    CData::SetCommentHeaders({120, 300});
    ASSERT_TRUE(CData::SaveSettings());

    const std::string written = Read(File());
    EXPECT_EQ(written.substr(0, 11), "[settings]\n");
    const char* const order[] = {"LastStartedVersion=", "LastDirectoryUsed=", "ViewSetting=", "LinkObjects=",
                                 "Minimized=", "Language=de", "LoginName=", "LoginNameOffline=", "Service=",
                                 "Dialogwidth=", "Dialogheight=", "ProxyPort=80", "ProxyLoginName=", "ProxyPassword=",
                                 "ProxyService=", "ProxyEnabled=0", "MRU1=/x/1.bcf", "MRU2=/x/2.bcf",
                                 "MRU_SERVICE1=a.example", "MRU_PROJECT_SERVICE1=a.example",
                                 "MRU_PROJECT_REFRESHTOKEN1=ttt", "MRU_PROJECT_FAVORITES_INDEX1=-1",
                                 "MRU_PROJECT_DEADLINE1=86400", "CommentHeader1=120", "CommentHeader2=300"};
    // Each search starts one past the previous match, so the lines must appear in this order. The
    // leading \n requires each one to start a line, and "ttt" only needs to match the start of the
    // token.
    std::size_t at = 0;
    for (const char* line : order) {
        const std::size_t found = written.find(std::string("\n") + line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + 1;
    }
    // The password's plain text must not appear in the file, yet it reads back whole.
    EXPECT_EQ(written.find("p\u00e4ss"), std::string::npos);

    CData::Forget();
    CData::GetSettings();
    EXPECT_EQ(CData::GetProxyPassword(), GS::UniString("p\u00e4ss word"));
    ASSERT_EQ(CData::GetMRUs_Project().GetSize(), 1u);
    const CData::ProjectInfo back = CData::GetMRUs_Project()[0];
    EXPECT_EQ(back.sRefreshToken, project.sRefreshToken);
    EXPECT_EQ(back.iFavoritesIndex, -1);
    EXPECT_TRUE(back.bShowClosed);
    EXPECT_EQ(CData::GetCommentHeaders(), (GS::Array<short>{120, 300}));

    ASSERT_TRUE(CData::SaveSettings());
    ASSERT_TRUE(CData::SaveSettings());
    // Two more saves after a read-back give exactly the first file's bytes, so a round trip
    // changes nothing.
    EXPECT_EQ(Read(File()), written);
}

// A list stored before the paths were kept absolute may name a file twice; read or set, one entry stays per file.
TEST_F(Settings, RecentFilesKeepOneAbsoluteNormalisedEntryPerFile)
{
    // The relative sample.bcf resolves against the current folder and matches MRU2, so one entry
    // stays. /x/./a/../b.bcf becomes /x/b.bcf, /X/B.BCF counts as that same file, the blank entry
    // goes, and /x//c.bcf becomes /x/c.bcf.
    const std::string here = fs::current_path().string();
    WriteFile("MRU1=sample.bcf\nMRU2=" + here
              + "/sample.bcf\nMRU3=/x/./a/../b.bcf\nMRU4=/X/B.BCF\nMRU5=  \n"
                "MRU6=/x//c.bcf\n");
    CData::GetSettings();
    EXPECT_EQ(Join(CData::GetMRUs()), here + "/sample.bcf;/x/b.bcf;/x/c.bcf;");

    // The first entry of a file stays; ten at most.
    GS::Array<GS::UniString> files{"/d/0.bcf", "/d/sub/../0.bcf"};
    // There are twelve paths, but /d/sub/../0.bcf repeats /d/0.bcf, leaving eleven files; only ten
    // stay, so /d/10.bcf is dropped.
    for (int i = 1; i <= 10; ++i)
        files.Push(GS::UniString("/d/" + std::to_string(i) + ".bcf"));
    CData::SetMRUs(files);
    const GS::Array<GS::UniString> kept = CData::GetMRUs();
    ASSERT_EQ(kept.GetSize(), 10u);
    EXPECT_EQ(Text(kept[0]), "/d/0.bcf");
    EXPECT_EQ(Text(kept[1]), "/d/1.bcf");
    EXPECT_EQ(Text(kept[9]), "/d/9.bcf");
}

TEST_F(Settings, EmptyPasswordWritesNoLine)
{
    CData::GetSettings();
    ASSERT_TRUE(CData::SaveSettings());
    EXPECT_EQ(Read(File()).find("ProxyPassword"), std::string::npos);
}

TEST_F(Settings, FileIsOwnerOnlyEvenOverAWiderOlderOne)
{
    WriteFile("Language=nl\n");
    // The older file and folder start wider (0644 and 0755), and the save must narrow them to 0600
    // and 0700 while keeping the Language value read from them.
    chmod(File().c_str(), 0644);
    chmod(Folder().c_str(), 0755);
    CData::GetSettings();
    ASSERT_TRUE(CData::SaveSettings());
    struct stat info;
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Read(File()).find("Language=nl\n") != std::string::npos, true);
    // No scratch file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

TEST_F(Settings, UnreadableContentIsSetAsideBeforeSaving)
{
    // Service holds bytes the reader cannot take. That line alone reads as empty, while the lines
    // around it are still read.
    const std::string original = "Language=de\nService=\xFF\xFE broken\nMRU1=/kept.bcf\n";
    WriteFile(original);
    CData::GetSettings();
    EXPECT_EQ(CData::GetLanguage(), GS::UniString("de"));
    EXPECT_TRUE(CData::GetService().IsEmpty());
    EXPECT_EQ(CData::GetMRUs(), (GS::Array<GS::UniString>{"/kept.bcf"}));
    ASSERT_TRUE(CData::SaveSettings());
    // The save moves the original aside byte for byte before writing the new file.
    EXPECT_EQ(Read(File() + ".unreadable"), original);
    EXPECT_NE(Read(File()).find("Language=de\n"), std::string::npos);
    // Its new name is handed out once, for telling the user.
    EXPECT_EQ(Text(CData::TakeSetAsideName()), File() + ".unreadable");
    EXPECT_TRUE(CData::TakeSetAsideName().IsEmpty());
    // The next save replaces the file and keeps the set-aside one.
    ASSERT_TRUE(CData::SaveSettings());
    EXPECT_EQ(Read(File() + ".unreadable"), original);
    EXPECT_FALSE(fs::exists(File() + ".unreadable-1"));
    EXPECT_TRUE(CData::TakeSetAsideName().IsEmpty());

    // A further unreadable file does not replace the one kept before.
    CData::Forget();
    // The file is unreadable again, but .unreadable is taken, so this one goes to .unreadable-1.
    WriteFile(original);
    CData::GetSettings();
    ASSERT_TRUE(CData::SaveSettings());
    EXPECT_EQ(Read(File() + ".unreadable-1"), original);
    EXPECT_EQ(Text(CData::TakeSetAsideName()), File() + ".unreadable-1");

    CData::Forget();
    fs::remove_all(Folder());
    // A directory at the settings path reads as defaults, and the save moves the whole directory
    // aside before writing a regular file.
    fs::create_directories(File());
    CData::GetSettings();
    EXPECT_EQ(CData::GetLanguage(), GS::UniString("fr"));
    ASSERT_TRUE(CData::SaveSettings());
    EXPECT_TRUE(fs::is_directory(File() + ".unreadable"));
    EXPECT_TRUE(fs::is_regular_file(File()));
}

} // namespace

namespace {

// A link at the settings path is read through, but saving puts a file of our
// own in its place: the link's target is never written.
TEST_F(Settings, ALinkedSettingsFileIsReplacedAndItsTargetLeftAlone)
{
    const std::string elsewhere = std::string(std::getenv("HOME")) + "/dotfiles/Topiqa2-0.ini";
    fs::create_directories(fs::path(elsewhere).parent_path());
    std::ofstream(elsewhere) << "Language=nl\n";
    chmod(elsewhere.c_str(), 0644);
    fs::create_directories(Folder());
    // The settings path is a link to a file elsewhere with mode 0644 and a Language line.
    fs::create_symlink(elsewhere, File());
    CData::GetSettings();
    EXPECT_EQ(CData::GetLanguage(), GS::UniString("nl"));
    CData::SetLanguage("pt");
    ASSERT_TRUE(CData::SaveSettings());

    // After saving, the path is a regular 0600 file, not the link, and the target keeps its
    // content and mode. Since the target was read normally, nothing is set aside.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File())));
    EXPECT_NE(Read(File()).find("Language=pt\n"), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Read(elsewhere), "Language=nl\n");
    ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(File() + ".unreadable")));
    EXPECT_TRUE(CData::TakeSetAsideName().IsEmpty());
}

} // namespace

namespace {

// What is at the settings path is no regular file of the user's, or too large:
// start-up neither hangs nor reads it, says why, and the first save keeps it
// aside, untouched, before writing a whole new file.
TEST_F(Settings, NoRegularFileOfTheUsersIsReadNorLost)
{
    // atCap is exactly cap bytes: the Language line, cap minus its length minus one '#'
    // characters, and a closing newline. The over-limit case adds one more '#'.
    const std::size_t cap = GsLib::GsIO::CFile::MaxSmallFileBytes;
    const std::string home = std::getenv("HOME");
    const std::string line = "Language=de\n";
    const std::string atCap = line + std::string(cap - line.size() - 1, '#') + "\n";
    const struct
    {
        const char* name;
        std::function<void()> make;
        // Links and FIFOs at the path are refused, and so is a file over the limit; the sparse
        // case reaches 1 GiB through truncate without writing data. A file at the limit is read.
        // Another user's file is only expected to be refused when the test runs as root and can
        // chown it; otherwise it is read.
        const char* reason; // empty: the file is read
    } cases[] = {
        {"a FIFO", [] { mkfifo(File().c_str(), 0600); }, "not a regular file"},
        {"a link to a FIFO",
         [&] {
             mkfifo((home + "/elsewhere-fifo").c_str(), 0600);
             fs::create_symlink(home + "/elsewhere-fifo", File());
         },
         "link"},
        {"a link to nothing", [] { fs::create_symlink("/nonexistent/Topiqa2-0.ini", File()); }, "link"},
        {"a device", [] { fs::create_symlink("/dev/zero", File()); }, "link"},
        {"one byte over the limit", [&] { std::ofstream(File(), std::ios::binary) << atCap << "#"; }, "larger than"},
        {"a sparse gigabyte",
         [] {
             std::ofstream{File()};
             ASSERT_EQ(truncate(File().c_str(), 1L << 30), 0);
         },
         "larger than"},
        {"at the limit", [&] { std::ofstream(File(), std::ios::binary) << atCap; }, ""},
        {"another user's file",
         [&] {
             std::ofstream(File(), std::ios::binary) << line;
             if (geteuid() == 0)
             {
                 ASSERT_EQ(chown(File().c_str(), 65534, 65534), 0);
             }
         },
         geteuid() == 0 ? "another user" : ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        fs::remove(home + "/elsewhere-fifo");
        fs::create_directories(Folder());
        c.make();
        CData::Forget();
        // The FIFO helper is built on the settings path, and reading must return without blocking
        // even when a FIFO sits there.
        test_support::TestFifo fifo(File());
        EXPECT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [] { CData::GetSettings(); }));
        const std::string problem = CData::GetReadProblem().ToUtf8();
        // An empty reason marks a case whose file is read: language de and no problem text.
        if (*c.reason == 0)
        {
            EXPECT_EQ(CData::GetLanguage(), GS::UniString("de"));
            EXPECT_TRUE(problem.empty()) << problem;
            continue;
        }
        // A refused case falls back to fr, and the problem text gives both the reason and the
        // path.
        EXPECT_EQ(CData::GetLanguage(), GS::UniString("fr"));
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_NE(problem.find(File()), std::string::npos) << problem;
        struct stat before;
        // lstat looks at the path itself, not at a link's target, so equal inode and size show
        // that the very same entry was moved aside.
        ASSERT_EQ(lstat(File().c_str(), &before), 0);
        ASSERT_TRUE(test_support::ReturnsWithoutBlocking(fifo, [] { ASSERT_TRUE(CData::SaveSettings()); }));
        struct stat aside;
        ASSERT_EQ(lstat((File() + ".unreadable").c_str(), &aside), 0);
        EXPECT_EQ(aside.st_ino, before.st_ino);
        EXPECT_EQ(aside.st_size, before.st_size);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File())));
        // After the move, a fresh regular file holds the fallback language fr.
        EXPECT_NE(Read(File()).find("Language=fr\n"), std::string::npos);
        EXPECT_EQ(Text(CData::TakeSetAsideName()), File() + ".unreadable");
    }
}

} // namespace

namespace {

class SettingsInPalette : public test_support::PaletteFixture
{
};

// The palette's first save keeps an unreadable settings file aside; the user
// is told its new name then, and not again at the next opening.
TEST_F(SettingsInPalette, AnUnreadableSettingsFileIsToldOnceWithItsNewName)
{
    // The Service line is unreadable, so opening the palette and its first save move the file
    // aside.
    test_support::WriteFile(SettingsFile(), "Language=en\nService=\xFF\n");
    CData::Forget();
    const std::size_t before = Host::Driver::Alerts().size();
    ASSERT_EQ(Open(), DlgMain::DialogId);
    // Exactly one new alert is expected, and it names the set-aside file in quotes.
    ASSERT_EQ(Host::Driver::Alerts().size(), before + 1);
    const std::string told = Host::Driver::Alerts().back().largeText.ToUtf8();
    EXPECT_NE(told.find("\"" + SettingsFile() + ".unreadable\""), std::string::npos) << told;
    EXPECT_EQ(Read(SettingsFile() + ".unreadable"), "Language=en\nService=\xFF\n");

    Host::Driver::RequestClose(palette);
    ASSERT_FALSE(DGIsDialogOpen(palette));
    ASSERT_EQ(Open(), DlgMain::DialogId);
    // The set-aside name was already handed out once, so reopening the palette shows no further
    // alert.
    EXPECT_EQ(Host::Driver::Alerts().size(), before + 1);
}

} // namespace

} // namespace test_CData
