// Whether a byte range of a file is locked, as another process would find
// it: a fresh handle of this process tries the range and gives it back at
// once (locks refuse a second handle of one process too).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/Error.h"
#include "core/File.h"
#include "testsupport/RaisedBy.h"

// path: the system path of the file.
inline bool RangeLocked(const std::string& path, uint32_t offset, uint32_t length = 1) {
    File probe;
    probe.Open(path.c_str(), 0);
    const Raised r = RaisedBy([&] { probe.LockRange(offset, length); });
    if (r.code == 0) probe.UnlockRange(offset, length);
    EXPECT_TRUE(r.code == 0 || r.code == kErrSharing) << r.code;
    return r.code != 0;
}
