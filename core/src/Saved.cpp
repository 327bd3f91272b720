// Saved, the settings records: each setting object's record loaded from and saved into the per-user configuration
// file, with the defaults from the configuration resource.
#include "core/Saved.h"

#include <memory>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/LayerHooks.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "core/VirtualText.h"
#include "platform/files.h"
#include "platform/window.h"

namespace {

constexpr uint16_t kConfigType = 60;
constexpr uint16_t kDefaultConfig = 2;

Saved* gSavedHead = nullptr;
CfgWindows* gCfgWindowsHead = nullptr;

// The default configuration resource as a memory text, while LoadConfig runs
// (or until the next one ends).
VirtualText* gDefaultImage = nullptr;
bool gDefaultLoaded = false;
// LoadConfig works on a file it made from the default resource.
bool gMadeFromDefault = false;
std::unique_ptr<Error> gNotKept;  // why this user's settings cannot be written
std::string gTemporaryCopy;  // the shipped settings read in their place

template <class T>
void Unlink(T*& head, T* object) {
    for (T** p = &head; *p; p = &(*p)->next) {
        if (*p == object) {
            *p = object->next;
            return;
        }
    }
}

void EncodeHeader(const SavedHeader& h, uint8_t raw[8]) {
    byte_order::Put32(raw, h.length);
    byte_order::Put16(raw + 4, h.id);
    byte_order::Put16(raw + 6, h.zero);
}

// Reads the record header at position; false when the records end there: a
// short header, a length of 0, a length below the header's own (reading
// would go back into it) or one reaching past end.
bool ReadRecordHeader(Stream& stream, uint32_t position, uint32_t end, SavedHeader& h) {
    if (end < 8 || position > end - 8) return false;
    stream.Seek(position);
    uint8_t raw[8];
    if (stream.Read(raw, 8, MustFill::No) != 8) return false;
    h.length = byte_order::Get32(raw);
    h.id = byte_order::Get16(raw + 4);
    h.zero = byte_order::Get16(raw + 6);
    return h.length >= 8 && h.length <= end - position;
}

bool Selected(Saved* object, int flags) { return (flags & (object->LoadLate() ? 2 : 1)) != 0; }

void DropDefaultImage() {
    delete gDefaultImage;
    gDefaultImage = nullptr;
    gDefaultLoaded = false;
}

// The image follows the resource: loaded again when the resource libraries
// changed, gone when none holds the default any more.
const void* gDefaultSource = nullptr;
uint32_t gDefaultSize = 0;

VirtualText* DefaultImage() {
    uint32_t size = 0;
    const void* source = nullptr;
    HGLOBAL data = nullptr;
    try {
        data = FindResourceData(kDefaultConfig, MAKEINTRESOURCEA(kConfigType), &size);
        source = LockResource(data);
    } catch (const Error&) {
        // No shipped configuration: the objects keep their own defaults.
    }
    if (!gDefaultLoaded || source != gDefaultSource || size != gDefaultSize) {
        DropDefaultImage();
        gDefaultSource = source;
        gDefaultSize = size;
        gDefaultLoaded = true;
        if (source) {
            auto image = std::make_unique<VirtualText>();
            image->Write(source, size);
            gDefaultImage = image.release();
        }
    }
    return gDefaultImage;
}

void CollectWindows(HWND hwnd, std::vector<HWND>& order) {
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        CollectWindows(child, order);
    order.push_back(hwnd);
}

}  // namespace

Saved::Saved(uint16_t id) : next(gSavedHead), id(id) { gSavedHead = this; }

Saved::~Saved() { Unlink(gSavedHead, this); }

int Saved::Load(const SavedHeader&, Stream&) { return 1; }

int Saved::Save(SavedHeader&, Stream&) { return 0; }

int Saved::FindDefaultRecord(SavedHeader& header, Stream*& stream) {
    if (gMadeFromDefault) return 0;
    VirtualText* image = DefaultImage();
    if (!image) return 0;
    uint32_t found = 0;
    SavedHeader h;
    try {
        uint32_t position, end;
        LocateRecords(*image, 1, position, end);
        if (end > image->Size()) end = image->Size();
        while (ReadRecordHeader(*image, position, end, h)) {
            if (h.id == id) found = position;
            position += h.length;
        }
        if (!found) return 0;
        ReadRecordHeader(*image, found, end, header);
    } catch (const Error&) {
        return 0;
    }
    stream = image;
    return 1;
}

int Saved::PageIndex() const {
    Saved* self = const_cast<Saved*>(this);
    if (!self->HasSetupPage()) return -1;
    int n = 0;
    for (Saved* o = gSavedHead; o && o != this; o = o->next)
        if (o->HasSetupPage()) ++n;
    return n;
}

const char* Saved::Title() const { return LoadResString(id); }

void Style::Broadcast(intptr_t argument) { BroadcastSettingsChange(id, argument); }

void BroadcastSettingsChange(uint16_t id, intptr_t argument) {
    auto hook = GetLayerHooks().styleChanged;
    if (!hook) return;
    std::vector<HWND> order;
    for (HWND top = GetWindow(GetDesktopWindow(), GW_CHILD); top; top = GetWindow(top, GW_HWNDNEXT))
        CollectWindows(top, order);
    for (HWND hwnd : order)
        if (IsWindow(hwnd)) hook(hwnd, id, argument);
}

Saved* SavedList() { return gSavedHead; }

Saved* FindSaved(uint16_t id) {
    for (Saved* o = gSavedHead; o; o = o->next)
        if (o->id == id) return o;
    return nullptr;
}

namespace {

struct Pending {
    Saved* object;
    uint32_t position;  // of its record; 0: none seen
    int result;
};

// Ends LoadConfig's use of the default resource, however it ends.
struct DefaultScope {
    ~DefaultScope() {
        gMadeFromDefault = false;
        DropDefaultImage();
        if (!gTemporaryCopy.empty()) DeleteFileA(gTemporaryCopy.c_str());
        gTemporaryCopy.clear();
    }
};

bool OpenUserConfig(styleFile& file, const std::string& userName) {
    for (const char* name : {userName.c_str(), "TAVRIX.CFG"}) {
        try {
            file.Open(name, 0);
            return true;
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    // No configuration yet: the shipped default becomes this user's file.
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(kDefaultConfig, MAKEINTRESOURCEA(kConfigType), &size);
        File made;
        try {
            CreateConfigFile(made, userName.c_str(), &HomeFolder());
        } catch (const Error& e) {
            // A folder the user may not write: the shipped settings are read
            // from a temporary copy, so that the program looks as it should,
            // and the cause is kept to be told once.
            gNotKept = std::make_unique<Error>(e);
            made.CreateTemp("CFGXXXXX", OnClose::Keep);
            gTemporaryCopy = made.Name();
            made.Write(LockResource(data), size);
            made.Close();
            file.OpenCopy(gTemporaryCopy.c_str(), 1);
            gMadeFromDefault = true;
            return true;
        }
        made.Write(LockResource(data), size);
        made.Close();
        file.Open(userName.c_str(), 1);
        gMadeFromDefault = true;
        return true;
    } catch (const Error&) {
        // Not even the shipped settings: every object takes its defaults.
        return false;
    }
}

int Defaults(Saved* object) {
    try {
        return object->SetDefaults();
    } catch (const Error&) {
        return 1;  // it keeps what it has
    }
}

}  // namespace

void LoadConfig(int flags) {
    DefaultScope scope;
    std::vector<Pending> pending;
    for (Saved* o = gSavedHead; o; o = o->next) pending.push_back({o, 0, 0});

    styleFile file;
    const std::string userName = UserConfigFileName('G');
    bool open = OpenUserConfig(file, userName);
    uint32_t end = 0;
    if (open) {
        try {
            uint32_t size = file.Size();
            end = file.RecordsEnd() < size ? file.RecordsEnd() : size;
            uint32_t position = file.Tell();
            file.SetBuffered(1);
            SavedHeader h;
            while (ReadRecordHeader(file, position, end, h)) {
                for (Pending& p : pending) {
                    if (p.object->loaded || p.object->id != h.id) continue;
                    p.position = position;
                    if (!Selected(p.object, flags)) {
                        p.result = 1;
                    } else {
                        try {
                            p.result = p.object->Load(h, file);
                        } catch (const Error&) {
                            p.result = 0;
                        }
                    }
                    break;
                }
                position += h.length;
            }
        } catch (const Error&) {
            // A file that can't be read further ends the records.
        }
    }

    // Objects that answered "not yet" wait for others: ask again while any
    // pass gets further.
    for (;;) {
        bool waiting = false, progress = false;
        for (Pending& p : pending) {
            if (p.object->loaded || p.result) continue;
            if (!Selected(p.object, flags)) {
                p.result = 1;
                continue;
            }
            waiting = true;
            int result = 0;
            SavedHeader h;
            if (p.position && open) {
                try {
                    result = ReadRecordHeader(file, p.position, end, h) ? p.object->Load(h, file) : Defaults(p.object);
                } catch (const Error&) {
                    result = Defaults(p.object);
                }
            } else {
                result = Defaults(p.object);
            }
            if (result) {
                p.result = result;
                progress = true;
            }
        }
        if (!waiting || !progress) break;
    }

    for (Saved* o = gSavedHead; o; o = o->next) o->loaded = 1;
}

const Error* SettingsNotKept() { return gNotKept.get(); }

void SaveConfig() {
    try {
        styleFile file;
        const std::string userName = UserConfigFileName('G');
        CreateConfigFile(file, userName.c_str(), &HomeFolder());
        for (Saved* o = gSavedHead; o; o = o->next) {
            uint32_t start = file.Tell();
            SavedHeader h{8, o->id, 0};
            uint8_t raw[8];
            EncodeHeader(h, raw);
            file.Write(raw, 8);
            if (o->Save(h, file)) {
                uint32_t stop = file.Tell();
                h.length = stop - start;
                EncodeHeader(h, raw);
                file.Seek(start);
                file.Write(raw, 8);
                file.Seek(stop);
            } else {
                file.Seek(start);
            }
        }
        // Whatever an older, longer section left behind goes.
        file.SetSize(file.Tell());
        file.Close();
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
}

void ReloadConfig() {
    for (Saved* o = gSavedHead; o; o = o->next)
        if (o->NeedsReload()) o->loaded = 0;
    LoadConfig(3);
}

void ReloadStyles() {
    for (Saved* o = gSavedHead; o; o = o->next)
        if (o->HasSetupPage()) o->loaded = 0;
    LoadConfig(3);
}

int CountSetupPages() {
    int n = 0;
    for (Saved* o = gSavedHead; o; o = o->next)
        if (o->HasSetupPage()) ++n;
    return n;
}

Saved* SavedByPageIndex(int n) {
    for (Saved* o = gSavedHead; o; o = o->next)
        if (o->HasSetupPage() && n-- == 0) return o;
    return nullptr;
}

CfgWindows::CfgWindows(uint16_t kind) : next(gCfgWindowsHead), kind(kind) { gCfgWindowsHead = this; }

CfgWindows::~CfgWindows() { Unlink(gCfgWindowsHead, this); }

Window* CreateCfgWindow(Window* owner, uint16_t kind, Stream* s) {
    for (CfgWindows* c = gCfgWindowsHead; c; c = c->next)
        if (c->kind == kind) return c->Create(owner, s);
    return nullptr;
}
