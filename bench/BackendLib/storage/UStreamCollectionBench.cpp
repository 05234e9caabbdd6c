// Opening a stream collection that holds one array of 32-bit value indexes per
// record: mapped from the file against a plain read of the same file.

#include "storage/UStreamCollection.h"

#include "UFileStreams.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/document/UStreamLoadSave.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// CollectionFile writes a collection once per record count into a temporary folder, and three
// benchmarks then time access to it. LoadValues runs over a file stream, where the array must come
// back mapped, and over bytes held in memory, where it must not; ReadWholeFile gives the cost of
// the bare read. Writer and reader have to name the same stream kind, Item and Output, as these
// select the sub-stream. The files are made before the timing loops.
const TUID Item(0xABCDEF, 0x123456);
const THash128 Output{42, 43};

TLoadSave Context(bool saving) {
  return TLoadSave(saving ? lseSaveBinary : lseLoadBinary, ApplicationCurrentMajorVersion,
                   ApplicationCurrentMinorVersion);
}

// Folder of the collection files, removed at exit.
struct TBenchFolder {
  std::filesystem::path path;
  TBenchFolder() {
    // The process id keeps the folders of runs going on at the same time apart.
    path = std::filesystem::temp_directory_path() / ("lumora-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
  }
  ~TBenchFolder() {
    // With an error_code remove_all reports failure instead of throwing, and an exception leaving
    // this destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A collection file with one sub-stream holding an array of n value indexes.
std::string CollectionFile(int64_t n) {
  static TBenchFolder folder;
  static std::map<int64_t, std::string> files;
  // The first request for n inserts an empty name, which marks the file as still to be made.
  std::string& file = files[n];
  if (!file.empty()) return file;
  file = (folder.path / ("values-" + std::to_string(n) + ".lusc")).string();
  TChunkedMemoryStream memory;
  {
    // The inner block destroys sub and then writer before memory is read back, so whatever they
    // write on closing is in the file.
    TStreamCollectionWriter writer(std::make_unique<TStreamPointerStream>(&memory), false);
    auto sub = writer.OpenStream(lsmSave, skAttributeStream, Item, Output);
    std::vector<int32_t> values(static_cast<size_t>(n));
    // The values run from 0 to n - 1, so LoadValues returns n - 1.
    std::iota(values.begin(), values.end(), 0);
    TMemoryMappedFileArray<int32_t> array(std::move(values));
    Context(true).tofromArray(*sub, array);
  }
  memory.SetPosition(0);
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + file);
  std::vector<char> block(1 << 20);
  for (;;) {
    const int64_t got = memory.Read(block.data(), block.size());
    if (got <= 0) break;
    if (std::fwrite(block.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      throw std::runtime_error("short write");
    }
  }
  std::fclose(out);
  return file;
}

int64_t LoadValues(std::unique_ptr<TStream> stream, bool expectMapped) {
  TStreamCollectionReader reader(std::move(stream));
  auto sub = reader.OpenStream(lsmLoad, skAttributeStream, Item, Output);
  TMemoryMappedFileArray<int32_t> values;
  Context(false).tofromArray(*sub, values);
  // Without this check a load that took the other route would be timed under the wrong name.
  if (values.IsFileMapped() != expectMapped) throw std::runtime_error("unexpected load kind");
  // Touching just the last element leaves the other pages of a mapped array unread, so the mapped
  // case times the opening and not a full pass over the data.
  return values[values.size() - 1];
}

void BM_OpenCollection_Mapped(benchmark::State& state) {
  const std::string file = CollectionFile(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadValues(std::make_unique<TFileStream>(file, fmOpenRead), true));
  }
  // The shift rounds down: 4,000,000 bytes would show as 3 MiB.
  state.SetLabel(std::to_string(std::filesystem::file_size(file) >> 20) + " MiB");
}

std::vector<uint8_t> ReadWholeFile(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + file);
  std::vector<uint8_t> bytes(std::filesystem::file_size(file));
  size_t done = 0;
  while (done < bytes.size()) {
    // read may return fewer bytes than asked, so the loop carries on from done. A result of 0
    // means the file ended before its reported size and counts as a failure.
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) throw std::runtime_error("read failed");
    done += static_cast<size_t>(got);
  }
  close(fd);
  return bytes;
}

// The plain read of the same file, nothing else.
void BM_ReadFile(benchmark::State& state) {
  const std::string file = CollectionFile(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(file).back());
}

// The whole file read into memory, then the collection opened over it (the array is copied out).
void BM_OpenCollection_Read(benchmark::State& state) {
  const std::string file = CollectionFile(state.range(0));
  for (auto _ : state) {
    // Reading the file is inside the timed loop, so this result can be set against BM_ReadFile to
    // see what opening the collection adds.
    benchmark::DoNotOptimize(LoadValues(std::make_unique<TMemoryStream>(ReadWholeFile(file)), false));
  }
}

#define RECORD_COUNTS ->Arg(1'000'000)->Arg(10'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_OpenCollection_Mapped) RECORD_COUNTS;
BENCHMARK(BM_ReadFile) RECORD_COUNTS;
BENCHMARK(BM_OpenCollection_Read) RECORD_COUNTS;

}  // namespace
