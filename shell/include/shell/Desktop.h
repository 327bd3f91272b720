// The saved desktop: a per-user file (letter W; the kept copy of the update
// and setup dialogs letter T) holding the main window's placement, the two
// find histories, the context-hits table and one record per MDI child that
// the desktop keeps, bottom of the Z order first. A marker file (letter L)
// exists while saved windows are being made again, so that a desktop that
// crashes the program is not used at the next start.
//
// File (little-endian): "TW40", u16 87, the 12 placement bytes, the find
// histories of 2210 and 2220, the context-hits table, then window records
// {u32 length of the record, u16 kind, the window's data} and u32 0.
//
// The file comes from the user's disk: every length is checked against what
// is left, and a record that does not fit ends the walk with the windows
// made so far. The file is written whole to a new file and renamed over the
// old one, so a failed write leaves the old desktop as it was.
#pragma once

#include <cstdint>
#include <memory>

#include "core/VirtualText.h"
#include "platform/wintypes.h"

class MainWindow;
class Stream;

constexpr uint16_t kDesktopVersion = 87;

// A desktop file loaded whole into memory; reading it moves the splash
// window's progress from 50 to 100.
class ConfigurationReader : public VirtualText {
public:
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    int last = -1;
};

// The desktop file of letter loaded whole; null when it is missing or can't
// be read.
std::unique_ptr<ConfigurationReader> LoadDesktopFile(char letter);
// Checks the signature and version at the start of reader and reads the 12
// placement bytes into placement (12 bytes); the reader then stands after
// them. 0 (placement untouched) when they are not there.
int ReadDesktopHead(Stream& reader, void* placement);

// Makes the saved find histories (taken with takeHistories, else passed
// over), the context hits and the windows again from reader (null: none),
// with the marker file around it; then, with noSavedDesktop and no document
// window open, the start document. 1 when the window list was read to its
// end; 0 when damage or an error ended it (the windows made stay).
int RestoreSavedWindows(ConfigurationReader* reader, int noSavedDesktop, int takeHistories);

// WM_USER 2450 (desktop file) and 2451 (kept desktop): the windows of the
// file come back beside the find histories in memory; the frame does not
// move. The kept desktop file goes once it was restored whole. The start
// document opens when no document window is left.
void ReloadDesktop(MainWindow& main, int kept);

// The frame's normal rectangle when no placement was saved: centred, three
// quarters of the screen, never below the least tracking size.
RECT DefaultFrameRect();

// 1 when an MDI child of the main window is a document window.
int AnyDocumentWindow();
