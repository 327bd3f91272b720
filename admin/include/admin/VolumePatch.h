// Volume patches: the instructions, carried as the first member of an
// update package, that turn a volume file of one update state into the file
// of the next, byte for byte.
//
// Patch stream (little-endian):
//   header, 378 bytes:
//     0    u16  0x1904
//     258  u16  version: 3 (raw commands only) or 256 (page section first)
//     324  u32  length of the old volume file
//     328  u16  CRC-16 (from 0) of the old file's first (old length) bytes
//     330  u32  length of the new volume file
//     334  u32  total of the progress units the patch reports
//     (other bytes not interpreted)
//   version 256, the page section: trees {u16 area, u16 attribute}, ended by
//     {0xFFFF, 0xFFFF}; after each, page entries {u32 source page (0xFFFFFFFF
//     none), u32 target record, u16 target length (0: what the page needs)},
//     ended by a target of 0xFFFFFFFF (10 bytes all the same); after each
//     entry its copy commands {u16 from, u16 to, u16 length} ended by length
//     0, then its data commands {u16 offset, u16 length} + bytes, ended by
//     length 0. Offsets are inside the 4089 stored bytes of a page.
//   raw commands {u32 from, u32 to, u32 length} ended by length 0; from
//     0xFFFFFFFF writes zeros at to, else the bytes move (ranges may overlap).
//   data commands {u32 offset, u32 length} + bytes, ended by length 0.
//   Then the file gets the new length.
//
// Every command must stay inside its page or inside [0, max(old, new
// length)) of the file, and every tree named must exist: else 951, raised
// before the command writes anything.
#pragma once

#include <cstdint>
#include <memory>

class Archive;
class BatchArchive;
class DataBaseVolume;
class DataBaseYield;

namespace patch_format {

constexpr uint16_t kMagic = 0x1904;
constexpr uint32_t kHeaderSize = 378;
constexpr uint32_t kOffVersion = 258;
constexpr uint32_t kOffOldLength = 324;
constexpr uint32_t kOffOldCrc = 328;
constexpr uint32_t kOffNewLength = 330;
constexpr uint32_t kOffProgressTotal = 334;
constexpr uint16_t kVersionRaw = 3;
constexpr uint16_t kVersionPages = 256;

constexpr uint16_t kEndOfTrees = 0xFFFF;
constexpr uint32_t kNoPage = 0xFFFFFFFF;
constexpr uint32_t kPageContent = 4089;  // the stored bytes of a page
constexpr uint32_t kPageStep = 4096;     // progress of one page entry
constexpr uint32_t kStep = 32768;        // file work moves this much at a time

// Progress kinds sent to the DataBaseYield.
enum : uint32_t { kProgressStep = 0, kProgressEnd = 1, kProgressCheck = 2, kProgressUpdate = 3 };

enum : int32_t {
    kErrVolumeCorrupted = 606,  // the volume is not the one the patch is for
    kErrPatchStructure = 951,   // "Invalid update file structure"
};

}  // namespace patch_format

// Whether a patcher changes the volume or only parses and checks the patch.
enum class PatchMode { Apply, Check };

// One application of a patch to a volume whose file the caller holds open
// for its exclusive use. In Check mode the patch is parsed and checked and
// nothing is written; the volume, when given, lends its trees and geometry
// to the checks.
class VolumePatcher {
public:
    // All borrowed; progress may be null; volume may be null in Check mode.
    VolumePatcher(DataBaseVolume* volume, Archive& archive, DataBaseYield* progress,
                  PatchMode mode = PatchMode::Apply);
    // Ends a progress that was begun (kind 1).
    ~VolumePatcher();
    VolumePatcher(const VolumePatcher&) = delete;
    VolumePatcher& operator=(const VolumePatcher&) = delete;

    // Header, the old-volume check (with check), the page section, the raw
    // and data commands, the new length. A new length beyond what the old
    // volume and the commands give is 951, raised before the length is set
    // (and, in Check mode, before anything is written). Errors: 951, 606,
    // 651, 650, 601 for a damaged page, the file's.
    void Run(int check);
    // Reads and checks the header; a new length below a volume header is
    // 951. Errors: 951, 650.
    void ReadHeader();
    // Errors: 606 (shorter, or another CRC-16), 651.
    void CheckOldVolume();
    void ApplyPageSection();
    void ApplyMoves();
    void ApplyData();

    uint16_t Version() const;
    uint32_t OldLength() const;
    uint32_t NewLength() const;

private:
    void Begin(uint32_t kind, uint32_t total);
    void Advance(uint32_t amount);
    void End();
    // 951 unless [offset, offset + length) lies inside [0, max(old, new)).
    void CheckFileRange(uint64_t offset, uint64_t length) const;
    // Counts the bytes a command writes.
    void Produces(uint64_t length);
    // 951 when the new length is more than the old length and every byte
    // the commands write: the file would grow by bytes no command wrote.
    void CheckNewLength() const;
    void WriteZeros(uint32_t to, uint32_t length);
    void Move(uint32_t from, uint32_t to, uint32_t length);

    DataBaseVolume* volume;           // may be null in Check mode
    PatchMode mode;
    Archive& archive;
    DataBaseYield* progress;
    uint8_t header[patch_format::kHeaderSize] = {};
    std::unique_ptr<uint8_t[]> buffer;  // 32768 bytes: all file work; old and new page
    uint32_t done = 0;                // progress units so far
    uint32_t progressTotal = 0;
    bool progressOn = false;
    uint64_t written = 0;             // bytes the commands write
    bool unknownPages = false;        // page targets without a volume to measure them
};

// Applies the patch that starts at the archive's position; with check the
// old volume is tested first.
void ApplyVolumePatch(DataBaseVolume* volume, Archive& archive, DataBaseYield* progress, int check);
// The test pass of a package: opens the first member, parses its whole
// command structure with the checks above (the trees and the page targets
// too when volume is given), reads the rest of the member through, and
// reports Archive::Progress on the way; the archive's progress is begun and
// ended around it. Errors: 951, 642, 650, the file's.
void CheckVolumePatch(BatchArchive& archive, DataBaseVolume* volume = nullptr);
