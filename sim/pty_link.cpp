/*
 * Publishes a pseudo-terminal under a chosen path as a symbolic link. create() first looks at what
 * stands there and lets staleLink() decide whether it may be replaced. It records path and
 * terminal only once the link is in place, and the destructor works from that record, so a PtyLink
 * whose create() was refused removes nothing.
 */
#include "sim/pty_link.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zsim {

namespace {

// Where a symbolic link leads, or "" when `path` is none.
std::string linkTarget(const std::string &path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    // readlink adds no terminating null, so the returned length bounds the string.
    return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}

// A link that a simulator of this user made and that outlived it.
bool staleLink(const std::string &path, const struct stat &info, const std::string &terminal)
{
    if (!S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    const std::string target = linkTarget(path);
    if (target.rfind("/dev/pts/", 0) != 0)
        return false;
    struct stat targetInfo
    {
    };
    // Only ENOENT shows the terminal is gone: after another error, such as EACCES, the link counts
    // as in use or foreign and stays.
    return target == terminal || (::stat(target.c_str(), &targetInfo) != 0 && errno == ENOENT);
}

} // namespace

PtyLink::~PtyLink()
{
    if (!path_.empty() && linkTarget(path_) == terminal_)
        ::unlink(path_.c_str());
}

bool PtyLink::create(const std::string &path, const std::string &terminal, std::string &error)
{
    struct stat info
    {
    };
    // lstat sees a dangling link as present, where stat would follow it and report nothing there.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!staleLink(path, info, terminal)) {
            const std::string target = S_ISLNK(info.st_mode) ? linkTarget(path) : std::string();
            struct stat targetInfo
            {
            };
            const bool inUse =
                target.rfind("/dev/pts/", 0) == 0 && ::stat(target.c_str(), &targetInfo) == 0;
            error = inUse ? path + " leads to " + target +
                                ", which is in use (another zemra-sim?): stop that one, or give "
                                "another path"
                          : path + " exists and is not a link a simulator left behind: give "
                                   "another path";
            return false;
        }
        // Replaced in one step: the new link is made beside it and renamed over it.
        const std::string fresh = path + ".zemra-sim-" + std::to_string(::getpid());
        ::unlink(fresh.c_str());
        if (::symlink(terminal.c_str(), fresh.c_str()) != 0 ||
            ::rename(fresh.c_str(), path.c_str()) != 0) {
            // The message comes before the unlink, which could overwrite errno.
            error = "cannot replace " + path + ": " + std::strerror(errno);
            ::unlink(fresh.c_str());
            return false;
        }
    } else if (::symlink(terminal.c_str(), path.c_str()) != 0) {
        // symlink never overwrites, so a name that appeared since the lstat ends here too.
        error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    terminal_ = terminal;
    return true;
}

} // namespace zsim
