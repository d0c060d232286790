/*
 * Runs the loopback program as a child process and checks it from the outside: it prints its
 * settings, serves the BCF API over TLS verified by the CA file it wrote, keeps the topic updates
 * it takes, and exits when its input closes. LoopbackChild owns the child and the parent's ends of
 * both pipes. A test first reads Settings, then talks to the server through VerifyingClient, then
 * calls CloseInput and ExitCode in that order, since the program serves until its standard input
 * closes. Without a folder argument the program prints no settings and exits with 2.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "BoundedWait.h"
#include "Spawn.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace test_LoopbackProgram {

namespace {

// The loopback program as a child, its standard input and output on pipes.
class LoopbackChild
{
public:
    explicit LoopbackChild(std::vector<std::string> arguments)
    {
        int input[2];
        int output[2];
        // If either pipe cannot be made, the constructor returns with child still -1, so Started
        // reports false.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        // The program path goes first, so the test's own arguments follow it as the program's
        // arguments.
        arguments.insert(arguments.begin(), test_support::BuiltProgram("topiqa_loopback"));
        child = test_support::Spawn(arguments, input[0], output[1], -1);
        // The parent closes the child's ends. Once toChild is closed the child sees end of file on
        // its input, and reads from fromChild see end of file once the child's end is gone.
        close(input[0]);
        close(output[1]);
        toChild = input[1];
        fromChild = output[0];
    }
    ~LoopbackChild()
    {
        CloseInput();
        if (fromChild >= 0)
            close(fromChild);
        // A non-blocking waitpid returns 0 only while the child still runs, so only a running
        // child is killed and then reaped. A child already reaped by ExitCode has child at -1 and
        // is left alone.
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0)
        {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    bool Started() const { return child > 0; }

    // The NAME=VALUE lines up to the empty line; fewer when the child stops or the wait limit ends first.
    std::map<std::string, std::string> Settings()
    {
        std::map<std::string, std::string> settings;
        std::string line;
        // One deadline covers the whole read rather than each byte.
        const auto end = std::chrono::steady_clock::now() + test_support::WAIT_LIMIT;
        pollfd ready{fromChild, POLLIN, 0};
        char c = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            // Polling in 100 ms steps lets the deadline be checked while the child is silent; a
            // poll error falls through to the read.
            if (poll(&ready, 1, 100) == 0)
                continue;
            // A failed read or end of file (the child is gone) stops the read, as does a newline
            // on an empty line, which is the blank line that ends the settings.
            if (read(fromChild, &c, 1) != 1 || (c == '\n' && line.empty()))
                break;
            if (c != '\n')
            {
                line += c;
                continue;
            }
            const std::size_t equals = line.find('=');
            settings[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
            line.clear();
        }
        return settings;
    }

    void CloseInput()
    {
        // Closing only once and then marking -1 lets both the test and the destructor call this.
        if (toChild >= 0)
            close(toChild);
        toChild = -1;
    }

    // The exit status once the child has ended within the wait limit; -1 otherwise.
    int ExitCode()
    {
        int status = 0;
        // The non-blocking waitpid is retried through Eventually, and it succeeds only when it
        // returns this child's pid.
        const bool ended = test_support::Eventually([&] { return waitpid(child, &status, WNOHANG) == child; });
        if (!ended || !WIFEXITED(status))
            return -1;
        // Marking the child reaped keeps the destructor from signalling or waiting on a pid that
        // is no longer this child's.
        child = -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
};

// A client of the program's BCF server that verifies it with the program's CA.
std::unique_ptr<httplib::SSLClient> VerifyingClient(std::map<std::string, std::string>& settings)
{
    const std::string server = settings["TOPIQA_ISSUE_SERVER"];
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", std::stoi(server.substr(server.find(':') + 1)));
    client->set_ca_cert_path(settings["TOPIQA_CA_BUNDLE"]);
    // With verification on, the handshake fails unless the server's certificate chains to the CA
    // file the program published.
    client->enable_server_certificate_verification(true);
    return client;
}

TEST(LoopbackProgram, ServesOverVerifiedTlsUntilItsInputCloses)
{
    test_support::TempFolder folder;
    LoopbackChild loopback({folder.Path()});
    ASSERT_TRUE(loopback.Started());
    std::map<std::string, std::string> settings = loopback.Settings();

    const std::string server = settings["TOPIQA_ISSUE_SERVER"];
    ASSERT_EQ(server.rfind("127.0.0.1:", 0), 0u) << server;
    EXPECT_EQ(settings["TOPIQA_CA_BUNDLE"], (folder / "loopback-ca.pem").string());
    EXPECT_EQ(settings["TOPIQA_LOGIN_TRUSTED_CERT"], (folder / "loopback-server.pem").string());
    EXPECT_EQ(settings["TOPIQA_LOGIN_TRUSTED_HOST"], "127.0.0.1");
    EXPECT_FALSE(settings["TOPIQA_CLIENT_SECRET"].empty());
    EXPECT_EQ(settings["TOPIQA_ADMIN_SERVICE_URL"].rfind("https://127.0.0.1:", 0), 0u);

    const std::unique_ptr<httplib::SSLClient> client = VerifyingClient(settings);
    const httplib::Result versions = client->Get("/bcf/versions");
    ASSERT_TRUE(versions) << httplib::to_string(versions.error());
    EXPECT_EQ(versions->status, 200);
    EXPECT_NE(versions->body.find("kv_2.1"), std::string::npos) << versions->body;

    // Closing the program's input is what makes it stop serving; an exit code of 0 shows it ended
    // normally.
    loopback.CloseInput();
    EXPECT_EQ(loopback.ExitCode(), 0);
}

// A session reads back what it published: a topic's update changes the topic and the topic list.
TEST(LoopbackProgram, KeepsTheTopicUpdatesItTakes)
{
    test_support::TempFolder folder;
    LoopbackChild loopback({folder.Path()});
    ASSERT_TRUE(loopback.Started());
    std::map<std::string, std::string> settings = loopback.Settings();
    ASSERT_FALSE(settings["TOPIQA_ISSUE_SERVER"].empty());
    const std::unique_ptr<httplib::SSLClient> client = VerifyingClient(settings);
    const std::string topics = "/bcf/kv_2.1/projects/p-1/topics";
    const std::string topic = topics + "/0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5b";

    const httplib::Result put =
        client->Put(topic, R"({"title":"Wall clash at B","topic_status":"Resolved"})", "application/json");
    ASSERT_TRUE(put) << httplib::to_string(put.error());
    EXPECT_EQ(put->status, 200);
    // Both the single topic and the topic list must reflect the update; SCOPED_TRACE names the
    // path that failed.
    for (const std::string& path : {topic, topics})
    {
        SCOPED_TRACE(path);
        const httplib::Result read = client->Get(path);
        ASSERT_TRUE(read) << httplib::to_string(read.error());
        EXPECT_NE(read->body.find(R"("title":"Wall clash at B")"), std::string::npos) << read->body;
        EXPECT_NE(read->body.find(R"("topic_status":"Resolved")"), std::string::npos) << read->body;
        EXPECT_NE(read->body.find(R"("index":1)"), std::string::npos) << read->body; // the rest stays
    }
    loopback.CloseInput();
    EXPECT_EQ(loopback.ExitCode(), 0);
}

TEST(LoopbackProgram, WithoutAFolderItSaysHowToCallIt)
{
    // The child still runs with only its own path as argument. Its usage text goes to standard
    // error, so Settings reads end of file on standard output and returns nothing.
    LoopbackChild loopback({});
    ASSERT_TRUE(loopback.Started());
    EXPECT_TRUE(loopback.Settings().empty());
    EXPECT_EQ(loopback.ExitCode(), 2);
}

} // namespace

} // namespace test_LoopbackProgram
