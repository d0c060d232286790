#pragma once

// File systems mounted for one test: a tmpfs, a folder bind-mounted
// elsewhere, or an overlay. Mounting needs root (or a namespace of one's
// own); where it is refused, Mounted() is false and the test skips. Whatever
// is mounted is unmounted when the object ends, however the test ends.
#include <string>

#include <sys/mount.h>

#include <boost/filesystem.hpp>

namespace test_support {

class TestMount
{
public:
    // A tmpfs on the folder (made when missing).
    static TestMount Tmpfs(const boost::filesystem::path& folder)
    {
        boost::filesystem::create_directories(folder);
        return TestMount(folder, ::mount("topiqa-test", folder.c_str(), "tmpfs", 0, "size=1m") == 0);
    }
    // The source folder bind-mounted on the folder (both made when missing).
    static TestMount Bind(const boost::filesystem::path& source, const boost::filesystem::path& folder)
    {
        boost::filesystem::create_directories(source);
        boost::filesystem::create_directories(folder);
        return TestMount(folder, ::mount(source.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0);
    }

    // An overlay on the folder of the lower folder under the upper one (the
    // work folder beside it is the overlay's own); all made when missing.
    static TestMount Overlay(const boost::filesystem::path& lower, const boost::filesystem::path& upper,
                             const boost::filesystem::path& work, const boost::filesystem::path& folder)
    {
        for (const boost::filesystem::path& made : {lower, upper, work, folder})
            boost::filesystem::create_directories(made);
        const std::string layers =
            "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
        return TestMount(folder, ::mount("topiqa-test", folder.c_str(), "overlay", 0, layers.c_str()) == 0);
    }

    ~TestMount() { Unmount(); }
    TestMount(TestMount&& other) noexcept : m_at(other.m_at), m_mounted(other.m_mounted) { other.m_mounted = false; }
    TestMount& operator=(TestMount&&) = delete;
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool Mounted() const { return m_mounted; }
    // Where the mount is now, after the folder it is on was moved.
    void MovedTo(const boost::filesystem::path& folder) { m_at = folder; }
    void Unmount()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
        m_mounted = false;
    }

private:
    TestMount(const boost::filesystem::path& at, bool mounted) : m_at(at), m_mounted(mounted) {}

    boost::filesystem::path m_at;
    bool m_mounted = false;
};

// The reason a test gives when it skips for want of mounting.
inline const char* const mountingRefused = "mounting is not allowed here (needs root)";
// The reason where an overlay is refused (not root, or a kernel without
// overlayfs or refusing these layers).
inline const char* const overlayRefused = "an overlay cannot be mounted here (needs root and a kernel that allows it)";

} // namespace test_support
