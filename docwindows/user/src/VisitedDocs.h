// The documents opened in this run, per area, with the order of their
// visits; nothing of it is stored. Shown as the "Visited documents"
// pseudo-document (BrowsedDoc), one list per area in the order of the
// database's structure.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DocArray.h"
#include "database/fields/TermWeights.h"
#include "viewer/ScreenDoc.h"

// The visits of one area: the set and, per document, the stamp of its last
// visit (the area's visit counter at that time).
struct BrowseDocArea {
    uint16_t area = 0;
    std::unique_ptr<DocArray> visited;
    std::unique_ptr<TermWeights> weights;
    uint32_t counter = 0;
};

class VisitedDocs {
public:
    static constexpr uint16_t kAnyArea = 0xFFFF;
    // 1 when the document was not yet visited in the area, else 0; either
    // way it takes the newest stamp. Errors: 617, 652.
    int AddVisit(uint32_t document, uint16_t area);
    // Whether the document was visited in the area (kAnyArea: in any).
    int ContainsDoc(uint32_t document, uint16_t area) const;
    // The entry of an area, null when none.
    const BrowseDocArea* Find(uint16_t area) const;
    void Clear() { areas.clear(); }

private:
    // Index of the area's entry, else where it would go.
    size_t Lookup(uint16_t area) const;
    std::vector<BrowseDocArea> areas;  // sorted by area
};
// The process-wide record.
VisitedDocs& TheVisitedDocs();

// A snapshot of the record as a document of area 1000 shown through form
// 2000000001: its name, the form link and one link list per visited area.
class BrowsedDoc : public ScreenDoc {
public:
    static constexpr uint16_t kFormLinkField = 1100;
    static constexpr int kName = 6680;
    BrowsedDoc();
    ~BrowsedDoc() override;

    BrowsedDoc* nextRegistered = nullptr;
};
// The newest live BrowsedDoc (the others follow nextRegistered).
BrowsedDoc* FirstBrowsedDoc();

// Command 2617: the visited documents in a window that cannot be saved
// (a new one with newWindow).
int OpenVisitedDocs(int newWindow);
