// The archive classes of the program's own runs.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "LongCopy.h"
#include "StatusProgress.h"
#include "admin/Archive.h"
#include "core/ByteOrder.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "gui/FolderDialogs.h"
#include "gui/MessageLoop.h"

using namespace archive_format;

// --- BatchArchive ---

BatchArchive::~BatchArchive() { memberFiles.RemoveFiles(); }

void BatchArchive::BeginProgress(uint32_t) {}
void BatchArchive::EndProgress() {}

// Creates a temporary file for a member and notes its name in memberFiles. The file stays on disk
// when closed, and the destructor of the archive deletes it, so its contents must be used before
// then.
std::unique_ptr<File> BatchArchive::CreateMemberFile(const char* name) {
    // The archive names its members: only letters and digits of the base
    // name reach the template, so no name can lead out of the temporary
    // folder or onto an existing file.
    std::string base;
    // Takes up to three characters and stops at the first dot: "a-b1c.txt" gives "ab1", while
    // ".txt" gives nothing and falls back to the fixed base. The cast matters because isalnum is
    // undefined for negative values.
    for (const char* p = FileNamePart(name ? name : ""); *p && *p != '.' && base.size() < 3; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80 && isalnum(c)) base += char(c);
    }
    if (base.empty()) base = "DB4";
    const std::string nameTemplate = base + "XXXXX";
    auto member = std::make_unique<File>();
    member->CreateTemp(nameTemplate.c_str(), OnClose::Keep, UniqueName::Yes);
    memberFiles.SetAt(memberFiles.Count(), member->Name());
    return member;
}

// --- TavrixArchive ---

TavrixArchive::TavrixArchive(const char* name, uint32_t type, int32_t promptId_, int32_t progressId_)
    : BatchArchive(name, type), promptId(promptId_), progressId(progressId_) {}

// Appends the record at the end of the stream, followed by its own start offset in four bytes. On
// a stream of 1000 bytes the record starts at 1000 and the last four bytes hold 1000.
void TavrixArchive::SaveState(Stream& stream) {
    const uint32_t start = stream.Size();
    stream.Seek(start);
    Archive::SaveState(stream);
    uint8_t offset[4];
    byte_order::Put32(offset, start);
    stream.Write(offset, sizeof offset);
}

void TavrixArchive::RestoreState(Stream& stream) {
    const uint32_t size = stream.Size();
    if (size < 4) ThrowError(kErrCantContinue);
    stream.Seek(size - 4);
    uint8_t offsetBytes[4];
    stream.Read(offsetBytes, sizeof offsetBytes, MustFill::Yes);
    // The offset is tested against size - 4 first, because the unsigned subtraction in the second
    // test would otherwise wrap round to a large number.
    const uint32_t start = byte_order::Get32(offsetBytes);
    // The smallest record: the position, the count and the offset.
    if (start > size - 4 || size - 4 - start < kPositionSize + 4) ThrowError(kErrCantContinue);
    stream.Seek(start);
    Archive::RestoreState(stream);
    // Leaves the stream at the start of the record, directly behind the data that was there before
    // it.
    stream.Seek(start);
}

int TavrixArchive::AskNextPart(char* name) {
    // Before the first part is open, a different prompt is shown from the one for later parts.
    return AskNextFile(name, partCounter == 0 ? promptId + 2 : promptId, nullptr);
}

void TavrixArchive::BeginProgress(uint32_t totalLength) {
    if (totalLength) BeginStatusProgress(LoadResString(progressId), " 999% ", totalLength);
}

void TavrixArchive::EndProgress() { EndStatusProgress(); }

void TavrixArchive::ShowProgress(uint32_t done, uint32_t totalLength) {
    if (totalLength) {
        char text[32];
        snprintf(text, sizeof text, "%u %%", Percent(done, totalLength));
        StepStatusProgress(text, delivered);
    }
    // Messages are pumped even when the total is unknown, so the windows keep responding during a
    // long read.
    PumpMessage(0, nullptr);
}

// --- CopyArchive ---

CopyArchive::CopyArchive(const char* name, uint32_t type, LongCopyDlg* dialog_)
    : TavrixArchive(name, type, LongCopyDlg::kPromptId, LongCopyDlg::kProgressId), dialog(dialog_) {}

void CopyArchive::OnPartOpened(const char* name) {
    // OpenPart calls this after each part it opens, also during a restore; without a dialog there
    // is nothing to update.
    if (dialog) dialog->SetPartName(name);
}
