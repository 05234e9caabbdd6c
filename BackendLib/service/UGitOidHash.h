#pragma once

// Object ids as keys of unordered containers: an id is already a hash, its first bytes serve.

#include <git2/oid.h>

#include <cstddef>
#include <cstring>

namespace DudizezAzevoz {

struct TGitOidHash {
  size_t operator()(const git_oid& id) const {
    size_t hash = 0;
    std::memcpy(&hash, id.id, sizeof hash);
    return hash;
  }
};

struct TGitOidEqual {
  bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b) != 0; }
};

}  // namespace DudizezAzevoz
