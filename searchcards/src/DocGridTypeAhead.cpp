// Type-ahead in a document grid: the box under the grid and the idle search
// that goes to the first matching name and completes the word.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/volume/LanguageBlock.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/sysmetrics.h"
#include "search/FindByPrefix.h"
#include "search/SortKeys.h"
#include "searchcards/DocGrid.h"

namespace {

// Characters typed over the grid collect in its typed buffer, and OnChar opens an edit box below
// the grid that holds them. The box takes the focus, so later characters change its own text,
// which OnTextChanged copies back to typed while setting typeState to kTypeSearch. TypeAheadSearch
// then looks for the longest prefix that has a row and rewrites the box, under kTypeWriting so
// that its own change asks for no new search. Closing the box or losing the focus empties typed
// and sets kTypeClose. FindNext works from the current row with the same typed text.
uint32_t DocumentOf(const uint8_t* record) {
    uint32_t v;
    memcpy(&v, record, 4);
    return v;
}

std::string Upper(const std::string& text, const LanguageSpecificInfo* language) {
    std::string out = text;
    if (language) {
        language->ToUpper(out.data(), uint32_t(out.size()));
    } else {
        for (char& c : out) c = char(toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Among the names of a document that begin with typed (compared in upper
// case), the smallest in upper-case byte order, the first of equals; its
// value code into *code. False when none begins so.
bool BestName(DataBase& database, uint32_t document, const char* typed, std::string* best, uint16_t* code) {
    // The shared document has to be released on every way out from here, so the catch-all below
    // releases it and throws on.
    SharedDoc* shared = database.ReadShortDoc(document);
    if (!shared) return false;
    const LanguageSpecificInfo* language = database.GetLanguageInfo();
    const std::string prefix = Upper(typed, language);
    std::string bestUpper;
    bool found = false;
    try {
        Doc& doc = *shared->Get();
        for (TavrixField* f = doc.FindField(kStringFieldType, kNameField);
             f && f->TypeCode() == kStringFieldType && f->FieldNumber() == kNameField; f = doc.NextField(f)) {
            auto* name = dynamic_cast<StringField*>(f);
            if (!name || !name->Text()) continue;
            const std::string upper = Upper(name->Text(), language);
            if (upper.compare(0, prefix.size(), prefix) != 0) continue;
            // The extra byte takes in the terminating zero of the shorter name, so "AB" sorts
            // before "ABC": the third byte compares 0 with 'C'. An equal name gives 0 and is
            // skipped, which keeps the first one.
            if (found && memcmp(upper.c_str(), bestUpper.c_str(), std::min(upper.size(), bestUpper.size()) + 1) >= 0)
                continue;
            found = true;
            bestUpper = upper;
            *best = name->Text();
            uint8_t key[kFieldKeySize + 1] = {};
            uint32_t n = 0;
            try {
                n = name->FormatKey(key, language);
            } catch (const Error&) {
                // A value that cannot be keyed does not match.
            }
            *code = n ? SortValueCheck(key, n) : 0;
        }
    } catch (...) {
        shared->Release();
        throw;
    }
    shared->Release();
    return found;
}

}  // namespace

// ---- PrefixEdit ----

PrefixEdit::PrefixEdit(DocGrid* grid_) : Edit(nullptr, 0, 0x0080 /* ES_AUTOHSCROLL */), grid(grid_) {
    style = WS_POPUP | WS_BORDER | 0x0080;
    styleNumber = 1;
    inset = 0;
}

PrefixEdit::~PrefixEdit() {
    // The hook list holds a pointer to this object, so it must be taken out before the object
    // goes.
    if (hooked) RemoveMessageHook(this);
    if (handle) DestroyWindow();
}

void PrefixEdit::Create(const RECT& rect, HWND parent) { CreateHandle(WS_EX_TOOLWINDOW, rect, parent, nullptr); }

void PrefixEdit::OnCreate() {
    Edit::OnCreate();
    SendMessageA(handle, EM_LIMITTEXT, 0x7FFF, 0);
    AddMessageHook(this);
    hooked = 1;
    // SetText raises a text change, and kTypeWriting makes OnTextChanged ignore it. The state ends
    // as kTypeSearch so that the text the box opened with is searched for too.
    grid->typeState = DocGrid::kTypeWriting;
    SetText(grid->typed);
    SetSel(int(strlen(grid->typed)), 0);
    grid->typeState = DocGrid::kTypeSearch;
}

void PrefixEdit::OnSetFocus() {
    // As an edit does, without selecting the whole text.
    EditFocus = 1;
    if (grid) grid->OnChildFocus(handle);
}

void PrefixEdit::OnKillFocus() {
    Edit::OnKillFocus();
    grid->typed[0] = 0;
    grid->typeState = DocGrid::kTypeClose;
}

// Hides the window but keeps the object, because PreTranslate is still running on it when it calls
// this. The focus moves before the window is hidden, and only if the box had it.
void PrefixEdit::Close() {
    if (hooked) RemoveMessageHook(this);
    hooked = 0;
    grid->typed[0] = 0;
    grid->typeState = DocGrid::kTypeClose;
    // A key that closed the box leaves the focus with the list.
    if (handle && GetFocus() == handle && grid->handle) ::SetFocus(grid->handle);
    if (handle) ShowWindow(handle, SW_HIDE);
}

int PrefixEdit::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (!handle || !hooked) return 0;
    const UINT m = msg->message;
    if (m == WM_KEYDOWN || m == WM_KEYUP) {
        // Remembered until the next key message, so that the text change a Backspace or Delete
        // causes is not searched for and completed again, which would put back what was just
        // deleted.
        deleting = 0;
        if (msg->wParam == VK_BACK || msg->wParam == VK_DELETE) deleting = 1;
    }
    if (m == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            Close();
            *handled = 1;
            return 1;
        default: break;
        }
    }
    // The box closes but the message goes on, so an Alt combination still reaches its target. The
    // keys above are swallowed instead.
    if (m == WM_SYSKEYDOWN) {
        Close();
        return 0;
    }
    // The box is a popup placed in screen coordinates and would stay behind if the dialog were
    // dragged by its frame.
    if (m == WM_NCLBUTTONDOWN && ModalDialog() && msg->hwnd == ModalDialog()->handle) {
        Close();
        return 0;
    }
    if (!fromHook) return Edit::PreTranslate(msg, handled, fromHook);
    return 0;
}

void PrefixEdit::OnTextChanged() {
    if (grid->typeState == DocGrid::kTypeWriting || deleting) return;
    GetText(grid->typed, sizeof grid->typed);
    grid->typeState = DocGrid::kTypeSearch;
}

intptr_t PrefixEdit::Notify(int code, intptr_t a, intptr_t b) {
    // The box's colours are the grid's answer.
    if (code == kPopupColours && grid->handle)
        return grid->HandleMessage(WM_CTLCOLOREDIT, WPARAM(a), reinterpret_cast<LPARAM>(handle));
    return Edit::Notify(code, a, b);
}

LRESULT PrefixEdit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(handle, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, grid->infoBrush.handle);
        return 1;
    }
    // A click in the box must not activate the popup and take activation from the grid's window.
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return Edit::HandleMessage(msg, wParam, lParam);
}

// ---- DocGrid ----

void DocGrid::OnChar(unsigned* key) {
    if (*key < 32) {
        Grid::OnChar(key);
        return;
    }
    const size_t length = strlen(typed);
    // One byte stays free for the terminating zero; once typed is full, further characters are
    // dropped, though the box is still opened.
    if (length < sizeof typed - 1) {
        typed[length] = char(*key);
        typed[length + 1] = 0;
    }
    *key = 0;
    if (!handle) return;
    prefixEdit.reset();
    auto box = std::make_unique<PrefixEdit>(this);
    RECT r;
    GetWindowRect(handle, &r);
    int textHeight = 16;
    {
        WindowDC dc(handle, Font());
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc.dc, &tm)) textHeight = int(tm.tmHeight);
    }
    box->placeX = r.left;
    box->placeY = r.bottom + 2;
    box->placeWidth = r.right - r.left;
    // A fifth more than the font height: 16 gives 19 in whole numbers.
    box->placeHeight = textHeight * 12 / 10;
    prefixEdit = std::move(box);
    // The four RECT members carry left, top, width and height here, not right and bottom.
    prefixEdit->Create(RECT{prefixEdit->placeX, prefixEdit->placeY, prefixEdit->placeWidth, prefixEdit->placeHeight},
                       handle);
    ShowWindow(prefixEdit->handle, SW_SHOWNOACTIVATE);
    ::SetFocus(prefixEdit->handle);
}

void DocGrid::TypeAheadSearch() {
    typeState = kTypeIdle;
    myDataBase* database = AppDataBase();
    if (!database || !documents) return;
    char text[256];
    strncpy(text, typed, sizeof text - 1);
    text[sizeof text - 1] = 0;
    size_t n = strlen(text);
    bool shortened = false;
    uint32_t found = 0;
    const uint16_t searchArea = area < 0 ? 0xFFFF : uint16_t(area);
    // Drops one character at a time from the end until a document is found that also has a row in
    // the grid. With "Ivx" typed and only "Ivan" present, "Ivx" fails and "Iv" succeeds with n =
    // 2. If nothing fits, n ends at 0.
    while (n > 0) {
        text[n] = 0;
        const uint32_t document = FindByPrefix(*database, text, searchArea, documents.get(), 0, nullptr);
        if (document) {
            int code = 0;
            // In a sorted grid the row is looked up together with the value code of the document's
            // best matching name; -1 stands for no such name and 0 is passed when unsorted.
            if (sorted) {
                std::string name;
                uint16_t value = 0;
                code = BestName(*database, document, text, &name, &value) ? int(value) : -1;
            }
            if (FindDocumentRow(document, 0, code) >= 0) {
                found = document;
                break;
            }
        }
        --n;
        shortened = true;
    }
    text[n] = 0;
    if (!prefixEdit || !prefixEdit->handle) return;
    if (shortened) {
        // The copy fits because text is never longer than what typed held. A shortened text is not
        // completed; the box just shows the part that matched, with the caret at its end.
        strcpy(typed, text);
        typeState = kTypeWriting;
        prefixEdit->SetText(text);
        prefixEdit->SetSel(int(n), 0);
        typeState = kTypeIdle;
        MessageBeep(MB_ICONASTERISK);
        return;
    }
    std::string name;
    uint16_t code = 0;
    if (!found || !BestName(*database, found, typed, &name, &code)) return;
    // The word goes on to the next blank or tab after the character that
    // follows the typed text.
    size_t cut = name.size();
    // With "Iv" typed and the name "Ivan Petrov", the blank at index 4 cuts the name to "Ivan".
    // With "Ivan" typed, the search starts at index 5, past that blank, and the whole name is
    // offered.
    for (size_t i = n + 1; i < name.size(); ++i)
        if (name[i] == ' ' || name[i] == '\t') {
            cut = i;
            break;
        }
    name.resize(cut);
    typeState = kTypeWriting;
    prefixEdit->SetText(name.c_str());
    // The added part is selected, so the next character replaces it. typed still holds just the
    // user's own characters, because OnTextChanged ignored the SetText.
    prefixEdit->SetSel(int(n), int(cut - n));
    typeState = kTypeIdle;
}

void DocGrid::FindNext() {
    if (typeState != kTypeIdle || !typed[0] || currentRow < 0 || currentRow >= rowCount) return;
    myDataBase* database = AppDataBase();
    if (!database || !documents) return;
    uint32_t current = 0;
    // Reading a sorted row can throw while the sort changes. A rebuild flushes the pending work
    // first, and either case gets one more attempt; if both fail, current stays 0 and nothing
    // happens.
    for (int attempt = 0; attempt < 2 && !current; ++attempt) {
        try {
            current = DocumentOf(GetRowEntry(currentRow));
        } catch (const SortRebuild&) {
            FlushPending();
        } catch (const SortBorder&) {
            // The sorted rows moved meanwhile: the caller looks again.
        }
    }
    if (!current) return;
    const uint16_t searchArea = area < 0 ? 0xFFFF : uint16_t(area);
    // Passes the document of the current row as the starting point, where TypeAheadSearch passes
    // 0.
    const uint32_t document = FindByPrefix(*database, typed, searchArea, documents.get(), current, nullptr);
    if (document && FindDocumentRow(document, 1, -1) == -1) MessageBeep(MB_ICONASTERISK);
}
