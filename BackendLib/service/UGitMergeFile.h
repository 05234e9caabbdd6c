#pragma once

// The result of a merge of one file. libgit2 declares its record without a tag name, so it cannot
// be forward-declared: only the merge code includes this header.

#include <git2/merge.h>

#include <string>

namespace DudizezAzevoz {

// One zero-filled result record for libgit2's out-parameter; its user releases it with
// git_merge_file_result_free.
class GitMergeFileResult {
 public:
  GitMergeFileResult() : FResult{}, FPtr(&FResult) {}
  GitMergeFileResult(const GitMergeFileResult&) = delete;
  GitMergeFileResult& operator=(const GitMergeFileResult&) = delete;

  git_merge_file_result* ptr() { return FPtr; }
  // The merged bytes.
  std::string content() const { return FResult.ptr ? std::string(FResult.ptr, FResult.len) : std::string(); }

 private:
  git_merge_file_result FResult;
  git_merge_file_result* FPtr;
};

}  // namespace DudizezAzevoz
