// One row of the unique-value comparison with DuckDB: makes the row's 10 million
// values, optionally writes them one per line for the other engine to load, then
// times turning every record into its value index, one call per record and in
// one bulk call, on one thread. Prints one JSON line of milliseconds per run.
//
//   hashed_array_peer numbers|texts DISTINCT RUNS [FILE]

#include "storage/UHashedArray.h"

#include "peer/HashedArrayData.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

template <typename Work>
double Milliseconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string List(const std::vector<double>& figures) {
  std::string text = "[";
  for (double f : figures) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%.1f", text.size() > 1 ? "," : "", f);
    text += buffer;
  }
  return text + "]";
}

bool WriteLines(const char* path, size_t count, const auto& line) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  std::string buffer;
  for (size_t i = 0; i < count; ++i) {
    line(i, buffer);
    buffer += '\n';
    if (buffer.size() > (1 << 20)) {
      std::fwrite(buffer.data(), 1, buffer.size(), file);
      buffer.clear();
    }
  }
  std::fwrite(buffer.data(), 1, buffer.size(), file);
  return std::fclose(file) == 0;
}

// Runs both ways in turn; the unique values are taken out as an owner would.
template <typename TArray, typename TValue>
int Time(const char* kind, size_t distinct, int runs, std::span<const TValue> records) {
  std::vector<int32_t> indexes(records.size());
  std::vector<double> single, bulk;
  int32_t unique = 0;
  for (int run = 0; run < runs; ++run) {
    single.push_back(Milliseconds([&] {
      TArray a;
      for (size_t i = 0; i < records.size(); ++i) indexes[i] = a.AddOrFind(records[i]);
      unique = a.UniqueValues();
      auto taken = a.TakeArray();
    }));
    bulk.push_back(Milliseconds([&] {
      TArray a;
      a.AddOrFindAll(records, indexes);
      auto taken = a.TakeArray();
    }));
  }
  std::printf("{\"kind\":\"%s\",\"distinct\":%zu,\"unique\":%d,\"single\":%s,\"bulk\":%s}\n", kind, distinct, unique,
              List(single).c_str(), List(bulk).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "numbers") != 0 && std::strcmp(argv[1], "texts") != 0)) {
    std::fprintf(stderr, "usage: %s numbers|texts DISTINCT RUNS [FILE]\n", argv[0]);
    return 2;
  }
  const bool numbers = std::strcmp(argv[1], "numbers") == 0;
  const size_t distinct = std::strtoull(argv[2], nullptr, 10);
  const int runs = std::atoi(argv[3]);
  const char* file = argc > 4 ? argv[4] : nullptr;
  if (distinct == 0 || distinct > HashedArrayData::Records || runs < 1) {
    std::fprintf(stderr, "DISTINCT must be 1 to %zu and RUNS at least 1\n", HashedArrayData::Records);
    return 2;
  }
  if (numbers) {
    const std::vector<double> records = HashedArrayData::Numbers(distinct);
    // Shortest text that reads back as the same double.
    if (file && !WriteLines(file, records.size(), [&](size_t i, std::string& out) {
          char buffer[32];
          const auto end = std::to_chars(buffer, buffer + sizeof buffer, records[i]).ptr;
          out.append(buffer, end);
        })) {
      std::fprintf(stderr, "cannot write %s\n", file);
      return 1;
    }
    return Time<THashedArray<double>, double>("numbers", distinct, runs, records);
  }
  const HashedArrayData::TTexts texts = HashedArrayData::Texts(distinct);
  if (file && !WriteLines(file, texts.records.size(), [&](size_t i, std::string& out) { out += texts.records[i]; })) {
    std::fprintf(stderr, "cannot write %s\n", file);
    return 1;
  }
  return Time<THashedStringArray, std::string_view>("texts", distinct, runs, texts.records);
}
