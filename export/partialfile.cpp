#include "export/partialfile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fatalerror.h"

namespace fs = std::filesystem;

namespace {

const char* const DATA = "-data";
const size_t RANDOM_LETTERS = 6;

// Whether `fd` is the file that `name` names now.
bool namesFile(const std::string& name, int fd)
{
    struct stat byName, byFd;
    return lstat(name.c_str(), &byName) == 0 && fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
           byName.st_ino == byFd.st_ino;
}

// A new empty file of this run's own, beside the video: `prefix` and six random characters,
// created exclusively (never another run's file, never through a planted link) with the
// permissions the umask gives any new file, as the finished video should have them, and locked.
// Returns the name; `fd` holds the lock.
std::string createExclusively(const std::string& video, const std::string& prefix, int& fd)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;   // not the demo's generator: its draws are the picture's
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (size_t i = 0; i < RANDOM_LETTERS; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            throw FatalError("Cannot write the video " + video + ": cannot create " + name + " (" + std::strerror(errno) + ").");
        // Another run's sweep may have taken the new file for a leftover between the two calls:
        // it holds the lock then, or has removed the name. A file system without locks has no sweeps.
        const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && namesFile(name, fd)) return name;
        close(fd);
        fd = -1;
    }
    throw FatalError("Cannot write the video " + video + ": no free name for " + prefix + "XXXXXX.");
}

// The run a partial file belongs to: its name without the data file's suffix.
std::string runOf(const std::string& name)
{
    const size_t data = name.size() - std::min(name.size(), std::strlen(DATA) + RANDOM_LETTERS);
    return name.compare(data, std::strlen(DATA), DATA) == 0 ? name.substr(0, data) : name;
}

// The machine in a run's name, PREFIX-HOST-XXXXXX; empty for one that names none.
std::string hostOf(const std::string& run, size_t prefixLength)
{
    const size_t dash = run.rfind('-');
    return dash == std::string::npos || dash < prefixLength ? "" : run.substr(prefixLength, dash - prefixLength);
}

} // namespace

std::string PartialFile::hostTag()
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string tag;
    for (const char* c = host; *c && tag.size() < 64; ++c) {
        const bool plain = std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-';
        tag += plain ? *c : '_';
    }
    return tag.empty() ? "host" : tag;
}

std::vector<std::string> PartialFile::removeLeftovers(const std::string& fileName)
{
    const fs::path video(fileName);
    const fs::path folder = video.parent_path().empty() ? fs::path(".") : video.parent_path();
    const std::string prefix = video.filename().string() + ".partial-";
    std::map<std::string, std::vector<fs::path>> runs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) runs[runOf(name)].push_back(entry.path());
    }

    std::vector<std::string> removed;
    const std::string here = hostTag();
    const time_t now = std::time(nullptr);
    for (const auto& [run, files] : runs) {
        // Every file of the run locked, or it lives (or this file system cannot tell).
        std::vector<int> locks;
        bool gone = true;
        time_t newest = 0;
        for (const fs::path& file : files) {
            const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                gone = false;
                break;
            }
            locks.push_back(fd);
            struct stat status;
            if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &status) != 0) {
                gone = false;
                break;
            }
            newest = std::max(newest, status.st_mtime);
        }
        const auto age = std::chrono::seconds(now - newest);
        if (gone && (hostOf(run, prefix.size()) == here || age > LEFTOVER_AGE)) {
            for (size_t i = 0; i < files.size(); ++i) {
                if (namesFile(files[i], locks[i]) && unlink(files[i].c_str()) == 0) removed.push_back(files[i].string());
            }
        }
        for (int fd : locks) close(fd);
    }
    return removed;
}

PartialFile::PartialFile(const std::string& fileName, bool withDataFile) : fileName(fileName)
{
    removeLeftovers(fileName);
    partialName = createExclusively(fileName, fileName + ".partial-" + hostTag() + "-", lock);
    if (!withDataFile) return;
    try {
        dataFileName = createExclusively(fileName, partialName + DATA, dataLock);
    } catch (...) {
        remove();
        close(lock);
        throw;
    }
}

PartialFile::~PartialFile()
{
    if (!kept) remove();
    // The locks go last: until the names are gone, no sweep may take the files.
    if (lock >= 0) close(lock);
    if (dataLock >= 0) close(dataLock);
}

uint64_t PartialFile::dataBytes() const
{
    std::error_code ignored;
    const uintmax_t size = dataFileName.empty() ? 0 : fs::file_size(dataFileName, ignored);
    return size == uintmax_t(-1) ? 0 : size;
}

bool PartialFile::remove()
{
    std::error_code ignored;
    if (!dataFileName.empty()) fs::remove(dataFileName, ignored);
    return fs::remove(partialName, ignored);
}

std::string PartialFile::checkOnDisk(uint64_t length)
{
    std::error_code sizeError;
    const uint64_t bytes = fs::file_size(partialName, sizeError);
    if (sizeError) return "cannot read the size of " + partialName + " (" + sizeError.message() + ")";
    if (bytes != length)
        return partialName + " holds " + std::to_string(bytes) + " bytes of the " + std::to_string(length) + " written";
    // "Wrote" means on disk.
    if (fsync(lock) != 0) return "cannot put " + partialName + " on disk (" + std::strerror(errno) + ")";
    return "";
}

void PartialFile::takeName()
{
    std::error_code renameError;
    fs::rename(partialName, fileName, renameError);
    kept = true;
    // A video or piece under its name is no run's: a join may lock it.
    close(lock);
    lock = -1;
    if (renameError)
        throw FatalError("Writing the video " + fileName + " failed at the last step: the complete video is kept as " +
                         partialName + ", but it cannot take the name " + fileName + " (" + renameError.message() +
                         ").");
    const std::string folder = fs::path(fileName).parent_path().string();
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
