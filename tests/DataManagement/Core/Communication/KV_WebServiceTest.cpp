// The add-on update check against a loopback admin service over verified TLS.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <boost/filesystem.hpp>

#include "BoundedWait.h"
#include "ClosingListener.h"
#include "Encryption.h"
#include "EnvironmentGuard.h"
#include "KV_RestConstants.h"
#include "KV_WebService.h"
#include "LoopbackSoapService.h"
#include "StringConversions.h"
#include "TempFolder.h"
#include "TestCa.h"
#include "TestManager.h"

namespace test_KV_WebService {

using namespace Korvalith_internal;
using test_support::LoopbackSoapService;

namespace {

// Short names for the two outcomes a finished check ends with in these tests.
const KV_VersionCheckStatus NEWER = KV_VersionCheckStatus::NewerVersionAvailable;
const KV_VersionCheckStatus NOT_NEWER = KV_VersionCheckStatus::NoNewerVersion;

// The plain credential the service should receive. The setting holds it only in scrambled form.
const char* const CREDENTIAL = "adm1n-cr3dential";

// Builds the setting form with Crypt followed by hex encoding, which the web service has to undo
// to send CREDENTIAL.
std::string Scrambled(const std::string& text)
{
    Encryption scrambler;
    return scrambler.CharString2HexString(scrambler.Crypt(text));
}

// Turns the manager's wide strings into narrow ones for comparison with what the service recorded.
std::string Narrow(const std::wstring& text)
{
    return VARZO::StringConversions::WstringToString(text);
}

class WebServiceTest : public ::testing::Test
{
protected:
    // Points every check at the loopback service over TLS that verifies against the test CA. It
    // also clears the development address, stores the scrambled credential and installs the
    // KV_WebService factory.
    void SetUp() override
    {
        environment.Set(SETTING_CA_BUNDLE, test_support::TestCa::Get().CaCertificatePath().c_str());
        environment.Set(KV_WebService::SETTING_URL, service.Root().c_str());
        environment.Set(KV_WebService::SETTING_DEV_URL, nullptr);
        environment.Set(KV_WebService::SETTING_CREDENTIAL, Scrambled(CREDENTIAL).c_str());
        manager.SetAdminServiceFactory(KV_WebService::Factory());
    }

    // Runs one check; the status it ended with.
    KV_VersionCheckStatus Check()
    {
        // The status is read right after starting, so the start call must have finished the
        // request by the time it returns.
        manager.StartGetAvailableAddOnVersion();
        return manager.GetVersionCheckStatus();
    }

    // Declared first, so it is destroyed last and restores the environment after the manager and
    // the service are gone.
    EnvironmentGuard environment;
    LoopbackSoapService service;
    test_support::TestManager manager;
};

// One canned result body, with the status and download location expected after checking it.
struct Answer
{
    const char* result;
    KV_VersionCheckStatus status;
    const char* location;
};

TEST_F(WebServiceTest, AnswersAgainstTheInstalledVersion)
{
    const Answer answers[] = {
        {"<Version>7.0.6.0</Version><Location>https://downloads.example/7.0.6</Location>", NEWER,
         "https://downloads.example/7.0.6"},
        {"<Version>7.1.0.0</Version><Location>https://downloads.example/7.1</Location>", NEWER,
         "https://downloads.example/7.1"},
        {"<Version>7.0.5.1</Version><Location>x</Location>", NEWER, "x"},
        {"<Version>7.0.5.0</Version><Location>same</Location>", NOT_NEWER, "same"},
        {"<Version>7.0.4.9</Version><Location>older</Location>", NOT_NEWER, "older"},
        // Fewer than four parts cannot be compared; the location is still taken.
        {"<Version>7.0.6</Version><Location>three-part</Location>", NOT_NEWER, "three-part"},
        {"<Version>8.0.0.0</Version>", NEWER, ""},
        {"<Location>no-version</Location>", NOT_NEWER, "no-version"},
        {"not XML <at all", NOT_NEWER, ""},
        {"", NOT_NEWER, ""},
    };
    // Before any check has run, the status is NotStarted.
    EXPECT_EQ(manager.GetVersionCheckStatus(), KV_VersionCheckStatus::NotStarted);
    size_t calls = 0;
    for (const Answer& answer : answers)
    {
        SCOPED_TRACE(answer.result);
        service.SetResult(answer.result);
        EXPECT_EQ(Check(), answer.status);
        EXPECT_EQ(Narrow(manager.GetAddOnDownloadUrl()), answer.location);
        // The available version stays empty in every case, even when a newer one is reported.
        EXPECT_TRUE(manager.GetAvailableAddOnVersion().empty());

        const auto received = service.Calls();
        // The count is cumulative, so each check must make exactly one call.
        ASSERT_EQ(received.size(), ++calls);
        EXPECT_TRUE(received.back().wellFormed) << received.back().problem;
        // The service must receive the unscrambled credential.
        EXPECT_EQ(received.back().authentication, CREDENTIAL);
        EXPECT_EQ(received.back().token, Narrow(manager.GetFullClientToken()));
    }
}

TEST_F(WebServiceTest, CredentialSettingMissingOrDamagedSendsAnEmptyOne)
{
    service.SetResult("<Version>7.0.6.0</Version>");
    for (const char* setting : {static_cast<const char*>(nullptr), "", "00FF", "not hex"})
    {
        environment.Set(KV_WebService::SETTING_CREDENTIAL, setting);
        EXPECT_EQ(Check(), NEWER);
        ASSERT_FALSE(service.Calls().empty());
        EXPECT_TRUE(service.Calls().back().wellFormed) << service.Calls().back().problem;
        EXPECT_EQ(service.Calls().back().authentication, "");
    }
}

TEST_F(WebServiceTest, ConnectionsClosedAtOnceAreTriedTwice)
{
    test_support::ClosingListener listener;
    // Points the check at a listener that closes every connection as soon as it is accepted.
    environment.Set(KV_WebService::SETTING_URL, ("https://127.0.0.1:" + std::to_string(listener.Port())).c_str());
    // Preset so the test can show that a failed check clears the location rather than keeping it.
    manager.SetAddOnDownloadUrl(L"kept");
    EXPECT_EQ(Check(), NOT_NEWER);
    // The second connection was made before the call returned; the listener
    // may still be counting it.
    EXPECT_TRUE(test_support::Eventually([&] { return listener.Connections() >= 2; }));
    // Exactly two connections: one retry and no more.
    EXPECT_EQ(listener.Connections(), 2);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"");
}

TEST_F(WebServiceTest, SoapFaultIsNotRepeated)
{
    service.SetResult("<Version>9.0.0.0</Version>");
    service.SetFault(true);
    EXPECT_EQ(Check(), NOT_NEWER);
    EXPECT_EQ(service.Calls().size(), 1u);
}

TEST_F(WebServiceTest, CertificateOfAnUntrustedAuthorityIsRefused)
{
    service.SetResult("<Version>9.0.0.0</Version><Location>never</Location>");
    // Trusting only another authority (or, unset, the system's store) must
    // refuse the test CA's server certificate before any request is sent.
    const std::string systemStore = "/etc/ssl/certs/ca-certificates.crt";
    // The third bundle is the server's own certificate rather than its issuing CA, and it must not
    // verify either.
    for (const char* bundle : {static_cast<const char*>(nullptr), systemStore.c_str(),
                               test_support::TestCa::Get().ServerCertificatePath().c_str()})
    {
        SCOPED_TRACE(bundle != nullptr ? bundle : "system store");
        environment.Set(SETTING_CA_BUNDLE, bundle);
        EXPECT_EQ(Check(), NOT_NEWER);
        // Refusal happens at the handshake, so the service never records a request.
        EXPECT_TRUE(service.Calls().empty());
        EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"");
    }
}

TEST_F(WebServiceTest, CertificateForAnotherHostIsRefused)
{
    service.SetResult("<Version>9.0.0.0</Version>");
    // "127.1" reaches the same server, but the certificate names only
    // localhost and 127.0.0.1.
    const std::string port = service.Root().substr(service.Root().rfind(':'));
    environment.Set(KV_WebService::SETTING_URL, ("https://127.1" + port).c_str());
    EXPECT_EQ(Check(), NOT_NEWER);
    EXPECT_TRUE(service.Calls().empty());

    // With a host the certificate names, the same service is reached, even with a trailing slash.
    environment.Set(KV_WebService::SETTING_URL, ("https://127.0.0.1" + port + "/").c_str());
    EXPECT_EQ(Check(), NEWER);
    EXPECT_EQ(service.Calls().size(), 1u);
}

TEST_F(WebServiceTest, WithoutAServiceAddressNothingIsCalled)
{
    service.SetResult("<Version>9.0.0.0</Version>");
    // Swaps the "https" prefix for "http", keeping the same host and port.
    const std::string plainHttp = "http" + service.Root().substr(5);
    // The development address is no fallback for a missing production one.
    environment.Set(KV_WebService::SETTING_DEV_URL, service.Root().c_str());
    // A null, empty, scheme-only or plain-http address all count as missing. The development
    // address is set, so empty calls show it was not used instead.
    for (const char* url : {static_cast<const char*>(nullptr), "", "https://", plainHttp.c_str()})
    {
        environment.Set(KV_WebService::SETTING_URL, url);
        EXPECT_EQ(Check(), NOT_NEWER);
    }
    EXPECT_TRUE(service.Calls().empty());
}

TEST_F(WebServiceTest, DevelopmentFolderInHomeSwitchesTheAddress)
{
    // A second service with its own location, so the location shows which service answered.
    LoopbackSoapService development;
    service.SetResult("<Version>7.0.6.0</Version><Location>production</Location>");
    development.SetResult("<Version>7.0.6.0</Version><Location>development</Location>");
    environment.Set(KV_WebService::SETTING_DEV_URL, development.Root().c_str());

    test_support::TempFolder home;
    // Points HOME at an empty temporary folder, so the switch depends only on what the test
    // creates there.
    environment.Set("HOME", home.Path().c_str());
    EXPECT_FALSE(KV_WebService::IsDevelopmentSwitchOn());

    // A file of that name is no switch.
    std::ofstream(home / "VARZO_Development") << "x";
    EXPECT_EQ(Check(), NEWER);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"production");

    boost::filesystem::remove(home / "VARZO_Development");
    // Replacing the file with a directory of the same name turns the switch on.
    boost::filesystem::create_directory(home / "VARZO_Development");
    EXPECT_EQ(Check(), NEWER);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"development");
    // Each service received exactly one call, one before the switch and one after.
    EXPECT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(development.Calls().size(), 1u);
}

// A service that never answers, or stops mid-answer, ends the check at its limits.
TEST_F(WebServiceTest, SilentOrStallingServiceEndsTheCheck)
{
    KV_WebService::Limits limits;
    // One-second connect and I/O limits keep the stalls below short.
    limits.connectSeconds = 1;
    limits.ioSeconds = 1;
    manager.SetAdminServiceFactory(KV_WebService::Factory(limits));
    // Preset so the test can show the failed check clears the location.
    manager.SetAddOnDownloadUrl(L"kept");

    test_support::SilentListener silent;
    environment.Set(KV_WebService::SETTING_URL, silent.Root().c_str());
    KV_VersionCheckStatus status = KV_VersionCheckStatus::NotStarted;
    // Runs the check off the test thread, so Finished can bound the wait instead of hanging the
    // test.
    test_support::BoundedThread connecting([&] { status = Check(); });
    EXPECT_TRUE(connecting.Finished());
    connecting.Join();
    EXPECT_EQ(status, NOT_NEWER);

    environment.Set(KV_WebService::SETTING_URL, service.Root().c_str());
    service.SetResult("<Version>9.0.0.0</Version><Location>never</Location>");
    // The service stops partway through its answer.
    service.SetStall(true);
    status = KV_VersionCheckStatus::NotStarted;
    test_support::BoundedThread receiving([&] { status = Check(); });
    EXPECT_TRUE(receiving.Finished());
    // The stalled service is released only after the check has returned, so the I/O limit, not the
    // release, ended the check.
    service.Release();
    receiving.Join();
    EXPECT_EQ(status, NOT_NEWER);
    // The request did arrive, so the stall happened while the answer was being received.
    EXPECT_FALSE(service.Calls().empty());
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"");
}

// The answer cap holds for what a compressed answer inflates to.
TEST_F(WebServiceTest, CompressedAnswerIsCappedAsInflated)
{
    // 2 << 20 adds 2,097,152 filler bytes.
    const std::string large =
        "<Version>7.0.6.0</Version><Location>large</Location><Note>" + std::string(2 << 20, 'x') + "</Note>";
    service.SetResult("<Version>7.0.6.0</Version><Location>small</Location>");
    service.SetGzip(true);
    // A small compressed answer is inflated and read normally.
    EXPECT_EQ(Check(), NEWER);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"small");

    // Two MiB inflated from a few KiB: beyond the default cap of one MiB.
    service.SetResult(large);
    EXPECT_EQ(Check(), NOT_NEWER);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"");

    // Under a larger cap the same answer is read: the cap, nothing else, refused it.
    KV_WebService::Limits limits;
    // 8u << 20 is 8 MiB, well above the roughly 2 MiB the answer inflates to.
    limits.maxAnswerBytes = 8u << 20;
    // The new factory replaces the default limits for the checks that follow.
    manager.SetAdminServiceFactory(KV_WebService::Factory(limits));
    EXPECT_EQ(Check(), NEWER);
    EXPECT_EQ(manager.GetAddOnDownloadUrl(), L"large");
}

} // namespace

} // namespace test_KV_WebService
