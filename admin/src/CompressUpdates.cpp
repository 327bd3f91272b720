// Compressing the update volumes: CollectSupersededDocuments finds what later section versions replaced,
// CompressUpdateVolumes packs the volumes without it, and UpdateCompressDlg shows the progress.
#include "CompressUpdates.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "StatusProgress.h"
#include "UpdateDocs.h"
#include "admin/OperUpdates.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "core/Paths.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/files.h"

using namespace oper_update;
using namespace update_docs;

namespace {

constexpr int32_t kStagePack = 6655, kStageIndex = 6656, kStageText = 9032;
constexpr int32_t kFreeSpaceQuestion = 6507;
constexpr int32_t kErrorCaption = 9001;

// The template is given nothing but the area, so the search is not narrowed by any attribute.
DocArray AreaDocuments(DataBase* database, uint16_t area) {
    DocArray found;
    Template all(area);
    all.SearchByTemplate(found, database, nullptr, nullptr, nullptr);
    return found;
}

// Being a scope object, it resumes the updates also when packing throws or the user cancels.
class SuspendUpdates {
public:
    SuspendUpdates() { SuspendDocUpdates(); }
    ~SuspendUpdates() { ResumeDocUpdates(); }
};

}  // namespace

CompressFreeSpaceProbe compressFreeSpace = FreeSpaceForPath;

// The key points to a bare document number, as FindNumber and the sorted insert pass it. The
// numbers are compared, not subtracted, since an unsigned difference would lose its sign.
int RazdelTable::Compare(const void* key, const RazdelInfo& element) const {
    const uint32_t n = *static_cast<const uint32_t*>(key);
    return n < element.number ? -1 : n > element.number ? 1 : 0;
}

const RazdelInfo* RazdelTable::FindNumber(uint32_t number) const {
    if (!Count()) return nullptr;
    // The index may belong to no equal element or lie past the end, so it is clamped to the last
    // one and the number there is compared.
    uint32_t i = Find(&number, 0, Count());
    if (i >= Count()) i = Count() - 1;
    return (*this)[i].number == number ? &(*this)[i] : nullptr;
}

// --- Display and yield ---

void CompressDisplay::Begin(const char* text, const char* sample, uint32_t total) {
    BeginStatusProgress(text, sample, total);
}
void CompressDisplay::Step(const char* text, uint32_t value) { StepStatusProgress(text, value); }
void CompressDisplay::End() { EndStatusProgress(); }
void CompressDisplay::Pump() { PumpMessage(0, nullptr); }

// Zero steps are taken as 1, because Progress divides by them.
UpdateCompressYield::UpdateCompressYield(DataBase* database_, uint32_t steps_, CompressDisplay* display_)
    : database(database_), steps(steps_ ? steps_ : 1), display(display_ ? display_ : &statusBar) {
    display->Begin(LoadResString(kTextId), "999%", 100);
}

UpdateCompressYield::~UpdateCompressYield() { display->End(); }

void UpdateCompressYield::Progress(uint32_t stage, uint32_t done, uint32_t total) {
    const uint32_t p = total ? Percent(done, total) : 0;
    uint32_t share = 100;
    if (stage == kStagePack) share = p / 4;
    else if (stage == kStageIndex) share = p / 2 + 25;
    else if (stage == kStageText) share = p / 4 + 75;
    // With 4 volumes, the third in work (step 2) and the index stage half done, p is 50 and share
    // 50, so 50 / 4 = 12 is added to the 50 percent already done and 62 is shown.
    shown = share / steps + Percent(step, steps);
    char text[16];
    snprintf(text, sizeof text, "%u%%", shown);
    display->Step(text, shown);
    try {
        display->Pump();
    } catch (...) {
        // The compression can't be stopped half way.
    }
}

// --- The work ---

void CollectSupersededDocuments(DataBase* database, DocArray& set) {
    // The sections are gathered in full first, because a description can link to any of them.
    RazdelTable sections;
    {
        const DocArray found = AreaDocuments(database, kRazdelArea);
        for (uint32_t i = 0; i < uint32_t(found.Count()); ++i) {
            Doc razdel(database);
            razdel.Read(found.GetAt(i));
            bool has = false;
            const std::string number = StringOf(razdel, kRazdelNumber, &has);
            // A section without a number is left out, so links to it count for nothing.
            if (!has) continue;
            TavrixField* date = razdel.FieldOfAttribute(kRazdelDate);
            const RazdelInfo info{razdel.Number(), uint16_t(strtoul(number.c_str(), nullptr, 10)),
                                  date ? date->GetValue() : 0};
            sections.InsertSorted(&info.number, info);
        }
    }
    const DocArray descriptions = AreaDocuments(database, kDescriptionArea);
    for (uint32_t i = 0; i < uint32_t(descriptions.Count()); ++i) {
        Doc description(database);
        description.Read(descriptions.GetAt(i));
        bool has = false;
        const uint32_t number = uint32_t(strtoul(StringOf(description, kNumber, &has).c_str(), nullptr, 10));
        // A description without a number is passed over whole: neither it nor the documents it
        // brought change the set.
        if (!has) continue;
        TavrixField* dateField = description.FieldOfAttribute(kDate);
        bool superseded = false;
        for (uint32_t section : LinksOf(description, kSections)) {
            const RazdelInfo* info = sections.FindNumber(section);
            if (!info) continue;
            // The date test needs a date on both sides, and equal dates do not supersede.
            if (dateField && info->date && ComparePackedDates(dateField->GetValue(), info->date) < 0)
                superseded = true;
            // Description 12 is superseded by a section at 15, but not by one at 12.
            if (number < info->update) superseded = true;
            if (superseded) break;
        }
        if (superseded) set.Insert(description.Number());
        std::vector<uint32_t> brought = LinksOf(description, kBroughtOwn);
        if (brought.empty()) brought = LinksOf(description, kBrought);
        // The order of the descriptions decides. If a superseded one brought document 40 and a
        // later current one brought it too, 40 leaves the set; the other way round it ends up in
        // it.
        for (uint32_t n : brought) {
            if (superseded) set.Insert(n);
            else set.Remove(n);
        }
    }
}

void CompressUpdateVolumes(DataBase* database, CompressDisplay* display) {
    if (!database) database = AppDataBase();
    if (!database) return;
    // Declared ahead of the search and the packing, so updates stay suspended until the function
    // is left.
    SuspendUpdates suspended;
    DocArray superseded;
    // Collected over the whole database before the first pack, since a section in one volume can
    // supersede a description in another.
    CollectSupersededDocuments(database, superseded);

    uint32_t count = 0, largest = 0;
    for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (!(volume->Flags() & kVolumeUpdate)) continue;
        ++count;
        // The volumes are packed one at a time, so the largest one sets the space asked for.
        largest = std::max(largest, volume->Size());
    }
    char temp[256];
    MakeTempPath("DB4XXXXX", temp, sizeof temp, 1);
    // The space is measured again after each Yes, so the user can free some and go on. A negative
    // result means unknown and ends the loop without a question.
    for (int64_t free; (free = compressFreeSpace(temp)) >= 0 && free < int64_t(largest);) {
        char text[512];
        // Gives the drive letter and the need in KB with 5 added: 10240 bytes are shown as 15.
        FormatResStringTo(kFreeSpaceQuestion, text, sizeof text, toupper(static_cast<unsigned char>(temp[0])),
                          static_cast<unsigned long>(largest / 1024 + 5));
        const std::string caption = LoadResString(kErrorCaption);
        // 6 is the Yes button. Any other answer leaves here, before a volume has been packed.
        if (MessageDialog::Run(text, caption.c_str(), kBoxYesNo | kBoxWarning) != 6) throw ErrCancel();
    }

    // Created after the question, so no gauge is shown while the user is being asked.
    UpdateCompressYield yield(database, count, display);
    uint32_t step = 0;
    // The index moves on only past a volume that stays; after a removal the next volume is at the
    // same index.
    for (uint32_t i = 0; i < database->VolumeCount();) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (!(volume->Flags() & kVolumeUpdate) || volume->ReadOnly()) {
            ++i;
            continue;
        }
        // Holds the number of volumes finished before this one, which Progress adds to the share
        // of the current pack.
        yield.step = step++;
        volume->Pack(database, &yield, &superseded);
        bool described = false;
        {
            // Only this volume is inserted here, so the search tells whether it still has
            // descriptions of its own. The block ends this second set before the volume may be
            // removed below.
            OperUpdateDataBase alone(*database);
            alone.InsertVolume(volume, kAppend, kNextNumber);
            described = AreaDocuments(&alone, kDescriptionArea).Count() > 0;
        }
        if (described) {
            ++i;
            continue;
        }
        // Copied first, because the name belongs to the volume and is needed after its removal.
        const std::string name = volume->Name() ? volume->Name() : "";
        database->RemoveVolume(uint16_t(i));
        if (!name.empty()) DeleteFileA(name.c_str());
    }
    database->ClearCaches();
}

// --- The progress box ---

UpdateCompressDlg::UpdateCompressDlg(DataBase* database_)
    : database(database_), text(LoadResString(UpdateCompressYield::kTextId)) {
    captionText = text.c_str();
    messageText = text.c_str();
}

void UpdateCompressDlg::OnCreate() {
    ProcessDlg::OnCreate();
    if (stop.handle) EnableWindow(stop.handle, FALSE);
}

// OK and Cancel are reported as handled and do not reach the base class.
int UpdateCompressDlg::OnCommand(int id) {
    if (id == IDOK || id == IDCANCEL) return 1;
    return ProcessDlg::OnCommand(id);
}

void UpdateCompressDlg::Step(const char* stepText, uint32_t value) {
    shown = value;
    CompressDisplay::Step(stepText, value);
}

// Runs the work directly and returns when it ends. The flag is cleared by a destructor, so it is
// reset also when an exception passes through.
int UpdateCompressDlg::RunModal() {
    struct Flag {
        int& flag;
        explicit Flag(int& f) : flag(f) { flag = 1; }
        ~Flag() { flag = 0; }
    } running(compressing);
    if (stop.handle) EnableWindow(stop.handle, FALSE);
    try {
        // The box passes itself as the display, so each progress value arrives at its own Step.
        CompressUpdateVolumes(database, this);
    } catch (const Error& e) {
        ShowErrorBox(e);
    } catch (const ErrCancel&) {
        // Refused to free disk space: nothing changed.
    }
    return 1;
}

int RunUpdateCompressDlg() {
    {
        UpdateCompressDlg dialog;
        dialog.Execute();
    }
    // Runs after an error or a refusal too, since RunModal catches both; by then the box has been
    // destroyed.
    Shell().RebuildMainMenus();
    return 1;
}
