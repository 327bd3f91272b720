// Update runs: RunUpdateList applies an update list entry by entry for the update dialog and for the start-up
// option "update:" (QuickUpdateFromText), leaving a half-patched volume out of the set.
#include "admin/UpdateRuns.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "admin/OperUpdates.h"
#include "admin/VolumePatch.h"
#include "core/Error.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "core/Resources.h"
#include "shell/CommandLine.h"
#include "shell/Splash.h"

namespace {
constexpr uint32_t kVolumeHeaderSize = 289;
// The title takes up the end of the header: 161 + 128 = 289.
constexpr uint32_t kTitleOffset = 161;
constexpr uint32_t kTitleSize = 128;
constexpr int32_t kUpdatingText = 6537;  // "Updating database volume"
constexpr int32_t kCompleteWithErrors = 6549;  // "Updating complete with errors"
}  // namespace

// Takes the title from the header bytes as ReadHeader delivers them. A title filling all 128 bytes
// has no terminator, hence strnlen with the field size.
std::string VolumeRawTitle(DataBaseVolume& volume) {
    uint8_t header[kVolumeHeaderSize + 256] = {};
    volume.ReadHeader(header);
    const char* title = reinterpret_cast<const char*>(header + kTitleOffset);
    return std::string(title, strnlen(title, kTitleSize));
}

namespace {

std::string ErrorMessage(const Error& error) {
    char text[NUpdInfo::kErrorSize];
    return Error::GetText(error, text, sizeof text);
}

// A half-patched volume stays out of the set: its entry not attached and
// showing why.
void LeaveVolumeOut(DataBaseVolume& volume, uint16_t index, const std::string& message) {
    if (volume.IsOpen()) static_cast<File&>(volume).Close();
    DBvolRec& entry = dbaseStyles.entries[index];
    entry.state = DBvolRec::kNotAttached;
    DBvolRecs::SetErrorText(entry, message.c_str());
}

// Applies one package; answers whether its volume is back and healthy.
bool ApplyPackage(NUpdArray& list, uint32_t i, const std::string& path, int deleteFlag, UpdateButton* button,
                  UpdateRunView& view) {
    // The volume is detached, patched through a handle of its own and then attached again under
    // its old index and number. Each way out below must settle what becomes of the detached entry.
    NUpdInfo& entry = list[i];
    VolumeHandle handle;
    handle.NewVolume();
    DataBaseVolume& volume = *handle.Get();
    const uint16_t index = DetachVolumeForExclusiveUse(uint16_t(entry.volumeNumber), volume);
    // Nothing was detached, so there is nothing to put back; the volume still counts as failed.
    if (index == 0xFFFF) return false;
    bool failed = false;
    try {
        ApplyUpdatePackage(button, path.c_str(), &volume, deleteFlag);
        view.Applied(i, VolumeRawTitle(volume));
    } catch (const PackageWriteError& e) {
        // Writing had begun, so the volume is closed and its entry marked instead of being
        // attached again.
        const std::string message = ErrorMessage(e);
        entry.SetError(message.c_str());
        LeaveVolumeOut(volume, index, message);
        ShowErrorBox(e);
        return false;
    } catch (const Error& e) {
        // Other errors go on to the reattachment below; failed still makes the answer false, so
        // later packages of the volume are skipped.
        entry.SetError(ErrorMessage(e).c_str());
        view.Failed(i, entry.name, e);
        failed = true;
    } catch (const ErrCancel&) {
        // The volume goes back into the set before the cancellation travels on to RunUpdateList,
        // which ends the run with 0.
        ReattachVolume(volume, index, uint16_t(entry.volumeNumber));
        throw;
    } catch (const FatalUpdateError&) {
        // The user stopped in the middle of a package: the volume's file is deleted on closing and
        // its list entry goes too.
        static_cast<File&>(volume).Close(OnClose::Delete);
        RemoveVolumeListEntry(index);
        return false;
    }
    // ReattachVolume stands first so that it runs after a failure as well; with the operands
    // swapped, a failed package would leave its volume detached.
    return ReattachVolume(volume, index, uint16_t(entry.volumeNumber)) && !failed;
}

}  // namespace

// Answers 0 only when cancelled. Failures do not change the answer of 1; they are found in the
// error texts of the entries.
int RunUpdateList(NUpdArray& list, const std::string& folder, int deleteFlag, UpdateButton* button,
                  UpdateRunView& view) {
    // A volume's packages build on each other: if 5 to 6 fails, 6 to 7 is skipped, while packages
    // of other volumes still run.
    std::vector<uint32_t> failedVolumes;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        NUpdInfo& entry = list[i];
        view.Begin(i);
        const std::string path = folder + "\\" + entry.name;
        // Tested before "to", because a quick update may be applicable with a "to" of 0.
        if (entry.kind == NUpdInfo::kQuickUpdate) {
            try {
                ApplyQuickUpdate(button, path.c_str(), entry, deleteFlag);
                view.QuickApplied(i, path);
            } catch (const ErrCancel&) {
                return 0;
            } catch (const Error& e) {
                entry.SetError(ErrorMessage(e).c_str());
                view.Failed(i, entry.name, e);
            }
        } else if (entry.to == 0) {
            // Its header could not be read when the list was made: named
            // with the cause, never applied.
            try {
                uint8_t header[kUpdateHeaderSize];
                ReadUpdateHeader(header, path.c_str());
                // Should the header be readable by now, the entry is still reported as failed,
                // with this error, since its place in the chain was never established.
                ThrowError(patch_format::kErrPatchStructure, 0, path.c_str());
            } catch (const Error& e) {
                entry.SetError(ErrorMessage(e).c_str());
                view.Failed(i, entry.name, e);
            }
        } else if (std::find(failedVolumes.begin(), failedVolumes.end(), entry.volumeNumber) !=
                   failedVolumes.end()) {
            // No error text is set here; the entry that failed earlier already carries one.
            view.Skipped(i, entry.name);
        } else {
            try {
                if (!ApplyPackage(list, i, path, deleteFlag, button, view))
                    failedVolumes.push_back(entry.volumeNumber);
            } catch (const ErrCancel&) {
                return 0;
            }
        }
        view.End(i);
    }
    return 1;
}

// "UPDATE:C:\NEW/D/e" gives the folder "C:\NEW" and both flags 1. The first slash ends the folder,
// so its path has to use backslashes.
bool ParseUpdateOption(const char* text, UpdateOption& option) {
    static const char kPrefix[] = "update:";
    const size_t prefix = sizeof kPrefix - 1;
    if (!text) return false;
    // Text shorter than the prefix fails at its terminator, so nothing beyond its end is read.
    for (size_t i = 0; i < prefix; ++i)
        if (tolower(static_cast<unsigned char>(text[i])) != kPrefix[i]) return false;
    const char* rest = text + prefix;
    const char* slash = strchr(rest, '/');
    option.folder.assign(rest, slash ? size_t(slash - rest) : strlen(rest));
    // Covers "update:" alone as well as "update:/E".
    if (option.folder.empty()) option.folder = "update";
    option.deleteFlag = option.exitFlag = 0;
    for (; slash; slash = strchr(slash + 1, '/')) {
        // Only the letter right after the slash counts; unknown letters are ignored.
        switch (slash[1]) {
        case 'D': case 'd': option.deleteFlag = 1; break;
        case 'E': case 'e': option.exitFlag = 1; break;
        default: break;
        }
    }
    return true;
}

namespace {

// The start-up run writes its results to the log.
class LogView : public UpdateRunView {
public:
    explicit LogView(NUpdArray& list) : list(list) {}
    void Applied(uint32_t i, const std::string& title) override {
        Log(title + "\n" + list[i].name + " OK");
    }
    void QuickApplied(uint32_t i, const std::string& path) override {
        // An entry that carries an error text has it logged under its path.
        Log(list[i].error ? path + "\n" + list[i].error : path);
    }
    void Skipped(uint32_t, const std::string& name) override {
        Log(name + " skipped: an earlier update of its volume failed");
    }
    void Failed(uint32_t, const std::string& name, const Error& error) override {
        Log(name + "\n" + ErrorMessage(error));
    }

private:
    static void Log(const std::string& text) { WriteLog(text.c_str(), 0); }
    NUpdArray& list;
};

void QuickUpdateFromCommandLine() { QuickUpdateFromText(Options().updateText); }

}  // namespace

void QuickUpdateFromText(const char* text) {
    UpdateOption option;
    if (!ParseUpdateOption(text, option)) return;
    DataBaseBusyCursor busy;
    bool failed = false;
    if (HeaderWnd* splash = Splash()) splash->SetMessage(LoadResString(kUpdatingText));
    try {
        NUpdArray list;
        FindUpdatePackages(option.folder.c_str(), list);
        if (!HasApplicablePackage(list)) ListUpoFiles(option.folder.c_str(), list);
        LogView view(list);
        RunUpdateList(list, option.folder, option.deleteFlag, nullptr, view);
        // The run says how it ended, as the dialog does.
        bool failures = false;
        // RunUpdateList does not report failures in its answer, so the entries are searched for
        // error texts.
        for (uint32_t i = 0; i < list.Count(); ++i) failures = failures || list[i].error;
        if (failures) {
            WriteLog(LoadResString(kCompleteWithErrors), 0);
            failed = true;
        }
    } catch (const Error& e) {
        WriteLog(ErrorMessage(e).c_str(), 0);
        failed = true;
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    if (HeaderWnd* splash = Splash()) splash->SetMessage("");
    // Thrown outside the try block and after the splash text is cleared. The exit code is 1 after
    // an error; a cancelled run leaves failed unset and exits with 0.
    if (option.exitFlag) throw QuitApp(failed ? 1 : 0);
}

void RegisterUpdateRuns() { GetDataBaseHooks().quickUpdateFromCommandLine = QuickUpdateFromCommandLine; }
