// The C++ source the resource compiler writes: the resources as read-only
// arrays and the sorted directory of moduleformat.h under one C symbol.
#pragma once

#include <string>
#include <vector>

#include "Script.h"

namespace rescomp {

// Requires: resources in directory order without duplicates (SortResources).
std::string WriteSource(const std::vector<Resource>& resources, const std::string& symbol);

}  // namespace rescomp
