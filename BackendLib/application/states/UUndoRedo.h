#pragma once

// The designer's undo and redo: the last states of the open application, each a whole project
// document kept in its binary form (a tree costs about eight times as much memory).

#include "json/UJSONRoutines.h"
#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"
#include "storage/document/UBXMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// The history of one open application: states oldest first, at most MaxStates of them; the position
// is the 1-based number of the state the application holds now (0: no state yet). States after the
// position are the redo states.
class TUndoRedo {
 public:
  static constexpr size_t MaxStates = 20;

  // With autoSave every state that becomes current is also written as the application's autosave
  // copy, from the second state on (the first is what was just opened or saved).
  explicit TUndoRedo(bool autoSave = false) : FAutoSave(autoSave) {}

  // Drops the redo states and stores the application as the new current state, the oldest state
  // going when there are more than MaxStates. A failing write of the state propagates with the redo
  // states dropped and nothing appended.
  void SaveState(TApplication* application);
  // The task "Undo" or "Redo" (exactly so); at either end of the history a warning is logged and
  // nothing changes. Another task throws "Invalid task for undoredo: " and the task. The reply is an
  // empty JSON text.
  void HandleTask(TWebResponse& reply, const TStringMap& params, TApplication* application,
                  TRequestUpdateSet& updates);
  // Whether two states (1-based) have the same binary form; "Index out of bounds"
  // (std::invalid_argument) for a number outside the history.
  bool StatesEqual(int32_t a, int32_t b) const;

  // For a request whose flags ask for it: logs "Warning: operation had no effect." when the state it
  // stored equals the one before.
  void CheckForApplicationChange(const TRequestUpdateSet& updates) const;

  int32_t Position() const { return FPosition; }
  size_t StateCount() const { return FStates.size(); }
  // The document of a state (1-based), read anew from its binary form; the same bounds as StatesEqual.
  TBXMLDocumentPtr State(int32_t number) const;
  // Stores the document in place of a state (1-based; the same bounds), so that tests can damage one.
  void ReplaceState(int32_t number, TBXMLDocument& document);

 private:
  // Reads the state back into the application, keeping the session's dashboard state, and then
  // writes it as the autosave copy. A state that cannot be read is never the copy: the application
  // reads current (the state it held) again and the error propagates.
  void ApplyState(const std::vector<uint8_t>& state, const std::vector<uint8_t>& current, TApplication* application);
  const std::vector<uint8_t>& StateForm(int32_t number) const;
  // Applies the state of the given number and then moves the position there.
  void MoveTo(int32_t number, TApplication* application, TRequestUpdateSet& updates);

  int32_t FPosition = 0;
  // Each state as TBXMLDocument::WriteToStream writes it.
  std::vector<std::vector<uint8_t>> FStates;
  bool FAutoSave = false;
};

}  // namespace DudizezAzevoz
