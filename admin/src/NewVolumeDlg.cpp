// The new-volume wizard: its pages (DlgBaseAsk, DlgBaseVol, DlgBaseR...) and the VolGrid of the database's
// volumes a structure is copied from.
#include "NewVolumeDlg.h"

#include <cstring>

#include "NewVolumeFill.h"
#include "VolumeStructure.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/fields/DefAreas.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

constexpr int kPointerFrame = 5;  // the small pictures' current-row pointer
constexpr int kChosenFrame = 0;   // their check mark
// A volume with either bit set is kept off the list: flags 0x05 & 0x0C leave 0x04, so that volume
// gets no row.
constexpr uint32_t kNotSources = 0x04 | 0x08;
constexpr uint16_t kRazdelLink = 2;
// Prepare leaves these areas out of the candidates even when they have attribute 2.
constexpr uint16_t kNeverLinked[] = {8, 1002, 1003, 1010};
constexpr char kNoTitle[] = "???";

// The wizard binds a reference member with this in its initializer list, so the answer must be a
// real database: the one given, else the application's, else error 600 stops the construction.
DataBase& DatabaseOr(DataBase* database) {
    if (database) return *database;
    if (myDataBase* app = AppDataBase()) return *app;
    ThrowError(600);
}

// A null structure or an unknown area counts as having no link, so callers need not test for
// either first.
bool HasRazdelLink(const DefAreas* structure, uint16_t area) {
    const DefFields* fields = structure ? structure->FindByNumber(area) : nullptr;
    return fields && fields->FindByNumber(kRazdelLink);
}

}  // namespace

// ---- VolGrid ----

VolGrid::CurCol::CurCol(VolGrid* grid) : PictCol(grid, 0, &SmallPictures()) {}

int VolGrid::CurCol::FrameOf(int row) { return row == grid->currentRow ? kPointerFrame : -1; }

VolGrid::VolCol::VolCol(VolGrid* grid) : TextCol(grid, 1) { flags |= kWrap | kStretch; }

// The text is built the first time a row is asked for and then kept in texts, so the volume's
// header is read once per row. A built text holds at least the line break, even when title and
// name are missing, so an empty string can stand for "not built yet". The returned pointer stays
// good because the string lives in the grid.
const char* VolGrid::VolCol::Text(int row) {
    auto* g = static_cast<VolGrid*>(grid);
    if (row < 0 || size_t(row) >= g->positions.size()) return "";
    std::string& text = g->texts[size_t(row)];
    if (!text.empty()) return text.c_str();
    DataBaseVolume* volume = g->database.GetVolume(g->positions[size_t(row)]);
    std::string title = kNoTitle;
    try {
        uint8_t header[volume_format::kHeaderSize];
        DataBaseVolumeIO io(volume, 0u, volume_format::kHeaderSize);
        io.Read(header, volume_format::kHeaderSize, MustFill::Yes);
        title = VolumeTitleFromHeader(header);
    } catch (const Error&) {
        // A header that cannot be read leaves the title out; the rest still shows.
    }
    // Without a window or a column width there is nothing to measure against, so the test accepts
    // the whole path. Otherwise the low 16 bits of the extent are taken as the width: 0x00100078
    // counts as 120.
    const int width = g->handle ? g->ColumnWidth(index) : 0;
    auto fits = [&](const std::string& path) {
        if (width <= 0) return true;
        WindowDC dc(g->handle, g->Font());
        return (GetTextExtent(dc.dc, path.c_str(), int(path.size())) & 0xFFFF) < width;
    };
    text = title + "\n" + ShortenPathLeft(volume->Name() ? volume->Name() : "", fits);
    return text.c_str();
}

// Rows and set positions differ as soon as a volume is skipped: with volumes 0, 1 and 2 and volume
// 1 flagged, positions is {0, 2} and row 1 means volume 2. texts must keep the same length, since
// Text indexes both by row.
VolGrid::VolGrid(Window* owner, int id, DataBase& database) : Grid(owner, id), database(database) {
    columnCount = 2;
    for (uint32_t i = 0; i < database.VolumeCount(); ++i)
        if (!(database.GetVolume(i)->Flags() & kNotSources)) positions.push_back(i);
    texts.resize(positions.size());
    rowCount = int(positions.size());
}

// The 0 given without rows is also the position of the first volume, so a caller can't tell the
// two apart; CheckOK turns OK off for an empty list.
uint32_t VolGrid::CurrentPosition() const {
    return currentRow >= 0 && size_t(currentRow) < positions.size() ? positions[size_t(currentRow)] : 0;
}

// ---- Pages ----

DlgBaseAsk::DlgBaseAsk(Window* owner)
    : ChildDialog(owner, kTemplate, kTemplate),
      existing(this, kExisting),
      editing(this, kEditing),
      userDefined(this, kUserDefined) {}

void DlgBaseAsk::OnCreate() {
    ChildDialog::OnCreate();
    existing.SetCheck(1);
}

// The answer becomes the wizard's method: 0 copies a structure as it is, 1 copies it and then
// shows the structure page, 2 starts from the resource structure and asks for no source volume.
intptr_t DlgBaseAsk::Notify(int code, intptr_t a, intptr_t b) {
    if (code != structure_dlg::kApply) return ChildDialog::Notify(code, a, b);
    if (userDefined.GetCheck()) return 2;
    return editing.GetCheck() ? 1 : 0;
}

DlgBaseVol::DlgBaseVol(Window* owner, int dialogId, DataBase& database)
    : ChildDialog(owner, dialogId, dialogId), grid(this, kGridId, database) {}

// Answers with the position in the database's set, not the grid row, so the wizard can pass it
// straight to GetVolume.
intptr_t DlgBaseVol::Notify(int code, intptr_t a, intptr_t b) {
    if (code != structure_dlg::kApply) return ChildDialog::Notify(code, a, b);
    return intptr_t(grid.CurrentPosition());
}

DlgBaseR::DlgBaseR(Window* owner, std::string& article)
    : ChildDialog(owner, kTemplate, kTemplate), article(article), create(this, kCreate), name(this, kNameId) {}

void DlgBaseR::OnCreate() {
    ChildDialog::OnCreate();
    // The box must be checked before EnableName runs, because EnableName takes the state of the
    // name field from it.
    create.SetCheck(1);
    name.SetText(article.c_str());
    EnableName();
}

void DlgBaseR::EnableName() {
    const BOOL on = create.GetCheck() ? TRUE : FALSE;
    EnableWindow(name.handle, on);
    if (HWND label = GetDlgItem(handle, kLabel)) EnableWindow(label, on);
}

int DlgBaseR::OnCommand(int id) {
    if (id == kCreate) {
        EnableName();
        return 1;
    }
    return ChildDialog::OnCommand(id);
}

// article is the wizard's own string, written only here on Apply. It is emptied first, so an
// unchecked box leaves it empty, which means no razdel document and makes GoToAreasOrEnd pass over
// the areas page. The buffer has room for 256 characters and the closing zero.
intptr_t DlgBaseR::Notify(int code, intptr_t a, intptr_t b) {
    if (code != structure_dlg::kApply) return ChildDialog::Notify(code, a, b);
    article.clear();
    if (create.GetCheck()) {
        char text[257] = "";
        name.GetText(text, sizeof text);
        article = text;
    }
    return 0;
}

DlgBaseClass::AreaGrid::SelCol::SelCol(AreaGrid* grid) : PictCol(grid, 0, &SmallPictures()) {}

int DlgBaseClass::AreaGrid::SelCol::FrameOf(int row) {
    const DlgBaseClass* page = static_cast<AreaGrid*>(grid)->page;
    return row >= 0 && size_t(row) < page->selected.size() && page->selected[size_t(row)] ? kChosenFrame : -1;
}

DlgBaseClass::AreaGrid::AreaCol::AreaCol(AreaGrid* grid) : TextCol(grid, 1) { flags |= kStretch; }

const char* DlgBaseClass::AreaGrid::AreaCol::Text(int row) {
    const DlgBaseClass* page = static_cast<AreaGrid*>(grid)->page;
    if (row < 0 || size_t(row) >= page->candidates.size()) return "";
    const DefAreas* structure = page->source ? page->source->Structure() : nullptr;
    const DefFields* area = structure ? structure->FindByNumber(page->candidates[size_t(row)]) : nullptr;
    return area && *area->Name() ? area->Name() : kNoTitle;
}

DlgBaseClass::AreaGrid::AreaGrid(DlgBaseClass* page) : Grid(page, kGridId), page(page) { columnCount = 2; }

void DlgBaseClass::AreaGrid::OnDoubleClicked() {
    if (currentRow < 0 || size_t(currentRow) >= page->selected.size()) return;
    // selected holds 0 or 1 for each candidate, so the exclusive or turns one into the other;
    // FrameOf shows the change at the refresh.
    page->selected[size_t(currentRow)] ^= 1;
    Refresh();
}

DlgBaseClass::DlgBaseClass(Window* owner, std::vector<uint16_t>& chosen, bool& hasChosen)
    : ChildDialog(owner, kTemplate, kTemplate), chosen(chosen), hasChosen(hasChosen) {
    // Both are the wizard's members, so making the page also resets any choice held there; they
    // are filled again on Apply.
    chosen.clear();
    hasChosen = false;
}

// Builds the list anew at each call, which also drops earlier marks. If the source has areas 5, 8
// and 20, all with attribute 2, and the new structure lacks that attribute in 20, only 5 remains:
// 8 is in kNeverLinked and 20 fails the second test.
void DlgBaseClass::Prepare(DataBaseVolume* from, DataBaseVolume* target) {
    source = from;
    candidates.clear();
    const DefAreas* structure = from ? from->Structure() : nullptr;
    const DefAreas* made = target ? target->Structure() : nullptr;
    for (uint32_t i = 0; structure && i < structure->Count(); ++i) {
        const uint16_t area = structure->NumberAt(i);
        bool never = false;
        for (uint16_t n : kNeverLinked) never = never || n == area;
        if (never || !HasRazdelLink(structure, area)) continue;
        if (made && !HasRazdelLink(made, area)) continue;
        candidates.push_back(area);
    }
    // selected runs parallel to candidates and must be resized with it, since the grid and Apply
    // use one index for both.
    selected.assign(candidates.size(), 0);
    grid.rowCount = int(candidates.size());
    grid.currentRow = 0;
    // The page may be prepared before its grid has a window; the row count set above is then
    // enough.
    if (grid.handle) grid.Refresh();
}

intptr_t DlgBaseClass::Notify(int code, intptr_t a, intptr_t b) {
    if (code == structure_dlg::kPrepare) {
        // The parameter carries the address of two pointers, the source and then the new volume.
        // The array is a local of the caller, so it is read during this call and not kept.
        auto* pair = reinterpret_cast<DataBaseVolume**>(a);
        Prepare(pair[0], pair[1]);
        return 0;
    }
    if (code != structure_dlg::kApply) return ChildDialog::Notify(code, a, b);
    chosen.clear();
    for (size_t i = 0; i < candidates.size(); ++i)
        if (selected[i]) chosen.push_back(candidates[i]);
    hasChosen = !chosen.empty();
    return 0;
}

// Here the parameter picks the message: 0 shows kAttributes, 1 shows kDone, and another value
// leaves all three hidden. Items that the page's template lacks are passed over.
intptr_t DlgBaseOK::Notify(int code, intptr_t a, intptr_t b) {
    if (code != structure_dlg::kApply) return ChildDialog::Notify(code, a, b);
    for (int id : {kStructure, kAttributes, kDone})
        if (HWND item = GetDlgItem(handle, id)) ShowWindow(item, SW_HIDE);
    const int shown = a == 0 ? kAttributes : a == 1 ? kDone : 0;
    if (HWND item = shown ? GetDlgItem(handle, shown) : nullptr) ShowWindow(item, SW_SHOW);
    return 0;
}

// ---- The wizard ----

NewVolumeDlg::NewVolumeDlg(DataBaseVolume* volume, DataBase* database)
    : WizardDlg(kTemplate), database(DatabaseOr(database)), volume(volume) {
    // Without a volume no reference is taken and the header is not read; the destructor makes the
    // same test before it releases.
    if (!volume) return;
    volume->AddRef();
    LoadLanguageTables(*volume);
    // This one copy of the header serves the main page, the proposed article name and the final
    // fill.
    volume->ReadHeader(header.bytes);
}

// The order matters: the pages hold references to the volume and to members such as header and
// article, so they are deleted before the volume is released.
NewVolumeDlg::~NewVolumeDlg() {
    DestroyWindow();
    DeleteAll();
    if (volume) try {
            volume->Release();
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
}

ChildObject* NewVolumeDlg::CreateItem(int index) {
    switch (index) {
    case kMain: return new DlgBaseMain(this, *volume, header);
    case kAsk: return new DlgBaseAsk(this);
    case kVolume: return new DlgBaseVol(this, DlgBaseVol::kTemplate, database);
    case kStructure: return new DlgBaseStruct(this, *volume);
    case kArticle: {
        // The proposed name is the title in the header bytes at the moment the page is made, and
        // it replaces what article held.
        char title[129];
        DataBaseVolume::TitleFromHeader(header.bytes, title);
        article = title;
        return new DlgBaseR(this, article);
    }
    case kAreas: return new DlgBaseClass(this, chosenAreas, hasChosenAreas);
    case kDone: return new DlgBaseOK(this, DlgBaseOK::kTemplate);
    default: return nullptr;
    }
}

// Sends a code to a page and hands back its answer; a page without an item or a window answers 0.
intptr_t NewVolumeDlg::NotifyPage(int page, int code, intptr_t a) {
    ChildObject* item = Get(page, 0);
    Window* window = item ? item->GetWindow() : nullptr;
    return window ? window->Notify(code, a, 0) : 0;
}

bool NewVolumeDlg::StructureHas(uint16_t area) const {
    const DefAreas* structure = volume->Structure();
    return structure && structure->FindByNumber(area);
}

// source is remembered because the areas page and the fill need it later. The new volume gets a
// copy, so edits on the structure page do not reach the source's structure. A source without a
// structure ends in error 600.
void NewVolumeDlg::CopyStructureFrom(DataBaseVolume* from) {
    source = from;
    if (!from || !from->Structure()) ThrowError(600);
    DefAreasRef copy;
    copy.Assign(CopyOfStructure(*from->Structure()));
    copy->Release();
    volume->SetStructure(copy.Get());
}

// Linking needs both a source to take links from and a named article to link to; if either is
// missing, the wizard goes straight to the last page.
void NewVolumeDlg::GoToAreasOrEnd() {
    if (source && !article.empty()) {
        currentPage = kAreas;
        DataBaseVolume* pair[2] = {source, volume};
        NotifyPage(kAreas, structure_dlg::kPrepare, intptr_t(pair));
    } else {
        currentPage = kDone;
    }
}

// Moves one page on and returns 1, or 0 when there is nowhere to go. With method 1 and an area 5
// in the structure the path is kMain, kAsk, kVolume, kStructure, kArticle, then kAreas or kDone.
// Reaching kDone makes OnCommand fill the volume.
int NewVolumeDlg::NextPage() {
    using structure_dlg::kApply;
    switch (currentPage) {
    case kMain:
        NotifyPage(kMain, kApply);
        currentPage = kAsk;
        return 1;
    case kAsk:
        method = int(NotifyPage(kAsk, kApply));
        if (method == 2) {
            DefAreasRef made;
            made.Assign(StructureFromResource(volume_structure::kUserDefined));
            made->Release();
            volume->SetStructure(made.Get());
            // A source left from an earlier pass through the volume page must be dropped, or its
            // areas would still be offered for linking.
            source = nullptr;
            currentPage = kStructure;
            // The page may already show an older structure, so it is told to read again, after
            // SetStructure has put the new one in place.
            NotifyPage(kStructure, structure_dlg::kReread);
        } else {
            currentPage = kVolume;
        }
        return 1;
    case kVolume: {
        const intptr_t position = NotifyPage(kVolume, kApply);
        CopyStructureFrom(database.GetVolume(uint32_t(position)));
        // Only method 1 stops at the structure page. Method 0 takes the copy as it stands and
        // falls through, because the choice of the next page is the same as after editing.
        if (method == 1) {
            currentPage = kStructure;
            NotifyPage(kStructure, structure_dlg::kReread);
            return 1;
        }
    }
        [[fallthrough]];
    case kStructure:
        // The article page appears only if the structure has area 5. Otherwise article is emptied,
        // so that a name from an earlier pass does not reach the fill.
        if (StructureHas(5)) {
            currentPage = kArticle;
        } else {
            article.clear();
            if (source) {
                currentPage = kAreas;
                DataBaseVolume* pair[2] = {source, volume};
                NotifyPage(kAreas, structure_dlg::kPrepare, intptr_t(pair));
            } else {
                currentPage = kDone;
            }
        }
        return 1;
    case kArticle:
        NotifyPage(kArticle, kApply);
        GoToAreasOrEnd();
        return 1;
    case kAreas:
        NotifyPage(kAreas, kApply);
        currentPage = kDone;
        return 1;
    default: return 0;
    }
}

// Retraces NextPage by the stored method, since pages that were skipped on the way forward must be
// skipped on the way back: from kArticle, method 0 returns to kVolume, and methods 1 and 2 to
// kStructure. The page being left is not applied.
int NewVolumeDlg::PrevPage() {
    switch (currentPage) {
    case kAsk: currentPage = kMain; break;
    case kVolume: currentPage = kAsk; break;
    case kStructure: currentPage = method == 2 ? kAsk : kVolume; break;
    case kArticle: currentPage = method != 0 ? kStructure : kVolume; break;
    case kAreas: currentPage = StructureHas(5) ? kArticle : method != 0 ? kStructure : kVolume; break;
    default: return 0;
    }
    return 1;
}

// There is no way back from kDone because the fill runs on arrival there.
int NewVolumeDlg::BackAllowed() { return currentPage != kMain && currentPage != kDone; }

void NewVolumeDlg::OnCreate() {
    WizardDlg::OnCreate();
    // The copy wizard opens directly on the volume page, so the check is needed before any command
    // has come.
    CheckOK();
}

// Only turns OK off, never on, and does nothing on other pages.
void NewVolumeDlg::CheckOK() {
    if (currentPage != kVolume || !handle) return;
    auto* page = dynamic_cast<DlgBaseVol*>(Get(kVolume, 1));
    if (page && page->grid.rowCount == 0)
        if (HWND ok = GetDlgItem(handle, IDOK)) EnableWindow(ok, FALSE);
}

int NewVolumeDlg::OnCommand(int id) {
    // While the links are copied, Cancel does not close the wizard: the exception is meant for the
    // ErrCancel handler in CreateVolume, which ends the copy there.
    if (id == IDCANCEL && copyRunning) throw ErrCancel();
    // The page before the command is compared with the one after it, so the fill runs on the step
    // into kDone and not again when OK is pressed on that page.
    const int before = currentPage;
    const int handled = WizardDlg::OnCommand(id);
    // The base class may have closed the dialog, and without a window there is nothing left to
    // update.
    if (!handle) return handled;
    CheckOK();
    if (id == IDOK && before != kDone && currentPage == kDone) {
        HWND ok = GetDlgItem(handle, IDOK);
        // OK stays off during the fill so that it can't be pressed again meanwhile, and
        // UpdateWindow paints the last page before the long work starts.
        if (ok) EnableWindow(ok, FALSE);
        UpdateWindow(handle);
        try {
            CreateVolume();
            const uint32_t last = database.VolumeCount();
            // If the new volume is in the last position of the set after the fill, it is taken out
            // again: with three volumes, position 2 is looked at. Another volume there stays.
            if (last > 0 && database.GetVolume(last - 1) == volume) database.RemoveVolume(uint16_t(last - 1));
        } catch (const Error& e) {
            ShowErrorBox(e);
        }
        // Disabling OK took the focus with it; commands follow the focus.
        if (ok) {
            EnableWindow(ok, TRUE);
            ::SetFocus(ok);
        }
        // Replaces the message CreateVolume may have put up during the link copy.
        NotifyPage(kDone, structure_dlg::kApply, 1);
    }
    return handled;
}

void NewVolumeDlg::CreateVolume() {
    uint32_t sourceRazdel = 0;
    const uint32_t razdel = FillNewVolume(database, *volume, source, header.bytes, article.c_str(), sourceRazdel);
    // Links are copied only if areas were chosen and the fill gave a razdel document on both
    // sides; a 0 for either ends the work here.
    if (!hasChosenAreas || !razdel || !sourceRazdel) return;
    HWND cancel = GetDlgItem(handle, IDCANCEL);
    if (cancel) ShowWindow(cancel, SW_SHOW);
    NotifyPage(kDone, structure_dlg::kApply, 0);
    UpdateWindow(handle);
    // This flag gives Cancel its other meaning in OnCommand, so it is set just around the copy.
    // After an Error or a cancel the code below still clears it and hides the button again.
    copyRunning = 1;
    try {
        CopyLinkAttributes(database, *volume, chosenAreas, razdel, sourceRazdel);
    } catch (const Error& e) {
        ShowErrorBox(e);
    } catch (const ErrCancel&) {
        // What was stored stays.
    }
    copyRunning = 0;
    if (cancel) ShowWindow(cancel, SW_HIDE);
}

// ---- The structure copy ----

CopyStructDlg::CopyStructDlg(DataBaseVolume* volume, DataBase* database) : NewVolumeDlg(volume, database) {
    // Skips the header and method pages; the base constructor has already taken the reference and
    // read the header.
    currentPage = kVolume;
}

ChildObject* CopyStructDlg::CreateItem(int index) {
    if (index == kVolume) return new DlgBaseVol(this, DlgBaseVol::kCopyTemplate, database);
    if (index == kDone) return new DlgBaseOK(this, DlgBaseOK::kCopyTemplate);
    return NewVolumeDlg::CreateItem(index);
}

// The one step of this wizard. The inherited OnCommand then sees kDone and runs CreateVolume,
// where hasChosenAreas is still false, so no links are copied.
int CopyStructDlg::NextPage() {
    if (currentPage != kVolume) return 0;
    const intptr_t position = NotifyPage(kVolume, structure_dlg::kApply);
    CopyStructureFrom(database.GetVolume(uint32_t(position)));
    currentPage = kDone;
    return 1;
}

// Both pages this wizard visits answer 0, which keeps the inherited PrevPage from leading to kAsk.
int CopyStructDlg::BackAllowed() { return currentPage != kMain && currentPage != kVolume && currentPage != kDone; }

void CopyStructDlg::OnCreate() {
    // The base call comes first because the caption needs an existing window.
    NewVolumeDlg::OnCreate();
    LoadResStringTo(kCaption, caption, sizeof caption);
    SetWindowTextA(handle, caption);
}

// ---- Runs ----

int CreateNewVolumeFile(const char* path, DataBase* database) {
    int finished = 0;
    try {
        DataBaseVolume* volume = AllOpenVolums::OpenOrCreate(path, AllOpenVolums::FileMode::kCreate,
                                                             OpenSharing::kShared, OpenAccess::kReadWrite,
                                                             OpenTolerance::kStrict);
        try {
            NewVolumeDlg wizard(volume, database);
            // The wizard holds its own reference by now, so the one from opening is given up. The
            // null tells the handler below not to release it a second time.
            volume->Release();
            volume = nullptr;
            wizard.Execute();
            // Copied out because the wizard is destroyed at the end of this block, which releases
            // its reference before the file may be deleted below.
            finished = wizard.finished;
        } catch (...) {
            if (volume) volume->Release();
            throw;
        }
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
    if (!finished) DeleteFileA(path);
    return finished ? 1 : 0;
}

void RunCopyStructure(DataBaseVolume& volume, DataBase* database) {
    // The wizard takes and releases its own reference, so the caller's is left as it was.
    CopyStructDlg wizard(&volume, database);
    wizard.Execute();
}
