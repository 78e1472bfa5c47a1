#pragma once
// The life of a video's file until it is whole. It is written as FILE.partial-HOST-XXXXXX, a name
// of this run's own made exclusively (two runs to one name never share a file; the last to finish
// takes the name), and takes its name only once it is closed, checked and on disk. Until then
// any way out removes it, with the data an MP4 keeps beside it until its index can be written
// in front (FILE.partial-HOST-XXXXXX-dataXXXXXX).
//
// A run killed outright (SIGKILL, the out-of-memory killer, a lost node) removes nothing. So each
// run holds a lock (flock) on its files for as long as it lives, and the next run to the same
// name removes the files of runs that are gone: those it can lock, when their name says they are
// this machine's; another machine's also must have stood still for LEFTOVER_AGE, in case the
// folder's file system does not share locks between machines.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PartialFile {
public:
    // Removes the leftovers of gone runs to fileName, then creates the partial file, and with
    // a data file that one too, empty, with the permissions the umask gives any new file, each
    // locked. Throws FatalError naming the video when it cannot.
    PartialFile(const std::string& fileName, bool withDataFile);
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
    // Renames the checked file to its final name and puts the folder's entry on disk. From
    // here on the file is kept, whatever its name: when only the rename fails, throws
    // FatalError saying where the complete video is.
    void takeName();

    // Removes the partial files of runs to fileName that are gone, as above; returns their names.
    static std::vector<std::string> removeLeftovers(const std::string& fileName);
    // Twice the longest a writer waits on a pipeline that moves nothing before it gives up.
    static constexpr std::chrono::minutes LEFTOVER_AGE{10};
    // This machine's name as partial names carry it.
    static std::string hostTag();

private:
    std::string fileName;
    std::string partialName;
    std::string dataFileName;
    int lock = -1, dataLock = -1;   // open, with the run's lock on them
    bool kept = false;
};
