// Arbitrary bytes read as a find button's desktop block; every entry is then
// listed and opened.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "search/FindHistory.h"

namespace {

// Runs FindHistory over the input held in memory, with a stub document that discards its stored
// state. The block is read, the list filled, each index below the returned count visited, and a
// fresh document added last. An Error at any step ends the run normally.
class FuzzDoc : public HistoryDocument {
public:
    std::string Title() override { return "t"; }
    uint16_t Area() override { return 0; }
    uint32_t ListPosition() override { return 0; }
    void SetListPosition(uint32_t) override {}
    void WriteState(Stream&) override {}
    void ReadState(Stream& stream, uint32_t length) override {
        char buffer[256];
        // Consumes exactly length bytes in pieces that fit the buffer: 600 goes as 256, 256 and
        // 88.
        while (length) {
            uint32_t n = length < sizeof buffer ? length : uint32_t(sizeof buffer);
            stream.Read(buffer, n);
            length -= n;
        }
    }
};

std::unique_ptr<HistoryDocument> Make() { return std::make_unique<FuzzDoc>(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        VirtualText block;
        block.Write(data, uint32_t(size));
        // Reading has to start at the first input byte.
        block.Seek(0);
        FindHistory history(2210);
        history.ReadFromStream(block, true);
        uint32_t n = history.Fill();
        for (uint32_t i = 0; i < n; ++i) {
            history.GetItemText(i);
            history.OpenSearch(i, Make);
        }
        FuzzDoc added;
        history.AddSearch(added);
    } catch (const Error&) {
    }
    return 0;
}
