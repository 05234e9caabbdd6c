// The label index of a scale against the linear scan over all entries that it replaced: the same labels
// through both, every resulting entry compared, at 10,000 and 100,000 labels; the index alone at
// 1,000,000. Labels are laid out so that at most one entry matches each of them: 0 %, 50 % and 90 % of
// them merge into the entry of an earlier one, and a run of labels on a diagonal (as scatter and line
// charts place them) merges none. Prints the times, the time per call and the ratios.
// Run: build/bench/overlay_index_bench

#include "views/UOverlayIndex.h"
#include "views/UOverlayLabel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

struct TLabel {
  TSingleRect Rect;
  double KeyA = 0;
  double KeyB = 0;
  TSingleRect Node;
  int32_t NodeIndex = 0;
};

// Groups of labels: the first of a group opens an entry, the others of the group touch it and share its
// keys. Groups sit in cells of a grid (or along a diagonal) far enough apart never to touch.
std::vector<TLabel> MakeLabels(int32_t count, int32_t percentMerging, bool diagonal) {
  const int32_t groupSize = percentMerging == 0 ? 1 : percentMerging == 50 ? 2 : 10;
  std::vector<TLabel> labels;
  labels.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t group = i / groupSize;
    const int32_t member = i % groupSize;
    const float x = diagonal ? static_cast<float>(group) * 20 : static_cast<float>(group % 1000) * 20;
    const float y = diagonal ? static_cast<float>(group) * 12 : static_cast<float>(group / 1000) * 12;
    const float shift = static_cast<float>(member) * 0.5f;
    TLabel label;
    label.Rect = {x + shift, y, x + shift + 8, y + 8};
    label.KeyA = group;
    label.KeyB = 100;
    label.Node = {x - 5, y - 5 + static_cast<float>(member % 3), x + 20, y + 10};
    label.NodeIndex = i;
    labels.push_back(label);
  }
  return labels;
}

bool KeysMatch(const TOverlayIndexValue& entry, double keyA, double keyB) {
  const double quotient = std::abs(keyB) / 100;
  const double tolerance = quotient == 0 ? 1e-12 : quotient;
  return std::abs(entry.KeyA - keyA) <= 0.1 && std::abs(entry.KeyB - keyB) <= tolerance;
}

bool Intersects(const TSingleRect& a, const TSingleRect& b) {
  return !(a.Right < b.Left || b.Right < a.Left || a.Bottom < b.Top || b.Bottom < a.Top);
}

// The scan the index replaced, with the same rule: an intersecting box first, then the keys.
void ScanInsert(std::vector<TOverlayIndexValue>& entries, const TLabel& l) {
  const bool right = l.Node.Left + l.Node.Right > l.Rect.Left + l.Rect.Right;
  const bool below = l.Node.Top + l.Node.Bottom > l.Rect.Top + l.Rect.Bottom;
  for (TOverlayIndexValue& e : entries) {
    if (!Intersects(e.Box, l.Rect) || !KeysMatch(e, l.KeyA, l.KeyB)) continue;
    e.Box = {std::min(e.Box.Left, l.Rect.Left), std::min(e.Box.Top, l.Rect.Top), std::max(e.Box.Right, l.Rect.Right),
             std::max(e.Box.Bottom, l.Rect.Bottom)};
    e.RightCount += right ? 1 : 0;
    e.BelowCount += below ? 1 : 0;
    ++e.Count;
    return;
  }
  entries.push_back({l.Rect, l.KeyA, l.KeyB, right ? 1 : 0, below ? 1 : 0, 1, l.NodeIndex, 0});
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

auto Key(const TOverlayIndexValue& e) {
  return std::tie(e.KeyA, e.KeyB, e.NodeIndex, e.Box.Left, e.Box.Top, e.Box.Right, e.Box.Bottom, e.Count, e.RightCount,
                  e.BelowCount, e.LevelIndex);
}

std::vector<TOverlayIndexValue> Sorted(std::vector<TOverlayIndexValue> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const TOverlayIndexValue& a, const TOverlayIndexValue& b) { return Key(a) < Key(b); });
  return entries;
}

struct TCase {
  const char* Name;
  int32_t Percent;
  bool Diagonal;
};

// Insertions of the pairs (i, i), as a renderer records labels on a diagonal, into a set with the hash.
template <class Hash>
double DiagonalInsertSeconds(int32_t count) {
  std::unordered_set<std::pair<int32_t, int32_t>, Hash> set;
  set.max_load_factor(1.0f);
  return Seconds([&] {
    for (int32_t i = 0; i < count; ++i) set.emplace(i, i);
  });
}

struct TXorHash {
  size_t operator()(const std::pair<int32_t, int32_t>& p) const {
    return std::hash<int32_t>()(p.first ^ p.second);
  }
};

}  // namespace

int main() {
  const TCase cases[] = {{"0 % merging", 0, false},
                         {"50 % merging", 50, false},
                         {"90 % merging", 90, false},
                         {"diagonal", 0, true}};
  bool allEqual = true;
  bool targetsMet = true;
  std::printf("%-14s %9s %12s %12s %12s %9s\n", "case", "labels", "index s", "scan s", "index us/call", "idx/scan");
  for (const TCase& c : cases) {
    double perCall100k = 0;
    for (const int32_t count : {10000, 100000, 1000000}) {
      const std::vector<TLabel> labels = MakeLabels(count, c.Percent, c.Diagonal);
      TOverlayIndex index;
      const double indexSeconds = Seconds([&] {
        for (const TLabel& l : labels) index.QueryNear(l.Rect, l.KeyA, l.KeyB, l.Node, l.NodeIndex, 0);
      });
      const double perCall = indexSeconds / count * 1e6;
      double scanSeconds = 0;
      if (count <= 100000) {
        std::vector<TOverlayIndexValue> scanned;
        scanSeconds = Seconds([&] {
          for (const TLabel& l : labels) ScanInsert(scanned, l);
        });
        const bool equal = Sorted(index.Entries()) == Sorted(scanned);
        allEqual = allEqual && equal;
        if (!equal) std::printf("  %s at %d labels: the index and the scan differ\n", c.Name, count);
      }
      if (count == 100000) {
        perCall100k = perCall;
        targetsMet = targetsMet && indexSeconds <= 0.1 * scanSeconds;
      }
      if (count == 1000000) targetsMet = targetsMet && perCall <= 2 * perCall100k;
      if (scanSeconds > 0)
        std::printf("%-14s %9d %12.4f %12.4f %12.3f %9.4f\n", c.Name, count, indexSeconds, scanSeconds, perCall,
                    indexSeconds / scanSeconds);
      else
        std::printf("%-14s %9d %12.4f %12s %12.3f %9s   per call vs 100,000: %.2fx\n", c.Name, count, indexSeconds,
                    "-", perCall, "-", perCall / perCall100k);
    }
  }
  constexpr int32_t DiagonalPositions = 20000;
  const double xorSeconds = DiagonalInsertSeconds<TXorHash>(DiagonalPositions);
  const double mixedSeconds = DiagonalInsertSeconds<TDrawnPositionHash>(DiagonalPositions);
  std::printf("drawn positions on a diagonal, %d labels: first^second %.4f s, mixed %.4f s (%.1fx)\n",
              DiagonalPositions, xorSeconds, mixedSeconds, xorSeconds / mixedSeconds);
  std::printf("entries equal: %s; targets (index <= 0.1x scan at 100,000; per call at 1,000,000 <= 2x): %s\n",
              allEqual ? "yes" : "NO", targetsMet ? "met" : "NOT met");
  return allEqual ? 0 : 1;
}
