// FindBtn: the two find buttons of the main toolbar, whose drop-down lists are their FindHistory, stored with the
// desktop.
#include "searchui/FindBtn.h"

#include "platform/messages.h"

namespace {

HistoryDocumentFactory gFactory = nullptr;

// Made when first asked for; a made button is a toolbar control, so its
// command counts as present until it goes.
std::unique_ptr<FindBtn> gCards, gNatural;

FindBtn& Made(std::unique_ptr<FindBtn>& button, uint16_t command) {
    if (!button) button = std::make_unique<FindBtn>(command);
    return *button;
}

FindBtn& Cards() { return Made(gCards, FindBtn::kCards); }

FindBtn& Natural() { return Made(gNatural, FindBtn::kNatural); }

}  // namespace

std::unique_ptr<HistoryDocument> FindBtn::OpenSearch(int n) {
    if (n < 0 || !gFactory) return nullptr;
    return history.OpenSearch(uint32_t(n), gFactory);
}

FindBtn* FindButton(uint16_t command) {
    if (command == FindBtn::kCards) return &Cards();
    if (command == FindBtn::kNatural) return &Natural();
    return nullptr;
}

void DropFindButtons() {
    gCards.reset();
    gNatural.reset();
}

void SetHistoryDocumentFactory(HistoryDocumentFactory factory) { gFactory = factory; }

int AddSearchToHistory(HistoryDocument& document, uint16_t button) {
    FindBtn* found = FindButton(button);
    return found ? found->AddSearch(document) : 0;
}

void WriteFindHistories(Stream& stream) {
    Cards().history.WriteToStream(stream);
    Natural().history.WriteToStream(stream);
}

void ReadFindHistories(Stream& stream, bool load) {
    Cards().history.ReadFromStream(stream, load);
    Natural().history.ReadFromStream(stream, load);
}
