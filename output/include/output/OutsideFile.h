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
