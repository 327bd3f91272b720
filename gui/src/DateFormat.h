// The short date pattern of the settings ([intl] "sShortDate", "d.M.yy" by
// default), read again when the settings change (notice 26); a changed
// pattern is announced to every SysObject as 20480.
#pragma once

// At most 11 characters; valid for the program's run.
const char* DateFormat();
// Reads it at start (InitGui does).
void InitDateFormat();
