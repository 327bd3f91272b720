// Outside files shown as screen documents: the type index and the
// recognition of a file's type from its content.
//
// One thread.
#pragma once

#include <cstdint>

class Stream;

enum OutsideFileType : uint32_t {
    kOutsideOwnDocument = 0,  // "*.tav"
    kOutsideRtf = 1,
    kOutsideText = 2,
    kOutsideAny = 3,          // recognised from the content
    kOutsideMetafile = 4,     // recognised only
    kOutsideBitmap = 5,       // recognised only
    kOutsideOem = 0x1000,     // the text is in the OEM code page
};

// The own document file starts with this value.
constexpr uint32_t kOwnDocumentSignature = 123456789;

// The type the file's content shows for the chosen type index: a file chosen
// as RTF that does not start with "{\rtf1", and any file of type 3, are
// recognised (RTF, own document, metafile, bitmap, else plain text keeping
// the OEM bit); types 0 and 2 are taken as chosen. Reads from the start.
// Errors: the stream's.
uint32_t RecogniseOutsideFile(Stream& file, uint32_t type);

class ScreenDoc;

// A new screen document built from an outside file, owned by the caller, or
// null. type: the chosen type index, changed to the type recognised. A file
// that can't be opened is created after question 4038 when creation is
// allowed and the type is not 0 (0x1000 writes an empty own document into
// it); a No gives null, Cancel raises ErrCancel. Metafiles and bitmaps whose
// headers don't check, and text when only pictures and RTF are wanted, give
// null without a message. Other errors delete the document and are shown
// (null then) or passed on. Errors: those of the file and of the RTF reader.
ScreenDoc* LoadOutsideFile(const char* fileName, uint32_t& type, int showErrors, int picturesAndRtfOnly,
                           int creationAllowed);

// Shows a built document in a document window (its new owner). The
// document windows register it; until then the document is released.
using ScreenDocShower = void (*)(int keyState, ScreenDoc* doc, uint32_t windowFlags, const char* fileName,
                                 uint32_t type);
void SetScreenDocShower(ScreenDocShower shower);

// Loads the file with errors shown and creation allowed; a title becomes
// the document's string field 1; the document goes to the shower.
void OpenOutsideFile(const char* fileName, uint32_t type, uint32_t windowFlags, const char* title, int keyState);

// The "Open file" command: the file dialog (title 9017, the four file types,
// template 2001 with its OEM check box), then OpenOutsideFile with the
// chosen type, window flags 0x4000 and the Shift state taken at the start.
void OpenFileCommand();

// Registers the loader with the viewer's insert-file command.
void RegisterOutsideFiles();
