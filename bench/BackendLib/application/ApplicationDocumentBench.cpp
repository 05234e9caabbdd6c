// Saves and loads a generated application of 100 tables with 100 attributes each through the project
// document in both container forms, as opening and saving do: time per phase and bytes, every load
// checked (table and attribute counts, and the saved bytes of the loaded copy equal the original's).
// Usage: application_document_bench [--tables N] [--attributes N] [--rounds N]

#include "BenchTables.h"
#include "BenchTiming.h"
#include "application/document/UApplication.h"
#include "storage/document/UBXMLContainer.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::AttributeCount;
using lu_bench::Clock;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::MillisecondsSince;

// One sample in milliseconds per round and phase. Each container form gets a fresh set, so the
// medians of the two never mix.
struct TPhases {
  std::vector<double> Write, Container, Read, Load;
};

}  // namespace

int main(int argc, char** argv) {
  const lu_bench::TGeneratedSize size = lu_bench::ParseGeneratedSize(argc, argv, {100, 100, 5});
  const int32_t tables = size.Tables, attributes = size.Attributes, rounds = size.Rounds;
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  lu_bench::GenerateApplication(app, tables, attributes);
  // The expected counts are read from the application itself, not computed from the arguments, so
  // whatever it holds besides the generated tables is counted too.
  const size_t expectedTables = app.MultiDataSet().GetTables().size();
  const size_t expectedAttributes = AttributeCount(app);
  std::printf("application: %zu tables, %zu attributes\n", expectedTables, expectedAttributes);

  for (const char* tag : {"BXML", "BPLN"}) {
    TPhases phases;
    std::string reference;
    for (int32_t round = 0; round < rounds; ++round) {
      auto start = Clock::now();
      const TBXMLDocumentPtr document = app.WriteApplicationDocument(nullptr);
      phases.Write.push_back(MillisecondsSince(start));
      start = Clock::now();
      TStringStream output;
      app.WriteProjectDocument(output, tag, "", document);
      phases.Container.push_back(MillisecondsSince(start));
      // Taken between two timers, so neither the container phase nor the read phase pays for it.
      std::string bytes = output.TakeData();

      start = Clock::now();
      TStringStream input(bytes);
      const TBXMLDocumentPtr read = ReadBXMLContainer(input, "");
      phases.Read.push_back(MillisecondsSince(start));
      start = Clock::now();
      TApplication loaded(nullptr);
      TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
      // The load settings start with empty version sets and get the document's versions here,
      // which has to come before LoadFromDocument uses them.
      load.FromVersionInfo(*read);
      loaded.LoadFromDocument(load, read->DocumentElement());
      phases.Load.push_back(MillisecondsSince(start));

      if (loaded.MultiDataSet().GetTables().size() != expectedTables) Fail("table count");
      if (AttributeCount(loaded) != expectedAttributes) Fail("attribute count");
      TStringStream again;
      loaded.WriteProjectDocument(again, tag, "", nullptr);
      // Stricter than the counts: any value lost or altered in loading shows up as a different
      // byte. It holds only while saving the same content gives the same bytes. The move below
      // must stay after this comparison, since it empties bytes.
      if (again.TakeData() != bytes) Fail(std::string(tag) + ": the loaded copy saves other bytes");
      reference = std::move(bytes);
    }
    // A sum of medians, not the median of the sums. Write times 1, 2, 9 with container times 9, 2,
    // 1 give 2 + 2 = 4, although the rounds took 10, 4 and 10.
    const double save = Median(phases.Write) + Median(phases.Container);
    const double open = Median(phases.Read) + Median(phases.Load);
    std::printf(
        "%s: %zu bytes; save %.1f ms (document %.1f, container %.1f); load %.1f ms (container %.1f, "
        "application %.1f); medians of %d rounds, every load checked\n",
        tag, reference.size(), save, Median(phases.Write), Median(phases.Container), open, Median(phases.Read),
        Median(phases.Load), rounds);
  }
  return 0;
}
