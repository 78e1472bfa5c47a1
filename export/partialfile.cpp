#include "export/partialfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/interrupt.h"
#include "core/fatalerror.h"

namespace fs = std::filesystem;

namespace {

const char* const DATA = "-data";
const size_t RANDOM_LETTERS = 6;
const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// What tagOf writes.
const char TAG_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

// Whether `fd` is the file that `name` names now.
bool namesFile(const std::string& name, int fd)
{
    struct stat byName, byFd;
    return lstat(name.c_str(), &byName) == 0 && fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
           byName.st_ino == byFd.st_ino;
}

// The mark on the file `fd` is open on, or empty for none.
std::string markOn(int fd)
{
    char value[1024];
    const ssize_t length = fgetxattr(fd, PartialFile::MARK, value, sizeof value);
    return length > 0 ? std::string(value, size_t(length)) : "";
}

// The mark `machine`'s run gives the file `fd`, which it names `name` (without its folder):
// the machine, the name, then what tells the file from a copy of it, which `cp -a` or a
// restore from a backup makes with the mark: its inode and the time it was made, where the
// file system keeps that. Empty when the file cannot be examined.
std::string markFor(int fd, const std::string& name, const std::string& machine)
{
    struct statx status;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_INO)) return "";
    std::string mark = machine + "\n" + name + "\ninode " + std::to_string(status.stx_ino);
    if (status.stx_mask & STATX_BTIME)
        mark += " born " + std::to_string(status.stx_btime.tv_sec) + "." + std::to_string(status.stx_btime.tv_nsec);
    return mark;
}

// A new empty file of this run's own, beside the video: `prefix` and six random characters,
// created exclusively (never another run's file, never through a planted link) with the
// permissions the umask gives any new file, as the finished video should have them, marked and
// locked. Returns the name; `fd` holds the lock.
std::string createExclusively(const std::string& video, const std::string& prefix, int& fd)
{
    std::random_device random;   // not the demo's generator: its draws are the picture's
    const std::string machine = PartialFile::machine();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (size_t i = 0; i < RANDOM_LETTERS; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            throw FatalError("Cannot write the video " + video + ": cannot create " + name + " (" + std::strerror(errno) + ").");
        // Marked only once locked, no sweep of this version takes it; one of an older version,
        // which swept by the name alone, may have between the two calls: it holds the lock then,
        // or has removed the name. Where the file system keeps no attributes, nothing is marked,
        // and nothing is ever swept.
        const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && namesFile(name, fd)) {
            const std::string mark = markFor(fd, fs::path(name).filename().string(), machine);
            if (!mark.empty()) fsetxattr(fd, PartialFile::MARK, mark.data(), mark.size(), 0);
            registerPartial(name);
            return name;
        }
        close(fd);
        fd = -1;
    }
    throw FatalError("Cannot write the video " + video + ": no free name for " + prefix + "XXXXXX.");
}

// Whether the RANDOM_LETTERS characters of `name` from `at` on are ones createExclusively draws.
bool drawn(const std::string& name, size_t at)
{
    return at + RANDOM_LETTERS <= name.size() &&
           std::all_of(name.begin() + long(at), name.begin() + long(at + RANDOM_LETTERS),
                       [](char c) { return c != 0 && std::strchr(LETTERS, c); });
}

// A name a run gives its files: PREFIX TAG-XXXXXX, its data file PREFIX TAG-XXXXXX-dataXXXXXX,
// each X drawn as createExclusively draws it, TAG as tagOf writes it.
struct RunName {
    std::string run;   // the partial file's name, which its data file's extends
    std::string tag;
};

std::optional<RunName> runName(const std::string& name, const std::string& prefix)
{
    const size_t dataSuffix = std::strlen(DATA) + RANDOM_LETTERS;
    size_t end = name.size();
    if (name.compare(0, prefix.size(), prefix) != 0) return {};
    if (end >= prefix.size() + dataSuffix && name.compare(end - dataSuffix, std::strlen(DATA), DATA) == 0 &&
        drawn(name, end - RANDOM_LETTERS))
        end -= dataSuffix;
    if (end < prefix.size() + 2 + RANDOM_LETTERS || name[end - RANDOM_LETTERS - 1] != '-' ||
        !drawn(name, end - RANDOM_LETTERS))
        return {};
    const std::string tag = name.substr(prefix.size(), end - RANDOM_LETTERS - 1 - prefix.size());
    if (tag.find_first_not_of(TAG_CHARACTERS) != std::string::npos) return {};
    return RunName{name.substr(0, end), tag};
}

// Whether `mark`, found on the file `name` tagged `tag`, is the mark another machine's run
// gives that very name: a machine other than `here`, whose host name gives the tag, and the name.
bool markedElsewhere(const std::string& mark, const std::string& name, const std::string& tag, const std::string& here)
{
    const std::string machine = mark.substr(0, mark.find('\n'));
    const size_t space = machine.rfind(' ');
    return machine.size() < mark.size() && machine != here && space != std::string::npos &&
           PartialFile::tagOf(machine.substr(0, space)) == tag &&
           mark.compare(machine.size(), name.size() + 2, "\n" + name + "\n") == 0;
}

// A name as a shell command line takes it, whatever it holds.
std::string shellQuoted(const std::string& name)
{
    std::string quoted = "'";
    for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string hostName()
{
    char host[HOST_NAME_MAX + 1] = "";
    gethostname(host, sizeof host - 1);
    return host;
}

} // namespace

std::string fileKind(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a file";
}

std::string PartialFile::machine()
{
    // Clones of one system image may share a host name or a machine id; both tell them apart.
    std::string id;
    std::getline(std::ifstream("/etc/machine-id"), id);
    return hostName() + " " + id;
}

std::string PartialFile::tagOf(const std::string& hostName)
{
    std::string tag;
    for (const unsigned char c : hostName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "_%02x", c);
        tag += plain ? std::string(1, char(c)) : escaped;
    }
    return tag.empty() ? "_" : tag;
}

std::string PartialFile::hostTag()
{
    return tagOf(hostName());
}

PartialFile::Leftovers PartialFile::removeLeftovers(const std::string& fileName)
{
    const fs::path video(fileName);
    const fs::path folder = video.parent_path().empty() ? fs::path(".") : video.parent_path();
    const std::string prefix = video.filename().string() + ".partial-";
    const std::string here = machine();
    const std::string tag = hostTag();
    Leftovers leftovers;
    // This machine's partial files by their run; another's only named. A file whose name is
    // not one a run gives, or whose mark is not the one its run gave that very name, is no
    // run's: a user's rename or copy, a backup restored.
    std::map<std::string, std::vector<fs::path>> runs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<RunName> run = runName(name, prefix);
        if (!run) continue;
        char value[1024];
        const ssize_t length = lgetxattr(entry.path().c_str(), MARK, value, sizeof value);
        if (length <= 0) continue;
        const std::string mark(value, size_t(length));
        // Named as the video is.
        const fs::path file = video.parent_path() / name;
        if (run->tag == tag && mark.compare(0, here.size() + 1, here + "\n") == 0) runs[run->run].push_back(file);
        else if (markedElsewhere(mark, name, run->tag, here)) leftovers.elsewhere.push_back(file.string());
    }

    for (const auto& [run, files] : runs) {
        // Every file of the run still the one its run marked, and free to lock, or it lives.
        std::vector<int> locks;
        bool gone = true;
        for (const fs::path& file : files) {
            const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                gone = false;
                break;
            }
            locks.push_back(fd);
            struct stat status;
            const std::string mark = markFor(fd, file.filename().string(), here);
            if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || mark.empty() || markOn(fd) != mark ||
                flock(fd, LOCK_EX | LOCK_NB) != 0) {
                gone = false;
                break;
            }
        }
        if (gone) {
            for (size_t i = 0; i < files.size(); ++i) {
                if (namesFile(files[i], locks[i]) && unlink(files[i].c_str()) == 0) leftovers.removed.push_back(files[i].string());
            }
        }
        for (int fd : locks) close(fd);
    }
    return leftovers;
}

PartialFile::PartialFile(const std::string& fileName, bool withDataFile, bool sweep)
    : fileName(fileName), targetName(target(fileName))
{
    const std::vector<std::string> elsewhere = sweep ? removeLeftovers(targetName).elsewhere : std::vector<std::string>();
    if (!elsewhere.empty()) {
        std::string files;
        for (const std::string& name : elsewhere) files += " " + shellQuoted(name);
        std::fprintf(stderr, "Note: another machine's partial files of %s are left alone, as this one cannot tell "
                     "whether their run still goes on; once none does, remove them with: rm -f --%s\n",
                     targetName.c_str(), files.c_str());
    }
    partialName = createExclusively(fileName, targetName + ".partial-" + hostTag() + "-", lock);
    if (!withDataFile) return;
    try {
        dataFileName = createExclusively(fileName, partialName + DATA, dataLock);
    } catch (...) {
        remove();
        close(lock);
        throw;
    }
}

void PartialFile::tryNames(const std::string& fileName, bool withDataFile)
{
    PartialFile(fileName, withDataFile, false);
}

std::string PartialFile::target(const std::string& fileName)
{
    std::string name = fileName;
    for (int links = 0;; ++links) {
        struct stat status;
        if (lstat(name.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return name;
        const std::string what = name == fileName ? "it is " : "it links to " + name + ", ";
        if (!S_ISLNK(status.st_mode))
            throw FatalError("Cannot write the video " + fileName + ": " + what + fileKind(status.st_mode) +
                             ", not a file; name a file, or a link to one.");
        std::error_code error;
        const fs::path link = fs::read_symlink(name, error);
        if (error || links == 40)
            throw FatalError("Cannot write the video " + fileName + ": cannot follow its link " + name + " (" +
                             (error ? error.message() : "too many levels of symbolic links") + ").");
        name = (link.is_absolute() ? link : fs::path(name).parent_path() / link).string();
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
    const bool removed = fs::remove(partialName, ignored);
    unregisterPartial(dataFileName);
    unregisterPartial(partialName);
    return removed;
}

std::string PartialFile::checkOnDisk(uint64_t length)
{
    // Through the lock, not the name, which a signal may have removed meanwhile.
    struct stat status;
    if (fstat(lock, &status) != 0) return "cannot read the size of " + partialName + " (" + std::strerror(errno) + ")";
    const uint64_t bytes = uint64_t(status.st_size);
    if (bytes != length)
        return partialName + " holds " + std::to_string(bytes) + " bytes of the " + std::to_string(length) + " written";
    // "Wrote" means on disk.
    if (fsync(lock) != 0) return "cannot put " + partialName + " on disk (" + std::strerror(errno) + ")";
    return "";
}

bool PartialFile::takeName()
{
    // Complete, it is no leftover for a later sweep, nor for a cut, whatever name it keeps.
    if (!claimPartial(partialName)) return false;
    // The data is in the video by now: what the muxer left of its file goes.
    std::error_code ignored;
    if (!dataFileName.empty()) fs::remove(dataFileName, ignored);
    unregisterPartial(dataFileName);
    const bool unmarked = fremovexattr(lock, MARK) == 0 || errno == ENODATA || errno == ENOTSUP;
    std::error_code renameError;
    fs::rename(partialName, targetName, renameError);
    kept = true;
    // A video or piece under its name is no run's: a join may lock it.
    close(lock);
    lock = -1;
    if (renameError)
        throw FatalError("Writing the video " + fileName + " failed at the last step: the complete video is kept as " +
                         partialName + ", but it cannot take the name " + fileName + " (" + renameError.message() +
                         ")." + (unmarked ? "" : " It still carries the mark of a partial file (" + std::string(MARK) +
                                                 "): move it elsewhere before the next run to " + fileName + "."));
    const std::string folder = fs::path(targetName).parent_path().string();
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
