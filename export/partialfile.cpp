#include "export/partialfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/fatalerror.h"

namespace {

// A new empty file of this run's own, beside the video: `prefix` and six random characters,
// created exclusively (never another run's file, never through a planted link) with the
// permissions the umask gives any new file, as the finished video should have them.
std::string createExclusively(const std::string& video, const std::string& prefix)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;   // not the demo's generator: its draws are the picture's
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw FatalError("Cannot write the video " + video + ": cannot create " + name + " (" + std::strerror(errno) + ").");
    }
    throw FatalError("Cannot write the video " + video + ": no free name for " + prefix + "XXXXXX.");
}

} // namespace

PartialFile::PartialFile(const std::string& fileName, bool withDataFile) : fileName(fileName)
{
    partialName = createExclusively(fileName, fileName + ".partial-");
    if (!withDataFile) return;
    try {
        dataFileName = createExclusively(fileName, partialName + "-data");
    } catch (...) {
        remove();
        throw;
    }
}

PartialFile::~PartialFile()
{
    if (!kept) remove();
}

uint64_t PartialFile::dataBytes() const
{
    std::error_code ignored;
    const uintmax_t size = dataFileName.empty() ? 0 : std::filesystem::file_size(dataFileName, ignored);
    return size == uintmax_t(-1) ? 0 : size;
}

bool PartialFile::remove()
{
    std::error_code ignored;
    if (!dataFileName.empty()) std::filesystem::remove(dataFileName, ignored);
    return std::filesystem::remove(partialName, ignored);
}

std::string PartialFile::checkOnDisk(uint64_t length)
{
    std::error_code sizeError;
    const uint64_t bytes = std::filesystem::file_size(partialName, sizeError);
    if (sizeError) return "cannot read the size of " + partialName + " (" + sizeError.message() + ")";
    if (bytes != length)
        return partialName + " holds " + std::to_string(bytes) + " bytes of the " + std::to_string(length) + " written";
    // "Wrote" means on disk.
    const int fd = open(partialName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const std::string error = std::strerror(errno);
        if (fd >= 0) close(fd);
        return "cannot put " + partialName + " on disk (" + error + ")";
    }
    close(fd);
    return "";
}

void PartialFile::takeName()
{
    std::error_code renameError;
    std::filesystem::rename(partialName, fileName, renameError);
    kept = true;
    if (renameError)
        throw FatalError("Writing the video " + fileName + " failed at the last step: the complete video is kept as " +
                         partialName + ", but it cannot take the name " + fileName + " (" + renameError.message() +
                         ").");
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
