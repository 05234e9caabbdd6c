// One row of the unique-value comparison with DuckDB: makes the row's 10 million
// values and writes them one per line to FILE for the other engine to load. It then
// turns every record into its value index once, untimed, checks that result against
// the records, writes each unique value with its number of records to COUNTS
// ("value<TAB>count", in order of first appearance) for the other engine to check
// its GROUP BY against, and prints the number of unique values. Each request line on
// standard input is then answered by one line with the milliseconds of one run on
// this thread:
//   "bulk"     one AddOrFindAll for all records;
//   "single"   one AddOrFind per record;
//   "loading"  texts only: a column filled as the product's loading fills it
//              (TAttributeValues::FillValues, which copies each block of texts and
//              looks it up with AddOrFindAll, into packed value indexes).
// Every run's indexes and unique values are compared in full with the checked first
// result, outside the timer; a difference ends the program with a message. End of
// input ends the program.
//
//   hashed_array_peer numbers|texts DISTINCT FILE COUNTS

#include "UFileStreams.h"
#include "lu/exception.h"
#include "peer/HashedArrayData.h"
#include "storage/arrays/UHashedArray.h"
#include "tables/UVisualizationDataSet.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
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

// The shortest text that reads back as the same double.
void AppendValue(std::string& out, double value) {
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}
void AppendValue(std::string& out, std::string_view value) { out += value; }

size_t CountOf(const std::vector<double>& unique) { return unique.size(); }
size_t CountOf(const TMemoryMappedStrings& unique) { return unique.Count(); }
double ValueAt(const std::vector<double>& unique, size_t i) { return unique[i]; }
std::string_view ValueAt(const TMemoryMappedStrings& unique, size_t i) { return unique.Get(i); }

template <typename TUnique>
bool SameValues(const TUnique& a, const TUnique& b) {
  if (CountOf(a) != CountOf(b)) return false;
  for (size_t i = 0; i < CountOf(a); ++i) {
    if (ValueAt(a, i) != ValueAt(b, i)) return false;
  }
  return true;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "hashed_array_peer: %s\n", what);
  std::exit(1);
}

// The first result, checked against the records, and the count of records per unique value.
template <typename TUnique, typename TValue>
struct TReference {
  TUnique unique;
  std::vector<int32_t> indexes;
  std::vector<int64_t> counts;

  TReference(TUnique u, std::vector<int32_t> i, std::span<const TValue> records)
      : unique(std::move(u)), indexes(std::move(i)), counts(CountOf(unique)) {
    for (size_t r = 0; r < records.size(); ++r) {
      const int32_t index = indexes[r];
      if (index < 0 || static_cast<size_t>(index) >= counts.size() ||
          ValueAt(unique, static_cast<size_t>(index)) != records[r]) {
        Fail("the first run gave a record a wrong value index");
      }
      ++counts[static_cast<size_t>(index)];
    }
    for (const int64_t c : counts) {
      if (c == 0) Fail("the first run kept a value no record has");
    }
  }
};

template <typename TArray, typename TValue>
double TimeArray(std::span<const TValue> records, bool bulk, std::vector<int32_t>& indexes,
                 decltype(std::declval<TArray&>().TakeArray())& taken) {
  // The values of the run before are freed outside the timer, as the loading run's are.
  taken = {};
  const auto start = std::chrono::steady_clock::now();
  {
    // Each run starts from an empty array and ends with the values taken out, as an owner does.
    TArray a;
    if (bulk) {
      a.AddOrFindAll(records, indexes);
    } else {
      for (size_t i = 0; i < records.size(); ++i) indexes[i] = a.AddOrFind(records[i]);
    }
    taken = a.TakeArray();
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename TReferenceOf>
double TimeLoading(std::span<const std::string_view> records, const TReferenceOf& reference) {
  TAttributeValues values;
  const auto start = std::chrono::steady_clock::now();
  values.FillValues(0, static_cast<int32_t>(records.size()),
                    [records](int32_t i) { return records[static_cast<size_t>(i)]; });
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!SameValues(values.UniqueValues(), reference.unique)) Fail("loading kept other unique values");
  for (size_t i = 0; i < records.size(); ++i) {
    if (values.FValueIndexes.Get(static_cast<int32_t>(i)) != reference.indexes[i]) {
      Fail("loading gave other value indexes");
    }
  }
  return ms;
}

template <typename TArray, typename TValue>
int Serve(std::span<const TValue> records, const char* countsPath) {
  using TUnique = decltype(std::declval<TArray&>().TakeArray());
  std::vector<int32_t> indexes(records.size());
  TUnique taken;
  TimeArray<TArray, TValue>(records, true, indexes, taken);
  const TReference<TUnique, TValue> reference(std::move(taken), indexes, records);
  if (!WriteLines(countsPath, reference.counts.size(), [&](size_t i, std::string& out) {
        AppendValue(out, ValueAt(reference.unique, i));
        out += '\t';
        out += std::to_string(reference.counts[i]);
      })) {
    Fail("cannot write the counts");
  }
  std::printf("%zu\n", reference.counts.size());
  std::fflush(stdout);
  std::string request;
  while (std::getline(std::cin, request)) {
    double ms = 0;
    if (request == "bulk" || request == "single") {
      ms = TimeArray<TArray, TValue>(records, request == "bulk", indexes, taken);
      if (indexes != reference.indexes || !SameValues(taken, reference.unique)) Fail("a run gave another result");
    } else if constexpr (std::is_same_v<TValue, std::string_view>) {
      if (request != "loading") Fail("unknown request");
      ms = TimeLoading(records, reference);
    } else {
      Fail("unknown request");
    }
    std::printf("%.2f\n", ms);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "numbers") != 0 && std::strcmp(argv[1], "texts") != 0)) {
    std::fprintf(stderr, "usage: %s numbers|texts DISTINCT FILE COUNTS\n", argv[0]);
    return 2;
  }
  const size_t distinct = std::strtoull(argv[2], nullptr, 10);
  const char* file = argv[3];
  if (distinct == 0 || distinct > HashedArrayData::Records) {
    std::fprintf(stderr, "DISTINCT must be 1 to %zu\n", HashedArrayData::Records);
    return 2;
  }
  const auto writeRecords = [file](const auto& records) {
    if (!WriteLines(file, records.size(), [&](size_t i, std::string& out) { AppendValue(out, records[i]); })) {
      Fail("cannot write the records");
    }
  };
  if (std::strcmp(argv[1], "numbers") == 0) {
    const std::vector<double> records = HashedArrayData::Numbers(distinct);
    writeRecords(records);
    return Serve<THashedArray<double>, double>(records, argv[4]);
  }
  const HashedArrayData::TTexts texts = HashedArrayData::Texts(distinct);
  writeRecords(texts.records);
  return Serve<THashedStringArray, std::string_view>(texts.records, argv[4]);
}
