// The file open and save dialogs: a modal dialog of our own with the
// control ids programs written for the system's dialog address.
//
// Controls of the dialog: 1 OK, 2 Cancel, 1038 Help (shown with
// OFN_SHOWHELP), 1088 the current folder, 1089 "Files of type" label, 1090
// "File name" label, 1091 "Look in" label, 1120 the file list (a LISTBOX,
// LBS_EXTENDEDSEL with OFN_ALLOWMULTISELECT), 1121 the folder list, 1136
// the file-type combo box, 1137 the drives combo box (the drives of the
// drive map, paths.h), 1152 the file-name field, 1040 the read-only check
// box (hidden with OFN_HIDEREADONLY).
//
// Files are listed by the masks of the chosen type (";" separates masks;
// DOS masks, any case); typing a mask into the name field lists by it
// instead. Folders open with a double click in 1121 or by typing their
// name; ".." goes up.
//
// The hook (OFN_ENABLEHOOK) with OFN_EXPLORER is the dialog procedure of a
// child dialog placed below the controls: the template of OFN_ENABLETEMPLATEHANDLE
// (hInstance is the template in memory) or OFN_ENABLETEMPLATE (lpTemplateName
// in module hInstance), or an empty one. It gets WM_INITDIALOG (lParam the
// OPENFILENAMEA) and WM_NOTIFY (lParam an OFNOTIFYA) with CDN_INITDONE once
// the dialog is ready, CDN_SELCHANGE when the file selection changes,
// CDN_FOLDERCHANGE, CDN_TYPECHANGE (nFilterIndex already the new type),
// CDN_HELP for the Help button, and CDN_FILEOK before the dialog ends with a
// file (setting DWLP_MSGRESULT nonzero and answering TRUE keeps it open).
// The CDM_ messages to GetParent(hook) read and change the dialog. Without
// OFN_EXPLORER the hook sees every message of the dialog itself first
// (WM_INITDIALOG with the OPENFILENAMEA) and handles what it answers TRUE
// to; no template is used in that style.
//
// Results (TRUE): lpstrFile holds the full system path, or with several
// files chosen under OFN_ALLOWMULTISELECT "folder\0name\0name\0\0";
// nFileOffset is the offset of the (first) name, nFileExtension that of the
// extension (of the closing NUL when there is none; 0 for several files),
// nFilterIndex the chosen type (1-based), lpstrFileTitle the name alone,
// OFN_READONLY the check box. FALSE on Cancel (CommDlgExtendedError 0) or a
// failure (CommDlgExtendedError says which; FNERR_BUFFERTOOSMALL leaves the
// size needed in the first two bytes of lpstrFile). While the dialog waits the owner gets WM_ENTERIDLE
// (MSGF_DIALOGBOX).
#pragma once

#include "platform/dialogs.h"
#include "platform/types.h"
#include "platform/window.h"

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;  // 76 (the system's layout) or sizeof(OPENFILENAMEA)
    HWND hwndOwner;
    HINSTANCE hInstance;      // OFN_ENABLETEMPLATEHANDLE: the DLGTEMPLATE
    const char* lpstrFilter;  // "name\0mask;mask\0...\0\0"
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based
    char* lpstrFile;     // in: the initial name (may hold a folder); out: the result
    DWORD nMaxFile;
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;  // up to 3 characters, appended when a typed name has none
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    const char* lpTemplateName;
};

enum : DWORD {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_SHOWHELP = 0x00000010,
    OFN_ENABLEHOOK = 0x00000020,
    OFN_ENABLETEMPLATE = 0x00000040,
    OFN_ENABLETEMPLATEHANDLE = 0x00000080,
    OFN_NOVALIDATE = 0x00000100,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_EXTENSIONDIFFERENT = 0x00000400,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_CREATEPROMPT = 0x00002000,
    OFN_SHAREAWARE = 0x00004000,
    OFN_NOREADONLYRETURN = 0x00008000,
    OFN_NOTESTFILECREATE = 0x00010000,
    OFN_NONETWORKBUTTON = 0x00020000,
    OFN_NOLONGNAMES = 0x00040000,
    OFN_EXPLORER = 0x00080000,
    OFN_NODEREFERENCELINKS = 0x00100000,
    OFN_LONGNAMES = 0x00200000,
};

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct OFNOTIFYA {
    NMHDR hdr;  // hwndFrom the dialog, code a CDN_ value
    OPENFILENAMEA* lpOFN;
    char* pszFile;
};

enum : UINT {
    CDN_FIRST = 0u - 601u,
    CDN_INITDONE = CDN_FIRST - 0,
    CDN_SELCHANGE = CDN_FIRST - 1,
    CDN_FOLDERCHANGE = CDN_FIRST - 2,
    CDN_SHAREVIOLATION = CDN_FIRST - 3,
    CDN_HELP = CDN_FIRST - 4,
    CDN_FILEOK = CDN_FIRST - 5,
    CDN_TYPECHANGE = CDN_FIRST - 6,
};

// To the dialog (GetParent of an explorer hook). The GET messages copy into
// lParam (wParam bytes) and answer the length with the NUL, or the size
// needed; the answer is also in DWLP_MSGRESULT.
enum : UINT {
    CDM_GETSPEC = WM_USER + 100,         // the name field's text
    CDM_GETFILEPATH = WM_USER + 101,     // the path the name field names
    CDM_GETFOLDERPATH = WM_USER + 102,   // the current folder
    CDM_SETCONTROLTEXT = WM_USER + 104,  // wParam the id, lParam the text
    CDM_HIDECONTROL = WM_USER + 105,     // wParam the id
    CDM_SETDEFEXT = WM_USER + 106,       // lParam the extension
};

// Control ids.
enum : int {
    chx1 = 1040,
    pshHelp = 1038,
    stc1 = 1088,
    stc2 = 1089,
    stc3 = 1090,
    stc4 = 1091,
    lst1 = 1120,
    lst2 = 1121,
    cmb1 = 1136,
    cmb2 = 1137,
    edt1 = 1152,
};

enum : DWORD {
    CDERR_GENERALCODES = 0x0000,
    CDERR_STRUCTSIZE = 0x0001,
    CDERR_INITIALIZATION = 0x0002,
    CDERR_NOTEMPLATE = 0x0003,
    CDERR_NOHINSTANCE = 0x0004,
    CDERR_FINDRESFAILURE = 0x0006,
    CDERR_NOHOOK = 0x000B,
    CDERR_DIALOGFAILURE = 0xFFFF,
    FNERR_SUBCLASSFAILURE = 0x3001,
    FNERR_INVALIDFILENAME = 0x3002,
    FNERR_BUFFERTOOSMALL = 0x3003,
};

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
// Why the last of these two answered FALSE (0: the user cancelled).
DWORD CommDlgExtendedError();
