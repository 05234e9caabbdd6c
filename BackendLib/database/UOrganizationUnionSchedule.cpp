#include "database/UOrganizationUnionSchedule.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/UJsonMarkedFile.h"

#include <map>
#include <set>

namespace DudizezAzevoz {

namespace {

constexpr const char* PartType = "orguniontable";
constexpr const char* WaitType = "waitingfor";

// What the wait entry of this process names: the awaited part.
std::string AwaitedPart(const std::string& awaitedCode, const std::string& tableEntity) {
  return awaitedCode + "/" + tableEntity;
}

bool PartIsAnnounced(ISchedulerContext& context, SchedulerDatabaseEntries& db, const std::string& awaitedCode,
                     const std::string& tableEntity) {
  return !db.query(context, [&](const SchedulerDatabaseEntry& e) {
              return (e.orgcode == awaitedCode || e.orgcode == "*") && e.type == PartType &&
                     e.entity == tableEntity;
            }).empty();
}

// Checks the waits that the new entry would complete and adds it; throws before anything is
// written when they would form a cycle.
void RegisterWait(ISchedulerContext& context, SchedulerDatabaseEntries& db, const SchedulerDatabaseEntry& wait) {
  std::set<std::string> available;
  for (const SchedulerDatabaseEntry* e :
       db.query(context, [](const SchedulerDatabaseEntry& entry) { return entry.type == PartType; })) {
    available.insert(e->orgcode + "/" + e->entity);
  }
  std::vector<SchedulerDatabaseEntry> waits;
  for (const SchedulerDatabaseEntry* e :
       db.query(context, [](const SchedulerDatabaseEntry& entry) { return entry.type == WaitType; })) {
    waits.push_back(*e);
  }
  waits.push_back(wait);
  std::vector<TOrganizationWait> open;
  for (const SchedulerDatabaseEntry& w : waits) {
    if (available.count(w.entity) != 0) continue;
    open.push_back({w.orgcode, w.entity.substr(0, w.entity.find('/'))});
  }
  if (OrganizationWaitsFormCycle(open)) throw lu::exception("circular reference deadlock detected");
  db.Entries.push_back(wait);
}

void RemoveOwnWait(ISchedulerContext& context, SchedulerDatabaseEntries& db, const std::string& procId,
                   const std::string& orgCode, const std::string& part) {
  const std::vector<SchedulerDatabaseEntry*> own = db.query(
      context, [&](const SchedulerDatabaseEntry& e) { return e.type == WaitType && e.procid == procId; });
  LU_ASSERT_REPORT(own.size() == 1 && own[0]->orgcode == orgCode && own[0]->entity == part,
                   "dbe.size() == 1 && dbe[0]->orgcode == Core()->UserOrganizationCodeDir() && dbe[0]->entity == "
                   "orgcode + \"/\" + tableid",
                   __LINE__, "");
  own[0]->deleted = true;
}

}  // namespace

TOrganizationUnionWaitLimits& OrganizationUnionWaitLimits() {
  static TOrganizationUnionWaitLimits limits;
  return limits;
}

bool OrganizationWaitsFormCycle(const std::vector<TOrganizationWait>& waits) {
  std::map<std::string, std::set<std::string>> next;
  for (const TOrganizationWait& w : waits) next[w.From].insert(w.To);
  // Every organisation that waits is followed through all it reaches; the sets are small (one
  // entry per waiting process), so a walk per organisation costs nothing. Sets of waiters grown one
  // wait at a time would miss a cycle whose links arrive out of order (A waits for B, C for D, B for
  // C, D for A), and its processes would then wait out the whole time-out.
  for (const auto& [start, direct] : next) {
    std::set<std::string> seen;
    std::vector<std::string> pending(direct.begin(), direct.end());
    while (!pending.empty()) {
      const std::string org = pending.back();
      pending.pop_back();
      if (org == start) return true;
      if (!seen.insert(org).second) continue;
      const auto it = next.find(org);
      if (it != next.end()) pending.insert(pending.end(), it->second.begin(), it->second.end());
    }
  }
  return false;
}

void AnnounceOrganizationUnionPart(ISchedulerContext& context, const TOrganizationUnionParticipant& self) {
  UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
    const std::vector<SchedulerDatabaseEntry*> loop = db->query(context, [&](const SchedulerDatabaseEntry& e) {
      return e.type == "orgloop" && e.orgcode == self.OrgCode;
    });
    LU_ASSERT_REPORT(loop.size() == 1, "dbe.size() == 1", __LINE__, "");
    db->Entries.push_back({self.RunId, loop[0]->procid, self.OrgCode, self.InstallId, PartType, self.TableEntity, false});
  });
}

void WaitForOrganizationUnionPart(ISchedulerContext& context, const TOrganizationUnionParticipant& self,
                                  const std::string& awaitedCode, const TOrganizationUnionWaitLimits& limits) {
  const std::string procId = context.AcquireRunningLock();
  const std::string part = AwaitedPart(awaitedCode, self.TableEntity);
  // Pass 0 looks once and registers the wait when the part is missing; pass 1 polls until the
  // part is there and removes the wait. A part present at the first look ends both at once.
  for (int32_t pass = 0; pass < 2; ++pass) {
    UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
      if (PartIsAnnounced(context, *db, awaitedCode, self.TableEntity)) {
        if (pass != 1) {
          ++pass;
          throw AbortSignal{};
        }
        RemoveOwnWait(context, *db, procId, self.OrgCode, part);
        return;
      }
      if (pass != 0) throw TimeOutSignal{limits.TimeoutMinutes, limits.PollFactor};
      RegisterWait(context, *db, {self.RunId, procId, self.OrgCode, self.InstallId, WaitType, part, false});
    });
  }
}

void RemoveOwnOrganizationUnionWaits(ISchedulerContext& context, const TOrganizationUnionParticipant& self) {
  const std::string procId = context.AcquireRunningLock();
  UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
    const std::vector<SchedulerDatabaseEntry*> own = db->query(context, [&](const SchedulerDatabaseEntry& e) {
      const size_t slash = e.entity.find('/');
      return e.type == WaitType && e.procid == procId && slash != std::string::npos &&
             e.entity.compare(slash + 1, std::string::npos, self.TableEntity) == 0;
    });
    if (own.empty()) throw AbortSignal{};
    for (SchedulerDatabaseEntry* e : own) e->deleted = true;
  });
}

}  // namespace DudizezAzevoz
