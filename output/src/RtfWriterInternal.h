// Between the RTF writer's sources.
#pragma once

#include <cstdint>

class PictureData;
class RtfOutput;
class TableRow;

// Registers the writers of the document objects by type code.
void RegisterRtfObjectWriters();
namespace rtf_objects {
// The pict group of a picture, as a metafile.
void WritePictGroup(RtfOutput& out, PictureData& data);
// A row's cell borders and right edges, for the columns low..high.
void WriteCellFormats(RtfOutput& out, const TableRow& row, uint32_t lowColumn, uint32_t highColumn);
}  // namespace rtf_objects
