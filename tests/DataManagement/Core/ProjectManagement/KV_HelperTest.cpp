/*
 * Exercises the KV_Helper string, GUID, URL, version, random-text, binary-copy, locale and folder
 * utilities and KV_Stopwatch with Google Test, mostly by running table-driven cases through one
 * call each and printing the failing input beside the expectation. LocaleGuard swaps the
 * process-wide locale for one scope and restores it on destruction. KV_HelperFolderTest gives
 * every folder test a directory under the home folder. SettableStopwatch writes the stopwatch's
 * tick fields directly, so duration rounding is checked on exact spans rather than on measured
 * time.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <cstring>
#include <locale>
#include <map>
#include <stdexcept>
#include <string>

#include <boost/filesystem.hpp>
#include <sys/stat.h>

#include "KV_Helper.h"
#include "KV_HelperFunctions.h"

namespace test_KV_Helper {

using namespace Korvalith_internal;
namespace fs = boost::filesystem;

namespace {

TEST(KV_HelperTest, RemoveExcessWhiteSpace)
{
    // Each pair is input and expected result: runs of spaces, tabs and newlines collapse to one
    // blank, and leading and trailing ones disappear, so input made only of white space gives an
    // empty string.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"  a \t b  ", L"a b"},
        {L" \t\n ", L""},
        {L"", L""},
        {L"wo\nrd", L"wo rd"},
        {L"one", L"one"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KV_Helper::RemoveExcessWhiteSpace(c.first), c.second) << c.first;
}

TEST(KV_HelperTest, PrepareGuidTrimsLowerCasesAndValidates)
{
    struct Case
    {
        std::wstring input;
        std::wstring after;
        bool valid;
    };
    // The cases show that trimming and lower-casing happen only when the raw input has at least 34
    // characters, since the 33-character one stays as given. The return value is true only when
    // exactly 36 characters remain after trimming; the braced form keeps 38 and fails even though
    // its text is still changed.
    const Case cases[] = {
        {L" 3F2504E0-4F89-11D3-9A0C-0305E82C3", L"3f2504e0-4f89-11d3-9a0c-0305e82c3", false},  // 34 with the blank
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C3", L"3F2504E0-4F89-11D3-9A0C-0305E82C3", false},  // 33: untouched
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C330", L"3f2504e0-4f89-11d3-9a0c-0305e82c330", false},
        {L" 3F2504E0-4F89-11D3-9A0C-0305E82C3301 ", L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
        {std::wstring(40, L' '), L"", false},
        {L"\t{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\n", L"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", false},
    };
    for (const auto& c : cases) {
        // PrepareGuid edits its argument in place, so each case works on a copy and checks both
        // the return value and the changed text.
        std::wstring guid = c.input;
        EXPECT_EQ(KV_Helper::PrepareGuid(guid), c.valid) << c.input;
        EXPECT_EQ(guid, c.after) << c.input;
    }
}

TEST(KV_HelperTest, FormatServerUrlAndClientId)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"  HTTPS://WWW.Example.COM/  ", L"example.com"},
        {L"https://bcf.example.com/api/", L"bcf.example.com/api"},
        {L"https://example.com//", L"example.com/"},
        {L"example.com\\", L"example.com"},
        {L"example.com\\/", L"example.com"},
        {L"example.com/\\", L"example.com/"},
        {L"", L""},
        {L" \t ", L""},
        // Only a leading scheme and a leading "www." go; the same texts further
        // on never choose another host.
        {L"http://server/x?www.other.org", L"server/x?www.other.org"},
        {L"server/www.other.org", L"server/www.other.org"},
        {L"mywww.example.com", L"mywww.example.com"},
        {L"server/x?u=https://other.org", L"server/x?u=https://other.org"},
        {L"https://server/x?u=https://www.other.org", L"server/x?u=https://www.other.org"},
        {L"www.server:8443", L"server:8443"},
        {L"svn+ssh://www.server", L"server"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KV_Helper::FormatServerUrl(c.first), c.second) << c.first;

    // The expected id puts the second argument between a prefix and the server URL as
    // FormatServerUrl formats it, without scheme or trailing slash.
    EXPECT_EQ(KV_Helper::FormatClientId(L"https://bcf.example.com/", L"AC"), L"varzo_client:AC:bcf.example.com");
}

TEST(KV_HelperTest, GetVersionDetailsAndCheckVersion)
{
    struct Case
    {
        std::wstring text;
        bool ok;
        VersionInfo expected;
    };
    // Fewer than four dot-separated fields fail and fields past the fourth are ignored. Each field
    // takes its leading number: " 12" gives 12, "-1" keeps its sign and "3x" gives 3. A field
    // without a number, an empty one included, gives 0.
    const Case cases[] = {
        {L"7.0.5.0", true, {7, 0, 5, 0}},
        {L"1.2.3.4.5", true, {1, 2, 3, 4}},
        {L"a.b.c.d", true, {0, 0, 0, 0}},
        {L" 12.-1.3x.", true, {12, -1, 3, 0}},
        {L"7.0.5", false, {}},
        {L"", false, {}},
    };
    for (const auto& c : cases) {
        // Nines are preset so that a failed parse can be shown to leave the structure unchanged.
        VersionInfo info{9, 9, 9, 9};
        EXPECT_EQ(GetVersionDetails(c.text, info), c.ok) << c.text;
        const VersionInfo want = c.ok ? c.expected : VersionInfo{9, 9, 9, 9};
        // Result 2 means equal, so this compares the parsed value with the expectation, or with
        // the untouched nines after a failure.
        EXPECT_EQ(CheckVersion(info, want), 2) << c.text;
        EXPECT_EQ(info.revision, want.revision) << c.text;
    }

    struct Compare
    {
        VersionInfo first;
        VersionInfo second;
        int result;
    };
    // The first argument newer gives 3, older gives 1 and equal gives 2, with earlier fields
    // deciding first. {8,0,0,0} beats {7,9,9,9} although every later field is lower, and the last
    // field alone decides {7,0,5,1} against {7,0,5,0}.
    const Compare compares[] = {
        {{7, 0, 5, 1}, {7, 0, 5, 0}, 3},
        {{7, 0, 5, 0}, {7, 0, 5, 1}, 1},
        {{8, 0, 0, 0}, {7, 9, 9, 9}, 3},
        {{7, 1, 0, 0}, {7, 0, 9, 9}, 3},
        {{7, 0, 4, 9}, {7, 0, 5, 0}, 1},
        {{7, 0, 5, 0}, {7, 0, 5, 0}, 2},
    };
    for (const auto& c : compares)
        EXPECT_EQ(CheckVersion(c.first, c.second), c.result);
}

TEST(KV_HelperTest, GenerateRandomAlphanumericIsUniformOverTheAlphabet)
{
    // A zero or negative length gives an empty string rather than an error.
    EXPECT_EQ(KV_Helper::GenerateRandomAlphanumeric(0), "");
    EXPECT_EQ(KV_Helper::GenerateRandomAlphanumeric(-5), "");

    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::string verifier = KV_Helper::GenerateRandomAlphanumeric(128);
    ASSERT_EQ(verifier.size(), 128u);
    EXPECT_EQ(verifier.find_first_not_of(alphabet), std::string::npos);
    // Two independent 128-character draws over 62 symbols practically never match, so a match
    // means the output repeats.
    EXPECT_NE(verifier, KV_Helper::GenerateRandomAlphanumeric(128));

    // A byte taken modulo 62 would favour the first eight characters by a
    // quarter; with 10000 expected per character the spread stays far below.
    std::map<char, int> counts;
    // 620000 is 62 times 10000, so each character expects 10000 hits.
    const std::string sample = KV_Helper::GenerateRandomAlphanumeric(620000);
    ASSERT_EQ(sample.size(), 620000u);
    for (const char c : sample)
        ++counts[c];
    // Every one of the 62 characters must appear in the sample, and nothing outside them.
    ASSERT_EQ(counts.size(), 62u);
    int lowest = counts.begin()->second;
    int highest = lowest;
    for (const auto& entry : counts) {
        lowest = std::min(lowest, entry.second);
        highest = std::max(highest, entry.second);
    }
    // The bound is integer arithmetic: with a lowest count of 9800 the highest must stay below
    // 9800 * 115 / 100 = 11270.
    EXPECT_LT(highest, lowest * 115 / 100) << "lowest " << lowest << ", highest " << highest;
}

TEST(KV_HelperTest, OutputLeavesANarrowStandardOutputNarrow)
{
    // A wide write would orient stdout wide and every later printf of the
    // program (the test runner's included) would vanish.
    testing::internal::CaptureStdout();
    // Output is expected to write UTF-8, so the accented e arrives as the two bytes C3 A9 in the
    // captured text.
    Output(L"caf\u00e9 ");
    std::cout.flush();
    std::printf("and after\n");
    std::fflush(stdout);
    EXPECT_EQ("caf\xC3\xA9 and after\n", testing::internal::GetCapturedStdout());
    // fwide with 0 only queries the orientation; zero or below means the stream is unoriented or
    // byte-oriented, not wide.
    EXPECT_LE(std::fwide(stdout, 0), 0);
}

TEST(KV_HelperTest, IsDataDifferent)
{
    const unsigned char a[] = {1, 2, 3};
    const unsigned char b[] = {1, 2, 3};
    const unsigned char c[] = {1, 2, 4};
    struct Case
    {
        const unsigned char* first;
        unsigned firstSize;
        const unsigned char* second;
        unsigned secondSize;
        bool different;
    };
    // The table records that two null pointers count as different even with both sizes zero, while
    // two non-null buffers of size zero count as equal. A size mismatch is a difference even when
    // the shorter range matches.
    const Case cases[] = {
        {nullptr, 0, nullptr, 0, true}, {a, 3, nullptr, 0, true}, {a, 0, b, 0, false},
        {a, 3, b, 3, false},            {a, 3, c, 3, true},       {a, 3, b, 2, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(KV_Helper::IsDataDifferent(k.first, k.firstSize, k.second, k.secondSize), k.different);
}

// Supplies the GetImage and GetThumbnail calls that the snapshot overload of CopyBinaryData makes
// with a buffer and a byte count. An empty text throws, and otherwise at most size bytes are
// copied.
struct FakeSnapShot
{
    std::string image;
    std::string thumbnail;
    void GetImage(char* buffer, unsigned size) { Copy(image, buffer, size, "No image content defined"); }
    void GetThumbnail(char* buffer, unsigned size) { Copy(thumbnail, buffer, size, "No thumbnail content defined"); }
    static void Copy(const std::string& from, char* buffer, unsigned size, const char* error)
    {
        if (from.empty())
            throw std::runtime_error(error);
        std::memcpy(buffer, from.data(), std::min<std::size_t>(size, from.size()));
    }
};

TEST(KV_HelperTest, CopyBinaryDataReplacesTheTargetBuffer)
{
    unsigned char* target = static_cast<unsigned char*>(std::malloc(4));  // freed by the copy
    const unsigned char source[] = {9, 8, 7, 6, 5};
    // After the call target points to a five-byte buffer holding the source bytes, which
    // IsDataDifferent then confirms.
    KV_Helper::CopyBinaryData(&target, source, 5);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(KV_Helper::IsDataDifferent(target, 5, source, 5));

    FakeSnapShot snapshot{"IMAGE", "THUMB"};
    // The final flag picks the image when true and the thumbnail when false, and the count limits
    // how many bytes are taken, so three gives "THU".
    KV_Helper::CopyBinaryData(&target, snapshot, 5, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 5), "IMAGE");
    KV_Helper::CopyBinaryData(&target, snapshot, 3, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 3), "THU");

    // The snapshot's failure passes on; the fresh buffer stays with the caller.
    snapshot.image.clear();
    EXPECT_THROW(KV_Helper::CopyBinaryData(&target, snapshot, 4, true), std::runtime_error);
    EXPECT_NE(target, nullptr);
    std::free(target);
}

// Installs a global locale for one scope and reinstalls the previous one in the destructor, so
// later tests do not inherit the change even when an assertion returns early.
class LocaleGuard
{
public:
    explicit LocaleGuard(const std::locale& locale) : previous(std::locale::global(locale)) {}
    ~LocaleGuard() { std::locale::global(previous); }

private:
    std::locale previous;
};

TEST(KV_HelperTest, CaseAndTrimFollowTheGlobalLocale)
{
    {
        LocaleGuard classic(std::locale::classic());
        // In the classic locale only ASCII letters change case, so the umlauts pass through
        // unchanged.
        EXPECT_EQ(ToLower(L"AbC \u00C4"), L"abc \u00C4");
        EXPECT_EQ(ToUpper(L"aBc \u00E4"), L"ABC \u00E4");
        // Trim strips carriage return, vertical tab and form feed as well as blanks, tabs and
        // newlines.
        EXPECT_EQ(Trim(L" \t\n x y \r\v\f"), L"x y");
        EXPECT_EQ(Trim(L" \t "), L"");
        std::wstring text = L"MiXeD";
        ToLowerInPlace(text);
        EXPECT_EQ(text, L"mixed");
        text = L"\u00A0 a \u00A0";
        TrimInPlace(text);
        EXPECT_EQ(text, L"\u00A0 a \u00A0");  // no-break space is not white space in the classic locale
    }
    std::locale utf8;
    // std::locale throws std::runtime_error for a name the system does not provide, so a system
    // without C.UTF-8 skips the rest instead of failing.
    try {
        utf8 = std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    LocaleGuard guard(utf8);
    // With a UTF-8 locale the same calls also convert the umlauts.
    EXPECT_EQ(ToLower(L"\u00C4BC"), L"\u00E4bc");
    EXPECT_EQ(ToUpper(L"\u00E4bc"), L"\u00C4BC");
}

class KV_HelperFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every folder test works under "folders" in the home directory, created with any missing
        // parents before each test.
        root = fs::path(std::getenv("HOME")) / "folders";
        fs::create_directories(root);
    }
    static mode_t Mode(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // The mask keeps the permission bits plus set-user-id, set-group-id and sticky, and drops
        // the file-type bits of st_mode.
        return info.st_mode & 07777;
    }
    static std::wstring Wide(const fs::path& path) { return path.wstring(); }
    fs::path root;
};

TEST_F(KV_HelperFolderTest, PermissionsAreAddedForTheOwnerOnly)
{
    // A missing folder makes the call return false rather than creating it.
    EXPECT_FALSE(EnsureFolderHasReadWritePermissionsForAll(Wide(root / "missing")));

    const struct
    {
        mode_t before;
        mode_t after;
    } cases[] = {{0700, 0700}, {0500, 0700}, {0000, 0700}, {0750, 0750}};
    for (const auto& c : cases) {
        const fs::path folder = root / ("mode" + std::to_string(c.before));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
        EXPECT_TRUE(EnsureFolderHasReadWritePermissionsForAll(Wide(folder)));
        EXPECT_EQ(Mode(folder), c.after) << std::oct << c.before;
    }
}

TEST_F(KV_HelperFolderTest, EnsureFolderExistsCreatesOneLevel)
{
    const fs::path folder = root / "cache \u00E9";
    ASSERT_TRUE(EnsureFolderExistsWithReadWritePermissionsForAll(Wide(folder)));
    EXPECT_TRUE(fs::is_directory(folder));
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With umask 022 this expects 0755, and with umask 077 it expects 0700.
    EXPECT_EQ(Mode(folder), (0777u & ~mask) | 0700u);  // nothing beyond what the user's umask allows
    EXPECT_TRUE(EnsureFolderExistsWithReadWritePermissionsForAll(Wide(folder)));  // already there

    // Only the last level is created: a missing parent makes the call fail and leaves nothing
    // behind.
    EXPECT_FALSE(EnsureFolderExistsWithReadWritePermissionsForAll(Wide(root / "no" / "parent")));
    EXPECT_FALSE(fs::exists(root / "no"));

    const fs::path file = root / "plain-file";
    fs::ofstream(file) << "x";
    // An existing regular file at the path is a failure, and the file is kept.
    EXPECT_FALSE(EnsureFolderExistsWithReadWritePermissionsForAll(Wide(file)));
    EXPECT_TRUE(fs::is_regular_file(file));
}

// SetSpan writes start and stop ticks and marks the watch stopped, so the duration getters read
// exactly the given span.
class SettableStopwatch : public KV_Stopwatch
{
public:
    void SetSpan(std::uint64_t ticks)
    {
        startTicks = 1000;
        stopTicks = 1000 + ticks;
        stopped = true;
    }
    std::int64_t TicksPerSecond() const { return ticksPerSecond; }
};

TEST(KV_StopwatchTest, DurationsRoundToTheNearestUnit)
{
    SettableStopwatch watch;
    ASSERT_GT(watch.TicksPerSecond(), 0);
    // With 1,000,000,000 ticks per second, perMilli is 1,000,000: a span of 500,000 ticks rounds
    // up to 1 ms and 499,999 rounds down to 0.
    const std::int64_t perMilli = watch.TicksPerSecond() / 1000;
    watch.SetSpan(perMilli / 2);
    EXPECT_EQ(watch.GetDurationMilliSec(), 1);
    watch.SetSpan(perMilli / 2 - 1);
    EXPECT_EQ(watch.GetDurationMilliSec(), 0);
    watch.SetSpan(3 * perMilli);
    EXPECT_EQ(watch.GetDurationMilliSec(), 3);
    // A whole number of milliseconds converts exactly to microseconds and nanoseconds.
    EXPECT_EQ(watch.GetDurationMicroSec(), 3000);
    EXPECT_EQ(watch.GetDurationNanoSec(), 3000000);
}

TEST(KV_StopwatchTest, StoppedWatchKeepsItsDuration)
{
    KV_Stopwatch watch;
    watch.Start();
    watch.Stop();
    // Repeated reads after Stop must return the same values, so the span stays fixed once the
    // watch is stopped.
    const std::int64_t ticks = watch.GetElapsedTicks();
    const std::int64_t nanos = watch.GetDurationNanoSec();
    EXPECT_GE(ticks, 0);
    EXPECT_EQ(watch.GetElapsedTicks(), ticks);
    EXPECT_EQ(watch.GetDurationNanoSec(), nanos);
    watch.Start();
    // Restarting a stopped watch must not give a negative elapsed count.
    EXPECT_GE(watch.GetElapsedTicks(), 0);
}

} // namespace

} // namespace test_KV_Helper
