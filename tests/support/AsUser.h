#pragma once

// Runs a piece of a test as another user: in a child process with that
// user's ids. Only root may.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KV_File.h"

namespace test_support {

// Runs what in a child process with the user and group ids and only the
// supplementary groups given, and returns what it says; "!no such user"
// when the ids cannot be taken, "!ended" when it ends otherwise.
inline std::string AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                          const std::function<std::string()>& what)
{
    int words[2];
    if (::pipe2(words, O_CLOEXEC) != 0)
        return "!ended";
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(words[0]);
        std::string said = "!no such user";
        if (::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(gid, gid, gid) == 0
            && ::setresuid(uid, uid, uid) == 0)
            said = what();
        KV_File::WriteAll(words[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(words[1]);
    std::string said;
    KV_File::ReadToEnd(words[0], said);
    ::close(words[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "!ended";
    return said;
}

// Why the user (with no supplementary groups) cannot reach path for access
// (F_OK, or X_OK to run it), empty where the user can. A test that needs it
// skips, saying so: a checkout or a temporary folder inside a folder only its
// owner may enter, a file system mounted noexec.
inline std::string Unreachable(uid_t uid, const std::string& path, int access = F_OK)
{
    const std::string said = AsUser(uid, uid, {}, [&] {
        return ::access(path.c_str(), access) == 0 ? std::string() : std::string(std::strerror(errno));
    });
    return said.empty()
               ? said
               : "user " + std::to_string(uid) + " cannot " + (access == X_OK ? "run " : "reach ") + path + ": " + said;
}

} // namespace test_support
