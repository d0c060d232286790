#pragma once

// A save killed midway, as a later run finds it.
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "KV_TemporaryFileRecord.h"

namespace test_support {

// Records the file as a save's temporary file in a process of its own that is
// then killed: its locks end with it, the file and its record stay.
inline void RecordInAKilledProcess(const boost::filesystem::path& file)
{
    const std::string path = file.string();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int descriptor = ::open(path.c_str(), O_RDWR);
        const int folder = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY);
        if (descriptor >= 0 && folder >= 0)
            new Korvalith_internal::KV_TemporaryFileRecord(folder, path, descriptor);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

} // namespace test_support
