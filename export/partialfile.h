#pragma once
// The life of a video's file until it is whole. It is written as FILE.partial-XXXXXX, a name of
// this run's own made exclusively (two runs to one name never share a file; the last to finish
// takes the name), and takes its name only once it is closed, checked and on disk. Until then
// any way out removes it, with the data an MP4 keeps beside it until its index can be written
// in front (FILE.partial-XXXXXX-dataXXXXXX).
#include <cstdint>
#include <string>

class PartialFile {
public:
    // Creates the partial file, and with a data file that one too, empty, with the permissions
    // the umask gives any new file. Throws FatalError naming the video when it cannot.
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

private:
    std::string fileName;
    std::string partialName;
    std::string dataFileName;
    bool kept = false;
};
