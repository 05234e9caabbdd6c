#pragma once

#include <string>

namespace DudizezAzevoz {

// The whole file, read in text mode: each carriage return and line feed pair arrives as one line feed.
// A missing file, one that cannot be opened and a failed read all give the empty text; a reader that
// must tell those apart from an empty file reads through FileToBytes instead.
std::string FileToString(const std::string& path);

// The whole file byte for byte, for binary content and for readers that must fail on a file they cannot
// read; open and read failures throw as TFileStream does.
std::string FileToBytes(const std::string& path);

}  // namespace DudizezAzevoz
