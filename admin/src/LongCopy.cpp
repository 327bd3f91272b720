// LongCopyDlg: copying a volume file out of an archive a step at a time inside a modal dialog with "Abort",
// and ContinueLongCopy resuming a copy left half done.
#include "LongCopy.h"

#include <cstring>
#include <memory>

#include "StatusProgress.h"
#include "admin/Archive.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"

namespace {

constexpr char kComplete[4] = {'D', 'B', '4', '0'};
constexpr char kUnfinished[4] = {'I', 'N', 'S', '_'};

void WriteSignature(File& volume, const char* signature) {
    volume.Seek(0);
    volume.Write(signature, 4);
}

}  // namespace

LongCopyDlg::FreeSpaceProbe LongCopyDlg::freeSpace = FreeSpaceForPath;

LongCopyDlg::LongCopyDlg(const char* archiveName_, const char* volumeName_, bool continuation_)
    : MessageDialog("", "", kBoxContinue | kBoxInformation),
      archiveName(archiveName_ ? archiveName_ : ""),
      volumeName(volumeName_ ? volumeName_ : ""),
      partName(archiveName),
      continuation(continuation_) {
    captionText = LoadResString(kCaptionId);
    caption = captionText.c_str();
    shownText = FormatResString(kTextId, partName.c_str(), volumeName.c_str());
    message = shownText.c_str();
}

void LongCopyDlg::OnCreate() {
    MessageDialog::OnCreate();
    if (HWND button = GetDlgItem(handle, IDCANCEL)) SetWindowTextA(button, LoadResString(kAbortId));
}

int LongCopyDlg::OnCommand(int id) {
    if (id == IDOK || id == IDCANCEL) ThrowError(kErrAborted);
    return MessageDialog::OnCommand(id);
}

void LongCopyDlg::SetPartName(const char* name) {
    partName = name ? name : "";
    shownText = FormatResString(kTextId, partName.c_str(), volumeName.c_str());
    SetText(shownText.c_str());
}

void LongCopyDlg::AskDiskSpace() {
    const std::string text = LoadResString(kDiskSpaceId);
    const std::string title = LoadResString(kErrorCaptionId);
    if (MessageDialog::Run(text.c_str(), title.c_str(), kBoxYesNo | kBoxWarning) != 6) throw ErrCancel();
}

void LongCopyDlg::CopyData(CopyArchive& archive, File& volume) {
    const uint32_t total = archive.Total();
    bool progress = false;
    try {
        if (total) {
            BeginStatusProgress(LoadResString(kCaptionId), archive.PartNames()[0].name, total);
            progress = true;
        }
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
        for (;;) {
            const uint32_t n = archive.Read(chunk.get(), kChunk, MustFill::No);
            if (n == 0) break;
            const uint32_t start = volume.Tell();
            written = true;
            for (;;) {
                try {
                    volume.Write(chunk.get(), n);
                    break;
                } catch (const Error& e) {
                    if (e.Code() != kErrDiskFull) throw;
                    AskDiskSpace();
                    volume.Seek(start);
                }
            }
            archive.CapturePosition();
            copied = volume.Tell();
            archive.ShowProgress(archive.Delivered(), total);
        }
        if (progress) EndStatusProgress();
        progress = false;
        // A continuation ends where the old record began, or before: what
        // lies beyond is no volume data.
        volume.SetSize(copied);
        if (continuation) WriteSignature(volume, kComplete);
        done = 1;
    } catch (const Error& e) {
        if (progress) EndStatusProgress();
        Shell().ShowError(e);
        throw ErrCancel();
    } catch (...) {
        if (progress) EndStatusProgress();
        throw;
    }
}

void LongCopyDlg::KeepForLater(CopyArchive& archive, File& volume) {
    try {
        // Room for the signature before the record, so that "INS_" never
        // lands on it; a continuation starts at the delivered count.
        if (copied < 4) {
            const uint8_t zeros[4] = {};
            volume.Seek(copied);
            volume.Write(zeros, 4 - copied);
        }
        volume.SetSize(copied < 4 ? 4 : copied);
        archive.SaveState(volume);
        WriteSignature(volume, kUnfinished);
        done = 1;
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

int LongCopyDlg::RunModal() {
    done = 0;
    written = false;
    File volume;
    std::unique_ptr<CopyArchive> archive;
    bool ready = false;
    try {
        if (continuation)
            volume.Open(volumeName.c_str(), 0);
        else
            volume.Create(volumeName.c_str(), 1);
        archive = std::make_unique<CopyArchive>(archiveName.c_str(), archive_format::kUnknown, this);
        if (continuation) {
            archive->RestoreState(volume);
            // The data goes on where the delivered count says; a record
            // never begins before it.
            if (archive->Delivered() > volume.Tell()) ThrowError(archive_format::kErrCantContinue);
            volume.Seek(archive->Delivered());
            CenterWindow(handle);
        } else {
            archive->NextEntry(nullptr);
        }
        // Interrupted before the first chunk, the record names the start.
        archive->CapturePosition();
        copied = volume.Tell();
        if (archive->Total()) {
            const int64_t free = freeSpace(volumeName.c_str());
            if (free >= 0 && archive->Total() > uint64_t(free)) AskDiskSpace();
        }
        ready = true;
    } catch (const Error& e) {
        Shell().ShowError(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    if (ready) {
        try {
            CopyData(*archive, volume);
        } catch (const ErrCancel&) {
            if (AskMessage(kTerminatedId, 0)) KeepForLater(*archive, volume);
        }
    }
    if (!done && volume.IsOpen()) {
        // A copy that is not kept goes, except an unfinished one that was
        // not touched here: it keeps its data and its record.
        const bool untouched = continuation && !written;
        try {
            volume.Close(untouched ? OnClose::Keep : OnClose::Delete);
        } catch (const Error& e) {
            Shell().ShowError(e);
        }
    }
    return done;
}

int RunLongCopy(const char* archiveName, const char* volumeName) {
    LongCopyDlg dialog(archiveName, volumeName, false);
    dialog.Execute();
    return dialog.done;
}

int ContinueLongCopy(const char* volumeName) {
    LongCopyDlg dialog("", volumeName, true);
    dialog.Execute();
    return dialog.done;
}
