// Resource scripts: the text the resource compiler reads.
//
// A script is UTF-8 text. Texts in quotes are turned into Windows-1251 (a
// character that code page lacks is an error); "\xHH" puts one raw
// Windows-1251 byte, and \n \r \t \0 \\ \" are the usual escapes. Commas are
// optional, "//" starts a comment. Ids are numbers 1-65535; a dialog, menu or
// other resource may instead be named by an identifier or a quoted text,
// stored in upper case. Numbers are decimal or 0x hex, style values may be
// joined with "|" and use the usual WS_, DS_, BS_, ES_, SS_, LBS_, CBS_,
// SBS_ names and IDOK, IDCANCEL, IDC_STATIC.
//
//   STRINGTABLE { 600 "Internal error %u %s"  65280 "English" }
//   DIALOG 2 10, 10, 200, 100          // id or name, x, y, cx, cy
//   STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION    EXSTYLE 0
//   CAPTION "Sort"   CLASS "TavrixWin"   MENU 5   FONT 8, "MS Sans Serif"
//   {
//       CONTROL "&OK", IDOK, BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 80, 50, 14
//       CONTROL "", 1001, "TavrixWin", WS_CHILD, 10, 10, 180, 60, WS_EX_CLIENTEDGE
//       CONTROL 105, -1, STATIC, SS_ICON, 1, 1, 20, 20 DATA { WORD 7 }
//   }
//   MENU 1 { POPUP "&File" { MENUITEM "&Open", 2101  MENUITEM SEPARATOR } }
//   COMMANDMENU 1 { POPUP 2100 { ITEM 2101  SEPARATOR  ITEM 2106 } }
//   BITMAP 100 "logo.bmp"    ICON 1 "app.ico"    CURSOR 2 "split.cur"
//   555 1 { DWORD 1002 }     50 1 FILE "upper.bin"
//   70 2 { "\0object\0" BYTE 1 2  WORD 0x1234 }
//   INCLUDE "ids.h"          // its "kName = number" pairs name those numbers
//
// Dialog control classes BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR and
// COMBOBOX are stored as their ordinals 0x80-0x85, a quoted class as its
// name; a number as a control's text is a resource ordinal. COMMANDMENU
// writes the compact menu template of type 26 (4-byte items {u16 command id,
// u16 flags: 0x10 popup, 0x80 last of its level, 0x800 separator}).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rescomp {

struct Resource {
    uint16_t type = 0;
    uint16_t id = 0;            // when name is empty
    std::string name;           // upper case, for a named resource
    std::vector<uint8_t> data;
    std::string origin;         // "file:line" for messages
};

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses one script; files it names are read relative to baseFolder.
// Throws ScriptError with "file:line: message".
void ParseScript(const std::string& text, const std::string& fileName, const std::string& baseFolder,
                 std::vector<Resource>& out);
void ParseScriptFile(const std::string& path, std::vector<Resource>& out);

// Puts resources in directory order; throws ScriptError on a duplicate.
void SortResources(std::vector<Resource>& resources);

}  // namespace rescomp
