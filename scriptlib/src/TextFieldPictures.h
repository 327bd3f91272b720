// Pictures a text field takes in from bytes: bitmap files, clipboard
// bitmaps, metafiles and packed device-independent bitmaps.
#pragma once

#include <cstdint>
#include <vector>

class DocObject;
class PictureData;
class SObjOwner;

namespace text_pictures {

// The picture of bytes in clipboard format (3 "BITMAP" to 9 "DIB"), or null
// when they hold none: a wrong header, sizes that claim more than the bytes
// given, zero or negative extents, a metafile handle the program does not
// hold. One reference for the caller.
PictureData* PictureOf(int format, const std::vector<uint8_t>& bytes);
// A new picture part sharing picture (a reference is taken), marked changed
// and inserted at index of owner. Errors: the owner's (nothing is left).
DocObject* InsertPicturePart(SObjOwner& owner, PictureData& picture, uint32_t index);

}  // namespace text_pictures
