#include "application/document/UKivRenames.h"

#include "application/document/UApplication.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace DudizezAzevoz {

namespace {

enum class TGateKind { Major, Minor };

struct TKivRenameRow {
  TGateKind Kind;
  int32_t Gate;
  int32_t Pass;
  const char* From;
  const char* To;
  // A retired name has no replacement of its own.
  bool Retire;
};

constexpr TKivRenameRow KivRenameRows[] = {
#define KIV_RENAME(kind, gate, pass, from, to) {TGateKind::kind, gate, pass, from, to, false},
#define KIV_RETIRE(kind, gate, pass, name) {TGateKind::kind, gate, pass, name, nullptr, true},
#include "application/document/UKivRenames.def"
};

bool GateHolds(const TKivRenameRow& row, const TLoadSave& document) {
  return row.Kind == TGateKind::Major ? document.excludesMajor(row.Gate) : document.excludesMinor(row.Gate);
}

bool SamePass(const TKivRenameRow& a, const TKivRenameRow& b) {
  return a.Kind == b.Kind && a.Gate == b.Gate && a.Pass == b.Pass;
}

// The table a pass applies: its renames, then each retired name in place of any rename of it.
TKivRenameTable EffectiveTable(TKivRenameTable renames, const std::vector<std::string>& retired) {
  for (const std::string& name : retired) renames[name] = "/*" + name + "*/deprecated";
  return renames;
}

// One walk over the whole application, every expression taking the passes in order.
void RunRenameWalk(TApplication& application, std::vector<TKivRenameTable> tables, const TLoadSave* document) {
  TLoadSaveContext context;
  context.Kind = rtApplyFunctionMapping;
  context.DataSet = &application.MultiDataSet();
  context.FunctionMap = std::move(tables);
  std::optional<TLoadSave> reading;
  if (document != nullptr) {
    reading = *document;
    reading->SetContext(&context);
    context.DocumentLoadSave = &*reading;
  }
  application.WriteApplicationDocument(&context);
}

}  // namespace

std::vector<TKivRenamePass> KivRenamePassesFor(const TLoadSave& document) {
  std::vector<TKivRenamePass> passes;
  const TKivRenameRow* previous = nullptr;
  for (const TKivRenameRow& row : KivRenameRows) {
    const bool first = previous == nullptr || !SamePass(*previous, row);
    previous = &row;
    if (!GateHolds(row, document)) continue;
    if (first) passes.emplace_back();
    TKivRenamePass& pass = passes.back();
    if (row.Retire)
      pass.Retired.emplace_back(row.From);
    else
      pass.Renames.emplace(row.From, row.To);
  }
  return passes;
}

void RenameOldKivFunctions(TApplication& application, const TLoadSave& document) {
  std::vector<TKivRenamePass> passes = KivRenamePassesFor(document);
  if (passes.empty()) return;
  // Each expression is rewritten on its own, so one walk that runs the passes one after another on
  // every expression gives what one walk per pass gives.
  std::vector<TKivRenameTable> tables;
  tables.reserve(passes.size());
  for (TKivRenamePass& pass : passes) tables.push_back(EffectiveTable(std::move(pass.Renames), pass.Retired));
  RunRenameWalk(application, std::move(tables), &document);
}

void ApplyKivRenames(TApplication& application, TKivRenameTable renames, std::vector<std::string> retired) {
  std::vector<TKivRenameTable> tables;
  tables.push_back(EffectiveTable(std::move(renames), retired));
  RunRenameWalk(application, std::move(tables), nullptr);
}

}  // namespace DudizezAzevoz
