#pragma once

#include <string>

namespace DudizezAzevoz {

// The whole file, read in text mode: each carriage return and line feed pair arrives as one line feed.
// A missing file ("File not found: "), one that cannot be opened ("Failed to open file: ") and a failed
// read ("Failed to read file: ", each followed by the path) throw FileError instead of giving an empty text:
// an empty text would pass for an empty file, and a reader would go on with defaults it may later save over it.
std::string FileToString(const std::string& path);

// The whole file byte for byte, for binary content; open and read failures throw as TFileStream does.
std::string FileToBytes(const std::string& path);

}  // namespace DudizezAzevoz
