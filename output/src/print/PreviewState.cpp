// The preview window's stored rectangle and the open-preview flag.
#include "core/SysStyles.h"
#include "gui/SavedRect.h"
#include "print/PrintPreview.h"
#include "platform/sysmetrics.h"

namespace {

// Four i16 after the record header.
constexpr uint32_t kRecordSize = sizeof(SavedHeader) + 8;

RECT DefaultRect() {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    return RECT{w / 2, 10, w - 10, h - 10};
}

}  // namespace

PreviewDlgState& ThePreviewDlgState() {
    static PreviewDlgState state;
    return state;
}

int& PreviewOpen() {
    static int open = 0;
    return open;
}

int PreviewDlgState::SetDefaults() {
    // The screen of this run is known only after the system settings.
    if (!sysStyles.available) return 0;
    SavedHeader header;
    Stream* shipped = nullptr;
    if (FindDefaultRecord(header, shipped) && Load(header, *shipped)) return 1;
    rect = DefaultRect();
    return 1;
}

int PreviewDlgState::Load(const SavedHeader& header, Stream& stream) {
    if (!sysStyles.available) return 0;
    // A record too short for the four values keeps the default.
    if (header.length < kRecordSize) {
        rect = DefaultRect();
        return 1;
    }
    ReadRect16(rect, stream);
    return 1;
}

int PreviewDlgState::Save(SavedHeader&, Stream& stream) {
    WriteRect16(rect, stream);
    return 1;
}
