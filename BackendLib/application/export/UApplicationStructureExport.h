#pragma once

// The structure of an application as a workbook: one sheet per kind of model object (tables,
// attributes, metrics, filters, selectors, dashboard items, dashboard filters) with one row per
// object, and the findings of the data-independent application check.

#include "service/UWebResponse.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TLibXLBook;
struct TSelectorAttributeSetting;
struct TUID;

// A new workbook with the application's structure, as the reply's body ("application/excel").
TWebResponse ExportApplicationStructure(TApplication& application);
// Appends the application's rows to the eight sheets of the book (made when missing) below the rows
// already there; the first column names the application's project file. Rewrites the application's
// issue list with the check's findings.
void ExportApplicationStructureWorkbook(TApplication& application, TLibXLBook& book);

// The entries' captions, or the full display name of an entry's attribute when it has none; a
// dangling UID without caption is the not-null failure.
std::string JoinAttributeNames(const std::vector<TSelectorAttributeSetting>& entries, TApplication& application,
                               const std::string& separator);
std::string JoinAttributeUIDs(const std::vector<TSelectorAttributeSetting>& entries, const std::string& separator);
std::string JoinUIDs(const std::vector<TUID>& uids, const std::string& separator);

}  // namespace DudizezAzevoz
