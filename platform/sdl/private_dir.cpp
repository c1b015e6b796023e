/*
 * Creates each missing parent in turn, then the folder itself, and accepts the result only when it
 * is a real directory owned by the current user.
 */
#include "platform/sdl/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace valcor::sdl {

bool make_private_dir(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link here is refused.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
    if ((info.st_mode & 0077) != 0) chmod(path.c_str(), 0700);
    return true;
}

}  // namespace valcor::sdl
