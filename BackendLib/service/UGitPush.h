#pragma once

// libgit2's push negotiation for pushes that must create a reference.

#include <git2.h>

#include <cstddef>

namespace DudizezAzevoz {

// 0 (go on) when the push makes exactly one reference and the remote has none of that name yet (its
// current value is the all-zero id); else libgit2's GIT_EUSER (-7), which stops the push, so that an
// existing branch is never moved.
int NewBranchPushNegotiation(const git_push_update** updates, size_t count, void* payload);

}  // namespace DudizezAzevoz
