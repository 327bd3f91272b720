// Texts and resources by id: strings from the bound language library after run-time overrides, plural forms,
// formatted strings, and the lookup order of the resource libraries.
#include "core/Resources.h"

#include <cstdio>
#include <cstring>
#include <forward_list>
#include <string>
#include <utility>

#include "CopyOut.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/LayerHooks.h"
#include "core/Paths.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"

namespace {

// Finds texts and resources by id in up to four modules: the QZM library, TAVI32.DLL, the bound
// language library and the program itself. InitResources loads the first two into gResDll and
// gMainLib, which the lookups read; an empty holder is passed over. Strings come from the language
// library unless an override is set, and formatted texts are built on that lookup. Calls that take
// no buffer answer in the single shared one, so each replaces the text of the last. Startup
// failures go through Fatal, which throws.
constexpr size_t kSharedSize = kSharedTextSize;
constexpr size_t kFormatSize = 256;
constexpr uint16_t kQzmMark = 100;
constexpr uint16_t kSignatureString = 6906;
constexpr UINT kSignatureMessage = 2662;
constexpr uint16_t kPluralType = 70;

char gShared[kSharedSize];

// Newest first; an id appears once.
std::forward_list<std::pair<int32_t, std::string>>& Overrides() {
    static std::forward_list<std::pair<int32_t, std::string>> list;
    return list;
}

// Resource libraries live until FreeResourceLibraries; at exit without it
// they stay with the process (the module table may be gone by then).
struct LibraryHolder {
    void Free() {
        for (HMODULE& m : modules) {
            if (m) FreeLibrary(m);
            m = nullptr;
        }
    }
    HMODULE modules[2] = {nullptr, nullptr};  // only the first is ever loaded
};
LibraryHolder gMainLib;
LibraryHolder gResDll;

// A null module is refused because FindResourceA would take it as the program's own file. size is
// written only when the resource is found.
HGLOBAL FindIn(HMODULE module, uint16_t id, const char* type, uint32_t* size) {
    if (!module) return nullptr;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found) return nullptr;
    if (size) *size = SizeofResource(module, found);
    return LoadResource(module, found);
}

// Does not return: QuitApp is thrown after the message, so callers go on without a check of their
// own.
void Fatal(const char* text) {
    MessageBoxA(nullptr, text, "Tavrix", MB_OK | MB_ICONERROR);
    throw QuitApp();
}

// Entry index of a plural table for count: 1 for ..1, 2 for ..2-..4, 3
// otherwise and for 11-14, 4 for 0, 5 for -1.
int PluralIndex(int32_t count) {
    if (count == -1) return 5;
    if (count == 0) return 4;
    uint32_t n = uint32_t(count);
    uint32_t last = n % 10, tens = n / 10 % 10;
    int index = last == 1 ? 1 : (last >= 2 && last <= 4 ? 2 : 3);
    // The teens: 21 gives 1 and 22 gives 2, but 11 and 112 have a tens digit of 1 and become 3.
    if (index != 3 && tens == 1) index = 3;
    return index;
}

// Entry k of a table of NUL-terminated strings; null when the table ends first.
const char* TableEntry(const char* data, uint32_t size, int k, size_t* length) {
    // With the strings ab and c stored in 5 bytes, entry 0 starts at 0 and entry 1 at 3. A last
    // string without its NUL is not an entry.
    uint32_t at = 0;
    for (int i = 0;; ++i) {
        if (at >= size) return nullptr;
        const void* end = memchr(data + at, 0, size - at);
        if (!end) return nullptr;
        uint32_t n = uint32_t(static_cast<const char*>(end) - (data + at));
        if (i == k) {
            *length = n;
            return data + at;
        }
        at += n + 1;
    }
}

const char* PluralTable(HMODULE module, uint16_t id, uint32_t* size) {
    HGLOBAL data = FindIn(module, id, MAKEINTRESOURCEA(kPluralType), size);
    return data ? static_cast<const char*>(LockResource(data)) : nullptr;
}

}  // namespace

namespace {

// Without a language library the answer is null, the buffer is left as it was and overrides are
// not looked at.
char* LoadStringOf(int32_t id, char* buffer, size_t size, bool record) {
    if (!gLangDll) return nullptr;
    for (const auto& [key, text] : Overrides())
        if (key == id) return CopyOut(text.data(), text.size(), buffer, size);
    // Emptied first, so an id without a string yields an empty text and not old contents.
    if (size) buffer[0] = 0;
    if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
    if (!LoadStringA(gLangDll->module, UINT(id), buffer, int(size)) && record &&
        (id < 0 || id > 0xFFFF || !FindResourceA(gLangDll->module, MAKEINTRESOURCEA(id), RT_STRING)))
        platform::NoteMissingResource("string", unsigned(id));
    return buffer;
}

}  // namespace

char* LoadResStringTo(int32_t id, char* buffer, size_t size) { return LoadStringOf(id, buffer, size, true); }

char* LoadOptionalResStringTo(int32_t id, char* buffer, size_t size) { return LoadStringOf(id, buffer, size, false); }

char* SharedTextBuffer() { return gShared; }

// Null means no language library; the buffer is then emptied so that the previous text is not
// handed out again.
char* LoadResString(int32_t id) {
    if (!LoadResStringTo(id, gShared, sizeof gShared)) gShared[0] = 0;
    return gShared;
}

char* FormatResStringV(int32_t id, char* buffer, size_t size, va_list args) {
    // Starts empty because the load below leaves it alone without a language library. A longer
    // format from the library is cut to 255 characters.
    char format[kFormatSize] = "";
    LoadResStringTo(id, format, sizeof format);
    // The arguments must fit the conversions of the loaded text; a result that is too long is cut
    // and still terminated.
    if (size) vsnprintf(buffer, size, format, args);
    return buffer;
}

// The arguments may point into the shared buffer: format aside, then copy.
char* FormatResStringSharedV(int32_t id, va_list args) {
    char result[kSharedSize];
    FormatResStringV(id, result, sizeof result, args);
    memcpy(gShared, result, sizeof gShared);
    return gShared;
}

char* FormatResStringTo(int32_t id, char* buffer, size_t size, ...) {
    va_list args;
    va_start(args, size);
    FormatResStringV(id, buffer, size, args);
    va_end(args);
    return buffer;
}

char* FormatResString(int32_t id, ...) {
    va_list args;
    va_start(args, id);
    FormatResStringSharedV(id, args);
    va_end(args);
    return gShared;
}

// A null text overrides with an empty string; RemoveStringOverride is what brings the library's
// text back.
void SetStringOverride(int32_t id, const char* text) {
    RemoveStringOverride(id);
    Overrides().emplace_front(id, text ? text : "");
}

void RemoveStringOverride(int32_t id) {
    Overrides().remove_if([id](const auto& entry) { return entry.first == id; });
}

HGLOBAL FindResourceData(uint16_t id, const char* type, uint32_t* size) {
    // The first match wins, so the QZM library can replace a resource of any module after it.
    HMODULE order[] = {gResDll.modules[0], gMainLib.modules[0], GetLanguageLibraryHandle(), GetModuleHandleA(nullptr)};
    for (HMODULE module : order)
        if (HGLOBAL data = FindIn(module, id, type, size)) return data;
    if (type == RT_DIALOG) platform::NoteMissingResource("dialog", id);
    ThrowError(kErrNoResource, id);
}

HMENU LoadLanguageMenu(uint16_t id) {
    HMODULE module = GetLanguageLibraryHandle();
    return module ? LoadMenuA(module, MAKEINTRESOURCEA(id)) : nullptr;
}

char* PluralForm(const char* word, int32_t count, char* out, size_t size) {
    const char* self = word ? word : "";
    HMODULE module = GetLanguageLibraryHandle();
    uint32_t n = 0;
    const char* present = module ? PluralTable(module, 1, &n) : nullptr;
    // Plural forms are switched on by a first byte of 1 in resource 1; otherwise the word comes
    // back unchanged.
    if (!present || n < 1 || present[0] != 1) return CopyOut(self, strlen(self), out, size);

    const char* table = nullptr;
    uint32_t tableSize = 0;
    // Tables from 3 up are tried until entry 0 equals the word. The first missing id ends the
    // search, so they must be numbered without gaps; id != 0 ends it when the 16-bit id wraps
    // after 65535.
    for (uint16_t id = 3; word && id != 0 && !table; ++id) {
        const char* candidate = PluralTable(module, id, &tableSize);
        if (!candidate) break;
        size_t keyLength;
        const char* key = TableEntry(candidate, tableSize, 0, &keyLength);
        if (key && keyLength == strlen(word) && memcmp(key, word, keyLength) == 0) table = candidate;
    }
    // Table 2 serves a null word and words without a table of their own.
    if (!table) table = PluralTable(module, 2, &tableSize);
    size_t length;
    // Entry 0 is the key, so the forms are entries 1 to 5: a count of 22 takes entry 2, a count of
    // 0 entry 4.
    const char* form = table ? TableEntry(table, tableSize, PluralIndex(count), &length) : nullptr;
    if (!form) return CopyOut(self, strlen(self), out, size);
    return CopyOut(form, length, out, size);
}

// Meant to run once: the window classes cannot be registered a second time, and that failure ends
// the program.
void InitResources() {
    if (!RegisterAppClasses(GetModuleHandleA(nullptr))) Fatal("RegisterClasses fail");
    if (auto wheel = GetLayerHooks().initMouseWheel) wheel();
    LoadMainResourceLibrary();
    LoadResDll();
}

int RegisterAppClasses(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.style = CS_DBLCLKS | CS_BYTEALIGNWINDOW;
    wc.lpszClassName = "TavrixWin";
    if (!RegisterClassA(&wc)) return 0;
    wc.style = CS_GLOBALCLASS | CS_BYTEALIGNWINDOW | CS_SAVEBITS;
    wc.lpszClassName = "TavrixPopup";
    return RegisterClassA(&wc) ? 1 : 0;
}

void LoadMainResourceLibrary() {
    if (!gMainLib.modules[0]) gMainLib.modules[0] = LoadLibraryA("TAVI32.DLL");
    if (!gMainLib.modules[0]) Fatal("Can't load TAVI32.DLL");
}

HBITMAP LoadMainLibBitmap(uint16_t id) {
    return gMainLib.modules[0] ? LoadBitmapA(gMainLib.modules[0], MAKEINTRESOURCEA(id)) : nullptr;
}

void LoadResDll() {
    if (gResDll.modules[0]) return;
    char mask[MAX_PATH];
    MakeProgramPath("QZM*.dll", mask, sizeof mask);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(mask, &data);
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    HMODULE module = LoadLibraryA(data.cFileName);
    if (!module) return;
    // A library without the mark bitmap is released before Fatal throws and does not reach the
    // holder.
    if (!FindResourceA(module, MAKEINTRESOURCEA(kQzmMark), RT_BITMAP)) {
        FreeLibrary(module);
        Fatal("Bad QZM.DLL");
    }
    gResDll.modules[0] = module;
}

HBITMAP LoadResDllBitmap(uint16_t id) {
    return gResDll.modules[0] ? LoadBitmapA(gResDll.modules[0], MAKEINTRESOURCEA(id)) : nullptr;
}

int LoadResDllString(char* buffer, size_t size, uint16_t id) {
    if (size) buffer[0] = 0;
    if (!gResDll.modules[0] || !size) return 0;
    // At most 255 characters and the NUL are stored, however large the buffer.
    int n = LoadStringA(gResDll.modules[0], id, buffer, int(size < 256 ? size : 256));
    return n > 0 ? 1 : 0;
}

HICON LoadAppIcon(const char* name) {
    if (gResDll.modules[0])
        if (HICON icon = LoadIconA(gResDll.modules[0], name)) return icon;
    return LoadIconA(GetModuleHandleA(nullptr), name);
}

// Pointers and handles into the resources of these libraries must not be used afterwards.
void FreeResourceLibraries() {
    gResDll.Free();
    gMainLib.Free();
}

uint32_t InstanceSignature(HWND window) {
    char text[256];
    LoadResDllString(text, sizeof text, kSignatureString);
    uint16_t value = Crc16(text, uint32_t(strlen(text) + 1), 0);
    // Two kinds of answer: without a window the checksum itself, with one 1 or 0 for whether that
    // window replies with the same checksum. SendMessageA waits for the reply.
    if (!window) return value;
    return SendMessageA(window, kSignatureMessage, 0, 0) == LRESULT(value) ? 1 : 0;
}

HMODULE MainResourceLibrary() { return gMainLib.modules[0]; }
HMODULE ResDllLibrary() { return gResDll.modules[0]; }
