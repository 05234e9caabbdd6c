// One row of the unique-value comparison with DuckDB: makes the row's 10 million
// values and writes them one per line for the other engine to load, then times,
// on request, turning every record into its value index on one thread: "single"
// with one call per record, "bulk" with one call for all. Each request line on
// standard input is answered by one line with the milliseconds; end of input
// ends the program. The first line written is the number of unique values.
//
//   hashed_array_peer numbers|texts DISTINCT FILE

#include "UFileStreams.h"
#include "lu/exception.h"
#include "peer/HashedArrayData.h"
#include "storage/arrays/UHashedArray.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

bool WriteLines(const char* path, size_t count, const auto& line) {
  try {
    TFileStream file(path, fmCreate);
    std::string buffer;
    for (size_t i = 0; i < count; ++i) {
      line(i, buffer);
      buffer += '\n';
      if (buffer.size() > (1 << 20)) {
        file.WriteBuffer(buffer.data(), buffer.size());
        buffer.clear();
      }
    }
    file.WriteBuffer(buffer.data(), buffer.size());
  } catch (const lu::exception&) {
    return false;
  }
  return true;
}

// Each run starts from an empty array and ends with the values taken out, as an owner does.
template <typename TArray, typename TValue>
int Serve(std::span<const TValue> records) {
  std::vector<int32_t> indexes(records.size());
  {
    TArray a;
    a.AddOrFindAll(records, indexes);
    std::printf("%d\n", a.UniqueValues());
    std::fflush(stdout);
  }
  std::string request;
  while (std::getline(std::cin, request)) {
    const bool bulk = request == "bulk";
    if (!bulk && request != "single") {
      std::fprintf(stderr, "unknown request %s\n", request.c_str());
      return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    {
      TArray a;
      if (bulk) {
        a.AddOrFindAll(records, indexes);
      } else {
        for (size_t i = 0; i < records.size(); ++i) indexes[i] = a.AddOrFind(records[i]);
      }
      auto taken = a.TakeArray();
    }
    std::printf("%.2f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "numbers") != 0 && std::strcmp(argv[1], "texts") != 0)) {
    std::fprintf(stderr, "usage: %s numbers|texts DISTINCT FILE\n", argv[0]);
    return 2;
  }
  const size_t distinct = std::strtoull(argv[2], nullptr, 10);
  const char* file = argv[3];
  if (distinct == 0 || distinct > HashedArrayData::Records) {
    std::fprintf(stderr, "DISTINCT must be 1 to %zu\n", HashedArrayData::Records);
    return 2;
  }
  if (std::strcmp(argv[1], "numbers") == 0) {
    const std::vector<double> records = HashedArrayData::Numbers(distinct);
    // The shortest text that reads back as the same double.
    if (!WriteLines(file, records.size(), [&](size_t i, std::string& out) {
          char buffer[32];
          out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, records[i]).ptr);
        })) {
      std::fprintf(stderr, "cannot write %s\n", file);
      return 1;
    }
    return Serve<THashedArray<double>, double>(records);
  }
  const HashedArrayData::TTexts texts = HashedArrayData::Texts(distinct);
  if (!WriteLines(file, texts.records.size(), [&](size_t i, std::string& out) { out += texts.records[i]; })) {
    std::fprintf(stderr, "cannot write %s\n", file);
    return 1;
  }
  return Serve<THashedStringArray, std::string_view>(texts.records);
}
