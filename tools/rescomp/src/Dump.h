// A readable listing of a module's resources, one line per resource (the
// tables and dialogs continue on indented lines).
#pragma once

#include <ostream>

#include "platform/moduleformat.h"

namespace rescomp {

//   STRING 65280 "English"               texts shown as UTF-8
//   555/1 (4 bytes) = 1002               a 4-byte resource also as a number
//   50/1 (256 bytes)                     then 16 bytes a line, in hex
//   DIALOG 2 (152 bytes) "Sort" ...      then one line per control
void DumpDirectory(const TavrixResourceDirectory& directory, std::ostream& out);

}  // namespace rescomp
