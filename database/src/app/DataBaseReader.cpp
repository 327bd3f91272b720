// DataBaseReader: a read-only stream over another that adds every read to a count and reports it to a
// DataBaseYield.
#include "app/DataBaseReader.h"

#include "database/app/DataBaseYield.h"

DataBaseReader::DataBaseReader(Stream& inner, DataBaseYield* yield) : inner(inner), yield(yield), total(inner.Size()) {}

uint32_t DataBaseReader::Count(uint32_t got) {
    done += got;
    if (yield) yield->Progress(0, done, total);
    return got;
}

uint32_t DataBaseReader::Read(void* buffer, uint32_t n, MustFill mustFill) { return Count(inner.Read(buffer, n, mustFill)); }

uint32_t DataBaseReader::ReadDirect(void* buffer, uint32_t n, MustFill mustFill) {
    return Count(inner.ReadDirect(buffer, n, mustFill));
}
