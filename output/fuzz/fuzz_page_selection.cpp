// Arbitrary page lists, page and continuation numbers for the page
// selection: no read past the list, and a page past the last listed one is
// never selected.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/print/PrintProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    uint32_t page = 0;
    int32_t continuation = 0;
    std::memcpy(&page, data, 4);
    std::memcpy(&continuation, data + 4, 4);
    const int kind = data[8] % 7;
    const std::string list(reinterpret_cast<const char*>(data + 9), size - 9);
    const bool selected = IsPageSelected(kind, list.c_str(), page, continuation);
    const bool past = IsPastLastListedPage(kind, list.c_str(), page);
    if (past && selected) std::abort();
    const char* cursor = list.c_str();
    ParsePageNumber(&cursor);
    if (cursor < list.c_str() || cursor > list.c_str() + list.size()) std::abort();
    return 0;
}
