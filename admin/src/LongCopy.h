// The long copy of a volume file out of an archive: a small dialog shows
// which part is copied and offers "Abort"; the copy runs inside the
// dialog's modal run, 32768 bytes per step, pumping messages between steps.
//
// A volume file goes: absent --new copy--> complete ("DB40" as copied)
//   absent or complete --interrupted, kept--> unfinished: "INS_" in its
//   first 4 bytes and a resume record at its end
//   unfinished --continuation--> complete ("DB40" written), or unfinished
//   again with a fresh record.
// A complete copy, and an unfinished one before its record, is cut to the
// copied length, so no bytes of an older record stay behind the data.
#pragma once

#include <cstdint>
#include <string>

#include "gui/MessageDialog.h"

class CopyArchive;
class File;

class LongCopyDlg : public MessageDialog {
public:
    static constexpr int32_t kCaptionId = 6513;    // "Copying"
    static constexpr int32_t kTextId = 6514;       // "Copying %s\n to %s"
    static constexpr int32_t kAbortId = 9111;      // the button's text
    static constexpr int32_t kPromptId = 6520;     // next part (6521 its title, 6522/6523 the first)
    static constexpr int32_t kProgressId = 9094;
    static constexpr int32_t kTerminatedId = 4018;  // "... continue later?"
    static constexpr int32_t kDiskSpaceId = 1718;
    static constexpr int32_t kErrorCaptionId = 9001;
    static constexpr uint32_t kChunk = 32768;

    // Free bytes for a path (-1: unknown); tests put their own in.
    using FreeSpaceProbe = int64_t (*)(const char* path);
    static FreeSpaceProbe freeSpace;

    // continuation: volumeName is an unfinished copy to go on with; the
    // archive is then found through its resume record.
    LongCopyDlg(const char* archiveName, const char* volumeName, bool continuation);

    void OnCreate() override;
    // The button raises 666, which reaches the copy through the pump.
    int OnCommand(int id) override;
    // The copy; its result (and done) is 1 when the volume was copied or
    // kept for later.
    int RunModal() override;

    // Shows the part now copied.
    void SetPartName(const char* name);
    // "Not enough disk space ...": Yes goes on, No throws ErrCancel.
    static void AskDiskSpace();

    int done = 0;

private:
    // Steps 4-6: the copy proper, from the archive's position on.
    void CopyData(CopyArchive& archive, File& volume);
    // Keeps an interrupted copy: the record after the copied data, "INS_".
    void KeepForLater(CopyArchive& archive, File& volume);

    std::string archiveName;
    std::string volumeName;
    std::string partName;
    std::string shownText;
    std::string captionText;
    bool continuation;
    uint32_t copied = 0;   // volume bytes written and captured in the position
    bool written = false;  // this run wrote into the volume file
};

// Copies the archive's volume into volumeName; 1 when copied completely or
// kept for a later continuation, 0 when nothing was kept.
int RunLongCopy(const char* archiveName, const char* volumeName);
// Goes on with an unfinished copy ("INS_"); the same answer.
int ContinueLongCopy(const char* volumeName);
