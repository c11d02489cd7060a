// Reads the central directory of a zip archive to choose the member that
// unzip is then asked for: the top-level file_id.diz in any case, never a
// folder or a symbolic link. Only the directory is read here; unzip does the
// extracting, the checking and the refusing.
#ifndef VELLUMIX_ZIP_DIRECTORY_H
#define VELLUMIX_ZIP_DIRECTORY_H

#include <cstddef>

enum class zip_lookup {
    found,      // name holds the member's stored name
    absent,     // the archive holds no such member
    unreadable, // no zip directory this reader understands: let unzip decide
};

// file: the archive, open for reading. The stored name of the exact spelling
// FILE_ID.DIZ is preferred to other spellings.
zip_lookup find_zip_member(int file, char* name, std::size_t size);

#endif
