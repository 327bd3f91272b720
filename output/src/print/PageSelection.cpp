// Which pages a run prints: the page kinds and the typed page list.
#include <algorithm>

#include "output/print/PrintJob.h"
#include "output/print/PrintProcess.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Calls item(from, to) for every item of the list; to 0 means open.
template <class F>
void ForEachItem(const char* list, F item) {
    const char* p = list;
    while (*p) {
        if (*p == ',') {
            ++p;
            continue;
        }
        const uint32_t n = ParsePageNumber(&p);
        // A single number is a range of one page, so "5" gives 5 and 5, while "5-" gives 5 and 0,
        // the open form.
        uint32_t m = n;
        if (*p == '-') {
            ++p;
            m = ParsePageNumber(&p);
        }
        // Whatever else the item holds is ignored.
        while (*p && *p != ',') ++p;
        item(n, m);
    }
}

}  // namespace

// Leaves the cursor on the first character that is no digit. Without digits it returns 0 and does
// not move, so callers must step on themselves.
uint32_t ParsePageNumber(const char** cursor) {
    uint32_t value = 0;
    const char* p = *cursor;
    for (; Digit(*p); ++p) value = value * 10 + uint32_t(*p - '0');
    *cursor = p;
    return value;
}

// Kinds 1 and 2 take odd and even pages that are no continuation, and kind 3 takes continuations
// only; these ignore the list. Other kinds go by the list, and a null or empty one selects every
// page.
bool IsPageSelected(int kind, const char* list, uint32_t page, int32_t continuation) {
    switch (kind) {
    case 0: return true;
    case 1: return continuation == 0 && (page & 1) == 1;
    case 2: return continuation == 0 && (page & 1) == 0;
    case 3: return continuation > 0;
    default: break;
    }
    if (!list || !*list) return true;
    bool selected = false;
    // Ranges may be typed backwards: "7-3" selects pages 3 to 7. "5-" selects page 5 and all after
    // it, and "-4" everything up to 4.
    ForEachItem(list, [&](uint32_t n, uint32_t m) {
        if (m == 0 && n != 0)
            selected |= page >= n;
        else
            selected |= page >= std::min(n, m) && page <= std::max(n, m);
    });
    return selected;
}

// Tells when no later page can be selected. For "1-3,8" it is true from page 9 on; one open item
// such as "5-" makes it false for every page.
bool IsPastLastListedPage(int kind, const char* list, uint32_t page) {
    if (kind != 4 || !list || !*list) return false;
    uint32_t last = 0;
    bool open = false;
    ForEachItem(list, [&](uint32_t n, uint32_t m) {
        if (m == 0 && n != 0) open = true;
        last = std::max({last, n, m});
    });
    return !open && page > last;
}

bool IsPageSelected(const PrintJob& job) {
    return IsPageSelected(job.pageKind, job.pageList ? job.pageList->c_str() : nullptr, job.pageNumber,
                          job.continuation);
}

bool IsPastLastListedPage(const PrintJob& job) {
    return IsPastLastListedPage(job.pageKind, job.pageList ? job.pageList->c_str() : nullptr, job.pageNumber);
}

// Ampersands are left out, so "A&B" becomes "- AB -". A null name counts as empty.
std::string MakePartTitle(const char* name) {
    std::string title = "- ";
    for (const char* p = name; p && *p; ++p)
        if (*p != '&') title += *p;
    return title + " -";
}
