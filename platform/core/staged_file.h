#pragma once
#include <string>

#include "platform/core/file_descriptor.h"

namespace platform {

// A file that a library writes by its name (a printer's PDF output), saved as the writer
// saves: the library writes Path(), a name in a new folder that only this user may enter,
// reached through the folder's descriptor, so that no part of the name can be swapped; then
// Place() puts the finished file in the place of the path it is for, as ReplaceFileWith does
// (the path is resolved only then, under ResolvedPath's rules). What is not placed goes with
// the object, and the folder with it. The folder is held (locked) while the object lives, so
// that the next staged file of the user removes those that a killed process left behind, and
// no other.
class StagedFile {
public:
    // Raises EStreamError when no private folder can be made in the temporary folder.
    // Removes first the staged folders of this user's that no live staged file holds.
    explicit StagedFile(std::string path);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The name the library writes: the last part of the path it is for, in the private folder.
    const std::string& Path() const { return staged_; }
    // Puts what was written in the place of the path. Raises EStreamError (also when nothing
    // was written).
    void Place();

private:
    std::string path_;
    std::string folderPath_;  // the private folder, as made
    FileDescriptor folder_;
    std::string name_, staged_;
};

}  // namespace platform
