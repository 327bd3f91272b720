#include "searchui/FindBtn.h"

#include "platform/messages.h"

namespace {

HistoryDocumentFactory gFactory = nullptr;

FindBtn& Cards() {
    static FindBtn button(FindBtn::kCards);
    return button;
}

FindBtn& Natural() {
    static FindBtn button(FindBtn::kNatural);
    return button;
}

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
