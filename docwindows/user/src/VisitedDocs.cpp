// The record of visited documents and its pseudo-document.
#include "VisitedDocs.h"

#include <algorithm>

#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/LinkField.h"
#include "docwindows/DocWindow.h"
#include "userfolders/UserVolume.h"

namespace {
// Head of the chain of live BrowsedDocs: the constructor puts itself in front, the destructor
// takes itself out.
BrowsedDoc* gRegistered = nullptr;
}

VisitedDocs& TheVisitedDocs() {
    static VisitedDocs record;
    return record;
}

// With areas 1, 5 and 1000 held, 5 gives 1, 7 gives 2 and 2000 gives 3, which is past the end.
// Callers therefore check both the bound and the area found there.
size_t VisitedDocs::Lookup(uint16_t area) const {
    return size_t(std::lower_bound(areas.begin(), areas.end(), area,
                                   [](const BrowseDocArea& e, uint16_t a) { return e.area < a; }) -
                  areas.begin());
}

const BrowseDocArea* VisitedDocs::Find(uint16_t area) const {
    const size_t i = Lookup(area);
    return i < areas.size() && areas[i].area == area ? &areas[i] : nullptr;
}

int VisitedDocs::AddVisit(uint32_t document, uint16_t area) {
    size_t i = Lookup(area);
    if (i == areas.size() || areas[i].area != area) {
        BrowseDocArea entry;
        entry.area = area;
        entry.visited = std::make_unique<DocArray>();
        entry.weights = std::make_unique<TermWeights>();
        // Inserting at the place Lookup gave keeps the vector sorted, which its binary search
        // relies on.
        areas.insert(areas.begin() + ptrdiff_t(i), std::move(entry));
    }
    // Taken only after the insertion, which can move the entries and would leave an earlier
    // reference dangling.
    BrowseDocArea& e = areas[i];
    const int added = e.visited->ContainsCached(document) ? 0 : (e.visited->Insert(document) ? 1 : 0);
    // The counter grows on repeated visits too: visits to 7, 9 and 7 again pass the stamps 1, 2
    // and 3, the last one for 7, though only the first two calls return 1.
    e.weights->Add({document, ++e.counter}, 0);
    return added;
}

int VisitedDocs::ContainsDoc(uint32_t document, uint16_t area) const {
    if (area == kAnyArea) {
        for (const BrowseDocArea& e : areas)
            if (e.visited->ContainsCached(document)) return 1;
        return 0;
    }
    const BrowseDocArea* e = Find(area);
    return e && e->visited->ContainsCached(document) ? 1 : 0;
}

BrowsedDoc::BrowsedDoc() : ScreenDoc(AppDataBase()) {
    nextRegistered = gRegistered;
    gRegistered = this;
    SetArea(user_volume::kFolderArea);
    SetStringField(user_volume::kFolderName, LoadResString(kName));
    // Held by the unique_ptr until AddField has returned, so a throw there does not leak the
    // field; release then leaves it to the document.
    auto form = std::make_unique<LinkField>(kFormLinkField, user_volume::kVisitedForm);
    AddField(form.get());
    form.release();
    myDataBase* database = AppDataBase();
    // Without a database the document keeps just its name and form link.
    if (!database) return;
    const DefAreas* structure = database->Structure();
    for (uint32_t i = 0; i < structure->Count(); ++i) {
        const uint16_t area = structure->NumberAt(i);
        const BrowseDocArea* e = TheVisitedDocs().Find(area);
        // The sum is taken in 32 bits, so a high area number is skipped here instead of wrapping
        // into some other field's number in the cast below. Visited areas that the structure lacks
        // never come up in this loop.
        if (!e || uint32_t(area) + user_volume::kFolderListBase > 0xFFFE) continue;
        auto list = std::make_unique<ArrayField>(*e->visited, uint16_t(area + user_volume::kFolderListBase),
                                                 e->weights.get());
        AddField(list.get());
        list.release();
    }
}

BrowsedDoc::~BrowsedDoc() {
    // Walking the links themselves rather than the documents lets the head and a later element be
    // unlinked by the same assignment. A document left in the chain would be a dangling pointer
    // for FirstBrowsedDoc.
    for (BrowsedDoc** p = &gRegistered; *p; p = &(*p)->nextRegistered) {
        if (*p == this) {
            *p = nextRegistered;
            break;
        }
    }
}

BrowsedDoc* FirstBrowsedDoc() { return gRegistered; }

int OpenVisitedDocs(int newWindow) {
    OpenRequest r;
    r.newWindow = newWindow;
    // Built at the time of the command, so the window shows the visits recorded up to then.
    r.doc = new BrowsedDoc;
    r.flags = DocWindow::kCannotSave | DocWindow::kVisited;
    return OpenDocWindow(r);
}
