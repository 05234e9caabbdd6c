/*
 * Answers the item-list tasks on tables and attributes with a refusal: each function hands its
 * task name to NotBuilt, which throws, so the request is not read and no reply text comes back.
 */
#include "application/UItemListTasks.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

namespace {

// The noreturn attribute lets the functions below promise a std::string yet end without a return
// statement.
[[noreturn]] void NotBuilt(const char* task) { throw lu::exception(std::string("The task ") + task + " is not available yet."); }

}  // namespace

std::string ChangeToConnectionStringTask(TItemListRequest&) { NotBuilt("changetoconnectionstring"); }
std::string CanAddNewDSAttributesTask(TItemListRequest&) { NotBuilt("CanAddNewDSAttributes"); }
std::string AddNewDSAttributesTask(TItemListRequest&) { NotBuilt("AddNewDSAttributes"); }
std::string GetEndUserAttributesInitTask(TItemListRequest&) { NotBuilt("GetEndUserAttributesInit"); }
std::string SetEndUserAttributesTask(TItemListRequest&) { NotBuilt("SetEndUserAttributes"); }
std::string SetAvailabilityTask(TItemListRequest&) { NotBuilt("SetAvailability"); }
std::string SetAutoHideAttrsTask(TItemListRequest&) { NotBuilt("SetAutoHideAttrs"); }
std::string HideEmptyAttrsTask(TItemListRequest&) { NotBuilt("HideEmptyAttrs"); }
std::string SetNotSetAnonToNullTask(TItemListRequest&) { NotBuilt("SetNotSetAnonToNull"); }

}  // namespace DudizezAzevoz
