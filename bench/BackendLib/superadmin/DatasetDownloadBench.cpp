// The data-sets page's "download" (the archive writer on the pull stream, read in 64 KiB chunks into a
// file) beside `zip -0 -r` of the same folder in the same run; both archives are listed and every
// entry's CRC compared afterwards. Prints the times, their ratio and the peak memory.
// Arguments: file count (2000) and total megabytes (2048).

#include "BenchZipFiles.h"
#include "core/UCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "superadmin/USuperAdmin.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace DudizezAzevoz;

int main(int argc, char** argv) {
  const size_t files = argc > 1 ? std::stoul(argv[1]) : 2000;
  const size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 2048;
  const fs::path folder = fs::temp_directory_path() / ("dataset-download-bench-" + std::to_string(getpid()));
  const std::string root = folder.string() + "/";
  const std::string dataset = root + "datax/_datasets/bench/";

  // Files in organisation folders and their cache folders, as data sets hold them.
  std::mt19937_64 random(11);
  const size_t each = megabytes * 1024 * 1024 / files;
  std::string block(each, '\0');
  for (size_t i = 0; i < files; ++i) {
    for (size_t at = 0; at + 8 <= block.size(); at += 8) {
      const uint64_t value = random();
      std::memcpy(block.data() + at, &value, 8);
    }
    const std::string path = dataset + "org" + std::to_string(i % 20) + (i % 3 == 0 ? "/LUNCache/" : "/") + "file" +
                             std::to_string(i) + ".bin";
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  block = std::string();
  const int64_t afterSetUp = lu_bench::PeakMegabytes();

  const std::string ours = root + "ours.zip";
  double oursMs = 0;
  {
    lu_test::TCoreOnRoot core(root, atWebLive);
    core->UserSession.SuperAdminUserName = "bench";
    TSuperAdmin console(core.get());
    oursMs = lu_bench::TimeMs([&] {
      TRequestUpdateSet updates;
      TWebResponse reply =
          console.HandleQuery({{"subtype", "datasets"}, {"task", "download"}, {"dataset", "bench"}}, &updates);
      lu_bench::StreamToFile(*reply.TakeStream(), ours);
    });
  }
  const int64_t afterOurs = lu_bench::PeakMegabytes();

  const std::string theirs = root + "zip.zip";
  int zipStatus = 0;
  const double zipMs = lu_bench::TimeMs(
      [&] { zipStatus = std::system(("cd '" + dataset + "' && zip -q -0 -r '" + theirs + "' .").c_str()); });
  if (zipStatus != 0) lu_bench::Fail("zip failed");

  lu_bench::CheckZipFiles(
      "ca = {i.filename: i.CRC for i in a.infolist()}\n"
      "cb = {i.filename: i.CRC for i in b.infolist() if not i.filename.endswith('/')}\n"
      "assert all(i.compress_type == zipfile.ZIP_STORED for i in a.infolist()), 'stored'\n"
      "assert ca == cb, 'entries'\n"
      "assert a.testzip() is None, 'crc'\n",
      ours, theirs);

  std::printf("data-set download: %zu files, %zu MB: ours %.0f ms (%.0f MB), zip -0 -r %.0f ms (%.0f MB), ratio %.2f\n",
              files, megabytes, oursMs, static_cast<double>(fs::file_size(ours)) / 1048576.0, zipMs,
              static_cast<double>(fs::file_size(theirs)) / 1048576.0, oursMs / zipMs);
  std::printf("peak memory: %lld MB after set-up, %lld MB after the download (each file %zu KB)\n",
              static_cast<long long>(afterSetUp), static_cast<long long>(afterOurs), each / 1024);
  fs::remove_all(folder);
  return 0;
}
