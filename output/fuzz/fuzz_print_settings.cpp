// Arbitrary bytes as the stored page settings (record 2002), printer
// (record 3275) and preview window (record 79), then the loaded header expanded and laid out on a test
// device: nothing may be read past the input or written past a part.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/Stream.h"
#include "core/SysStyles.h"
#include "output/print/PrintJob.h"
#include "print/PrintPreview.h"
#include "output/print/PrintSettings.h"
#include "platform/print.h"

namespace {

// The bytes as a stream that ends where they end.
class Bytes : public Stream {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill) override {
        uint32_t k = uint32_t(std::min<size_t>(n, size_ - at_));
        std::memcpy(buffer, data_ + at_, k);
        at_ += k;
        if (k < n && mustFill == MustFill::Yes) throw Error(601);
        return k;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    void Seek(uint32_t p) override { at_ = std::min<size_t>(p, size_); }
    uint32_t Tell() override { return uint32_t(at_); }
    uint32_t Size() override { return uint32_t(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Load(Saved& saved, const uint8_t* data, size_t size, uint16_t id, uint16_t version) {
    Bytes stream(data, size);
    // The header claims what the bytes hold, or a little more.
    SavedHeader header{uint32_t(size + sizeof(SavedHeader) + (version & 1)), id, version};
    try {
        saved.Load(header, stream);
    } catch (const Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static bool added = [] {
        platform::print::TestDevice device;
        device.name = "Fuzz";
        device.isDefault = true;
        platform::print::AddTestDevice(device);
        platform::print::UseOnlyTestDevices(true);
        return true;
    }();
    (void)added;
    const size_t split = std::min<size_t>(data[0], size - 2);
    const uint16_t version = data[1] & 3;
    PrintCfg& cfg = ThePrintCfg();
    Load(cfg, data + 2, split, PrintCfg::kId, version);
    Load(ThePrinter(), data + 2 + split, size - 2 - split, Printer::kId, 0);
    sysStyles.available = 1;
    Load(ThePreviewDlgState(), data + 2, size - 2, PreviewDlgState::kId, version);
    PrintJob job;
    job.printerDc = CreateDCA("test", "Fuzz", nullptr, nullptr);
    job.documentName.assign(reinterpret_cast<const char*>(data), size);
    try {
        job.Prepare();
        char left[PrintJob::kPartSize], right[PrintJob::kPartSize];
        if (cfg.header) {
            job.ExpandTitle(cfg.header->c_str(), left, right);
            if (std::strlen(left) >= PrintJob::kPartSize || std::strlen(right) >= PrintJob::kPartSize) abort();
            job.DrawTitle(cfg.header->c_str(), 0);
        }
    } catch (const Error&) {
    }
    if (job.printerDc) DeleteDC(job.printerDc);
    job.printerDc = nullptr;
    cfg.Clear();
    ThePrinter().Free();
    return 0;
}
