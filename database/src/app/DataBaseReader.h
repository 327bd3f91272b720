// A read-only stream over another stream that reports how far reading got:
// every read adds its bytes to the count and calls the yield's
// Progress(0, bytes so far, total). Writes do nothing.
#pragma once

#include <cstdint>

#include "core/Stream.h"

class DataBaseYield;

class DataBaseReader : public Stream {
public:
    // The total is the inner stream's size now. Requires: inner outlives the
    // reader. yield may be null.
    DataBaseReader(Stream& inner, DataBaseYield* yield);

    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t ReadDirect(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t WriteDirect(const void*, uint32_t) override { return 0; }
    void Seek(uint32_t position) override { inner.Seek(position); }
    uint32_t Tell() override { return inner.Tell(); }
    uint32_t Size() override { return inner.Size(); }
    void SetBuffered(int) override {}

    uint32_t BytesRead() const { return done; }
    uint32_t Total() const { return total; }

private:
    uint32_t Count(uint32_t got);

    Stream& inner;
    DataBaseYield* yield;  // not owned; may be null
    uint32_t total;
    uint32_t done = 0;
};
