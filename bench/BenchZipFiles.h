#pragma once

// What the archive download benchmarks share: a download stream read into a file in the chunks the web
// server reads, and two zip files checked against each other by python's zipfile module.

#include "BenchTiming.h"
#include "UStreams.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace lu_bench {

inline void StreamToFile(DudizezAzevoz::TStream& stream, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  static char chunk[65536];
  for (int64_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) file.write(chunk, n);
}

// The python statements (each ending in a line end) run on a and b, the zip files ours and theirs; a
// failing one ends the benchmark.
inline void CheckZipFiles(const std::string& statements, const std::string& ours, const std::string& theirs) {
  const std::string command =
      "python3 -c \"import sys, zipfile\n"
      "a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])\n" +
      statements + "\" '" + ours + "' '" + theirs + "'";
  if (std::system(command.c_str()) != 0) Fail("the archives differ");
}

}  // namespace lu_bench
