#pragma once

// The name under which the master finds the simulator's own pseudo-terminal (--pty PATH): a
// symbolic link to /dev/pts/N, made at start and removed at the end.

#include <string>

namespace zsim {

class PtyLink
{
public:
    PtyLink() = default;
    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;
    // Removes the link, if it still leads to our terminal.
    ~PtyLink();

    // Makes `path` a link to `terminal`. Nothing at `path` is replaced but a link that an
    // earlier simulator of the same user left behind: one into /dev/pts whose terminal is
    // gone (or is `terminal` itself, the number given out again). False with a message in
    // `error` otherwise.
    bool create(const std::string &path, const std::string &terminal, std::string &error);

private:
    std::string path_;
    std::string terminal_;
};

} // namespace zsim
