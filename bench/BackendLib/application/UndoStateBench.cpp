// Stores undo states of a generated application of 100 tables with 100 attributes each and compares
// two of them, beside one binary save of the same application into memory in the same run: the save
// is the least a whole snapshot costs. Prints the medians, the ratio of a stored state to the save
// and the memory that a full history of 20 states takes against its bound of 0.5 GB. Every comparison
// and every state read back is checked.
// Usage: undo_state_bench [--tables N] [--attributes N] [--rounds N]

#include "BenchTables.h"
#include "BenchTiming.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/states/UUndoRedo.h"
#include "model/ULoadSaveContext.h"
#include "storage/arrays/UReleasedBlocks.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::TimeMs;

// The bytes handed out and not taken back: malloc's, and the large blocks that the program's operator new
// takes from the process's pool instead. Freed memory that the process keeps does not count, unlike in
// the resident size.
size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + ProcessBlocks().Figures().InUse;
}

}  // namespace

int main(int argc, char** argv) {
  const lu_bench::TGeneratedSize size = lu_bench::ParseGeneratedSize(argc, argv, {100, 100, 5});
  const int32_t tables = size.Tables, attributes = size.Attributes, rounds = size.Rounds;
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  lu_bench::GenerateApplication(app, tables, attributes);
  std::printf("application: %zu tables, %zu attributes\n", app.MultiDataSet().GetTables().size(),
              lu_bench::AttributeCount(app));

  std::vector<double> save, state, equal, readBack;
  size_t saveBytes = 0;
  // What a state holds: the application without the build-version history.
  std::vector<uint8_t> stateForm;
  {
    TLoadSaveContext context;
    context.SkipBuildVersionHistory = true;
    TMemoryStream memory;
    app.WriteApplicationDocument(&context)->WriteToStream(memory);
    stateForm = memory.TakeData();
  }
  for (int32_t round = 0; round < rounds; ++round) {
    save.push_back(TimeMs([&] {
      TMemoryStream memory;
      app.WriteApplicationDocument(nullptr)->WriteToStream(memory);
      saveBytes = memory.Data().size();
    }));
    TUndoRedo history;
    state.push_back(TimeMs([&] { history.SaveState(&app); }));
    history.SaveState(&app);
    bool same = false;
    equal.push_back(TimeMs([&] { same = history.StatesEqual(1, 2); }));
    if (!same) Fail("two states of the unchanged application differ");
    TBXMLDocumentPtr restored;
    readBack.push_back(TimeMs([&] { restored = history.State(1); }));
    TMemoryStream memory;
    restored->WriteToStream(memory);
    if (memory.Data() != stateForm) Fail("a state read back is not the saved document");
  }
  {
    TUndoRedo history;
    history.SaveState(&app);
    app.Settings.Version = "changed";
    history.SaveState(&app);
    if (history.StatesEqual(1, 2)) Fail("a changed application gives an equal state");
    app.Settings.Version.clear();
  }

  // The memory of a full history: the allocated bytes before and after storing as many states as it keeps.
  const size_t before = AllocatedBytes();
  size_t after = 0;
  {
    TUndoRedo history;
    for (size_t n = 0; n < TUndoRedo::MaxStates; ++n) history.SaveState(&app);
    after = AllocatedBytes();
    if (history.StateCount() != TUndoRedo::MaxStates) Fail("state count");
  }
  if (after <= before) Fail("the states of the history were counted as holding no memory");
  const double ratio = Median(state) / Median(save);
  std::printf("binary save into memory: %.1f ms (%zu bytes)\n", Median(save), saveBytes);
  std::printf("SaveState: %.1f ms, ratio %.2f to the save (target at most 1.3)\n", Median(state), ratio);
  std::printf("StatesEqual: %.1f ms (the stored binary forms compared)\n", Median(equal));
  std::printf("a state read back as a document tree: %.1f ms\n", Median(readBack));
  // Signed: memory freed elsewhere during the run must not wrap round to a huge figure.
  const double historyBytes = static_cast<double>(after) - static_cast<double>(before);
  std::printf("%zu states: %.1f MB allocated (%.1f MB each), %.2f of the bound of 0.5 GB; medians of %d rounds, "
              "every comparison checked\n",
              TUndoRedo::MaxStates, historyBytes / 1e6, historyBytes / 1e6 / static_cast<double>(TUndoRedo::MaxStates),
              historyBytes / 0.5e9, rounds);
  return 0;
}
