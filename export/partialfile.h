#pragma once
// The life of a video's file until it is whole. It is written as FILE.partial-HOST-XXXXXX, a name
// of this run's own made exclusively (two runs to one name never share a file; the last to finish
// takes the name), and takes its name only once it is closed, checked and on disk. Until then
// any way out removes it, with the data an MP4 keeps beside it until its index can be written
// in front (FILE.partial-HOST-XXXXXX-dataXXXXXX). HOST is the machine's name, every byte but
// letters, digits, dots and dashes written as _XX, so that no two machines share one.
//
// A name that is a symbolic link is written through: the file it leads to (through any number
// of links, even to one that is not there yet) gets the video, and the partial files are made
// beside that file, where renaming them onto it is one atomic step on one file system. A name
// that is, or leads to, a FIFO, a device, a socket or a folder is refused: the rename would
// replace it.
//
// A run killed outright (SIGKILL, the out-of-memory killer, a lost node) removes nothing. So each
// run marks its files (an extended attribute, MARK, naming the machine, the file's name and the
// file itself: its inode and the time it was made) and holds a lock (flock) on them for as long
// as it lives, and the next run to the same name removes the files whose run is provably gone:
// those whose name is exactly one a run of this machine gives, whose mark is the one that run
// gave that file, and which it can lock. Nothing else: not a file without the mark (another
// program's, whatever its name, or a complete video kept under its partial name because it
// could not take its own, which loses the mark first), nor one a user renamed, copied (cp -a
// copies the mark, not the file's inode and birth) or restored from a backup. Another machine's
// files it cannot tell from a live run's, as that machine's locks may not reach this one: it
// leaves them and names them on stderr, with the command that removes them.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// What a file is, for a message ("a FIFO", "a character device", "a folder"...), by its st_mode.
std::string fileKind(mode_t mode);

class PartialFile {
public:
    // Removes the leftovers of gone runs to fileName, names other machines' files, then creates
    // the partial file, and with a data file that one too, empty, with the permissions the umask
    // gives any new file, each marked and locked. Throws FatalError naming the video when it cannot.
    PartialFile(const std::string& fileName, bool withDataFile) : PartialFile(fileName, withDataFile, true) {}
    // Makes the names a run to fileName makes, as above, and removes them at once, sweeping
    // nothing: throws what the constructor throws, from a name too long to a folder that cannot
    // be written.
    static void tryNames(const std::string& fileName, bool withDataFile);
    // Removes both files unless the video took its name.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& name() const { return partialName; }
    const std::string& dataName() const { return dataFileName; }   // empty: none
    // Bytes in the data file so far; 0 without one.
    uint64_t dataBytes() const;

    // Removes both files; whether the partial file was there.
    bool remove();
    // Checks that the closed file holds `length` bytes and puts it on disk. Returns why not,
    // or an empty text.
    std::string checkOnDisk(uint64_t length);
    // Unmarks the checked file, renames it to its final name and puts the folder's entry on
    // disk. From here on the file is kept, whatever its name: when only the rename fails,
    // throws FatalError saying where the complete video is. Returns false, renaming nothing,
    // when a signal has removed the partial files first (claimPartial).
    bool takeName();

    struct Leftovers {
        std::vector<std::string> removed;     // this machine's, of gone runs
        std::vector<std::string> elsewhere;   // marked by another machine, left alone
    };
    // Removes the partial files of runs to fileName that are gone, as above, and lists the
    // other machines' files.
    static Leftovers removeLeftovers(const std::string& fileName);

    // The extended attribute that marks a partial file: the machine, the file's name and the
    // file's identity, one a line.
    static constexpr const char* MARK = "user.velmo.partial";
    // This machine as marks name it: its host name and /etc/machine-id.
    static std::string machine();
    // A host name as partial names carry it.
    static std::string tagOf(const std::string& hostName);
    // This machine's.
    static std::string hostTag();
    // The file a video named fileName is written to: fileName, or where its symbolic links lead.
    // Throws FatalError when that is no regular file, nor nothing yet.
    static std::string target(const std::string& fileName);

private:
    PartialFile(const std::string& fileName, bool withDataFile, bool sweep);

    std::string fileName;
    std::string targetName;
    std::string partialName;
    std::string dataFileName;
    int lock = -1, dataLock = -1;   // open, with the run's lock on them
    bool kept = false;
};
