// ToolsStyle: the toolbar layout kept as a settings record and loaded into the main window's ToolBarOwner.
#include "shell/ToolsStyle.h"

#include "ToolsDialogs.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

// Saves the toolbars of the target owner as a settings record and rebuilds them from one. The
// record holds a version word, the toolbars up to an 0xFFFF mark and then the keys of removed
// buttons; Load has to read the fields in exactly the order Save writes them. Commands with a
// registered picture are stored as placeholders plus the picture's key, and Load turns them back
// into commands. Load and SetDefaults can call each other, and loadingDefaults keeps that from
// going round in circles.
constexpr uint16_t kLayoutType = 300, kLayoutId = 1, kEnd = 0xFFFF;
constexpr int kErrBadLength = 600;

}  // namespace

ToolsStyle& GetToolsStyle() {
    static ToolsStyle style;
    return style;
}

ToolBarOwner& GetSavedToolBars() { return GetToolsStyle().saved; }

uint16_t ToolLayoutVersion() {
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(kLayoutId, MAKEINTRESOURCEA(kLayoutType), &size);
        if (size < 2) return 0;
        const auto* p = static_cast<const uint8_t*>(LockResource(data));
        // The version is the first word of the layout resource, low byte first: bytes 05 01 give
        // 261. A missing or too short resource counts as version 0.
        return uint16_t(p[0] | (p[1] << 8));
    } catch (const Error&) {
        return 0;
    }
}

void ToolsStyle::ClearToolbars() { TargetToolBarOwner().ClearToolbars(); }

void ToolsStyle::RelayoutFloating() {
    ToolBarOwner* main = MainToolBarOwner();
    Window* w = main ? main->OwnerWindow() : nullptr;
    // Without a main window there is nothing to lay out yet; the loaded toolbars simply stay in
    // their owner.
    if (!w || !w->handle) return;
    if (auto* frame = dynamic_cast<MDIframe*>(w)) frame->LayoutClient();
    for (ToolBarDef* t = main->toolbars; t; t = t->next)
        if (t->visible && t->type == 0) t->Place(t->position, t->row);
    InvalidateRect(w->handle, nullptr, TRUE);
}

Window* ToolsStyle::CreatePage(Window* parent) { return new ToolsDialog(parent); }

int ToolsStyle::SetDefaults() {
    ClearToolbars();
    SavedHeader header{};
    Stream* stream = nullptr;
    // Without a default record that is recent enough, or when already loading one, the toolbars
    // stay empty.
    if (!loadingDefaults && FindDefaultRecord(header, stream) && header.zero >= kVersion) {
        loadingDefaults = 1;
        try {
            Load(header, *stream);
        } catch (...) {
            // Reset on failure as well, or later calls would skip the default record.
            loadingDefaults = 0;
            throw;
        }
        loadingDefaults = 0;
        return 1;
    }
    RelayoutFloating();
    return 1;
}

int ToolsStyle::Save(SavedHeader& header, Stream& stream) {
    header.zero = kVersion;
    WriteU16(stream, ToolLayoutVersion());
    const bool config = Shell().ConfigMode() != 0;
    ToolBarOwner& owner = TargetToolBarOwner();
    ToolBars* manager = TheToolBars();
    for (ToolBarDef* t = owner.toolbars; t; t = t->next) {
        // Bit 15 carries the visibility and the rest the type: a visible toolbar of type 2 is
        // written as 0x8002.
        WriteU16(stream, uint16_t((t->type & 0x7FFF) | (t->visible ? 0x8000 : 0)));
        WriteU16(stream, uint16_t(t->position));
        WriteU16(stream, uint16_t(t->row));
        // Load refuses names longer than 255, so longer ones are cut here.
        const size_t length = std::min<size_t>(t->name.size(), 255);
        WriteU16(stream, uint16_t(length));
        if (length) stream.Write(t->name.data(), uint32_t(length));
        std::vector<uint16_t> items;
        std::vector<uint32_t> keys;
        size_t k = 0;
        for (uint16_t item : t->items) {
            if (item == kToolPlaceholder) {
                const uint32_t key = k < t->keys.size() ? t->keys[k] : 0;
                // The nth placeholder belongs to the nth key, so k advances even when config mode
                // leaves the placeholder out.
                ++k;
                if (config) continue;
                items.push_back(item);
                keys.push_back(key);
            } else if (IsToolCommand(item)) {
                const int id = item & kToolCommandBits;
                if (ToolBarPict* pict = manager ? manager->FindPicture(id) : nullptr) {
                    items.push_back(kToolPlaceholder);
                    // The key is stored in place of the command id, so Load can find the picture
                    // under whatever id it then has.
                    keys.push_back(pict->key);
                } else if (!IsDocumentCommand(id)) {
                    items.push_back(item);
                }
            } else {
                items.push_back(item);
            }
        }
        // Only the items are counted. The number of keys is not written, as Load gets it by
        // counting placeholders.
        WriteU16(stream, uint16_t(items.size()));
        for (uint16_t item : items) WriteU16(stream, item);
        for (uint32_t key : keys) WriteU32(stream, key);
    }
    WriteU16(stream, kEnd);
    if (config) {
        WriteU16(stream, 0);
    } else {
        // The count has to fit in 16 bits, and the loop stops at the same limit so that count and
        // keys agree.
        WriteU16(stream, uint16_t(std::min<size_t>(owner.removedKeys.size(), 0xFFFF)));
        for (size_t i = 0; i < owner.removedKeys.size() && i < 0xFFFF; ++i) WriteU32(stream, owner.removedKeys[i]);
    }
    return 1;
}

int ToolsStyle::Load(const SavedHeader& header, Stream& stream) {
    ToolBarOwner& owner = TargetToolBarOwner();
    owner.ClearToolbars();
    if (header.zero < kVersion) {
        // An older record is never parsed; a default of that age counts as
        // an empty layout.
        if (!loadingDefaults) return SetDefaults();
        RelayoutFloating();
        return 1;
    }
    const uint16_t version = ReadU16(stream);
    if (!loadingDefaults && version != ToolLayoutVersion()) {
        SavedHeader h{};
        Stream* defaults = nullptr;
        // A record made for another layout version gives way to the defaults, but only if a usable
        // default exists; otherwise it is loaded all the same.
        if (FindDefaultRecord(h, defaults) && h.zero >= kVersion) return SetDefaults();
    }
    ToolBars* manager = TheToolBars();
    if (manager) manager->ClearHot();
    for (;;) {
        const uint16_t head = ReadU16(stream);
        if (head == kEnd) break;
        auto* t = new ToolBarDef(&owner);
        t->type = int16_t(head & 0x7FFF);
        t->visible = (head & 0x8000) ? 1 : 0;
        t->position = int16_t(ReadU16(stream));
        t->row = int16_t(ReadU16(stream));
        const uint16_t length = ReadU16(stream);
        // Checked before the read, because the buffer holds 256 bytes.
        if (length > 255) ThrowError(kErrBadLength, 0, nullptr);
        char name[256];
        if (length) stream.Read(name, length, MustFill::Yes);
        t->name.assign(name, length);
        const uint16_t count = ReadU16(stream);
        std::vector<uint16_t> read(count);
        for (uint16_t& item : read) item = ReadU16(stream);
        size_t placeholders = 0;
        for (uint16_t item : read) {
            // A command that the manager has no picture for is dropped.
            if (IsToolCommand(item) && manager && manager->PictureIndex(item & kToolCommandBits) < 0) continue;
            if (item == kToolPlaceholder) ++placeholders;
            t->items.push_back(item);
        }
        for (size_t i = 0; i < placeholders; ++i) t->keys.push_back(ReadU32(stream));
        // Placeholders whose picture is registered become its command again.
        if (manager) {
            size_t k = 0;
            for (size_t i = 0; i < t->items.size(); ++i) {
                if (t->items[i] != kToolPlaceholder) continue;
                ToolBarPict* found = nullptr;
                for (ToolBarPict* p = manager->pictures; p && !found; p = p->next)
                    if (p->key == t->keys[k]) found = p;
                if (found) {
                    t->items[i] = uint16_t(found->id);
                    // The key goes with its placeholder, so k already points to the next one. With
                    // keys K1 and K2 and only K1 registered, the first placeholder becomes a
                    // command and the second is matched with K2, now at index 0.
                    t->keys.erase(t->keys.begin() + long(k));
                } else {
                    ++k;
                }
            }
        }
    }
    owner.removedKeys.clear();
    const uint16_t removed = ReadU16(stream);
    for (uint16_t i = 0; i < removed; ++i) owner.AddRemoved(ReadU32(stream));
    // The layout is done once, after all the toolbars have been read.
    RelayoutFloating();
    return 1;
}
