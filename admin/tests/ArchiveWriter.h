// Test-only writers of archives (the program itself writes none): block
// archives with packed and stored blocks split into parts of chosen sizes,
// and long-file-copy archives of several disks. Header only, for the
// tests, fuzz targets and benchmarks of every folder that reads archives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "admin/ArchiveFormat.h"
#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/Crc16.h"

namespace archive_test {

struct Member {
    std::string name;
    std::string data;
    // Unpacked lengths of the blocks, cycled; empty: 65000 each.
    std::vector<uint32_t> blocks;
    bool pack = true;  // false: every block stored as it is
};

inline void Append16(std::string& out, uint16_t v) {
    uint8_t b[2];
    byte_order::Put16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}
inline void Append32(std::string& out, uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// One block: header and stored bytes; packed when asked and packing gains.
inline void AppendBlock(std::string& out, const char* bytes, uint32_t n, bool pack) {
    std::string stored(bytes, n);
    if (pack && n > 1) {
        std::vector<uint8_t> packed(archive_format::kMaxBlock);
        std::unique_ptr<uint16_t[]> work(new uint16_t[kPackWorkSize / 2]);
        const int32_t r = PackBlock(kStoredBlockType, packed.data(), uint32_t(packed.size()), bytes, n, work.get(),
                                    kPackWorkSize);
        if (r > 0 && uint32_t(r) < n) stored.assign(reinterpret_cast<const char*>(packed.data()), size_t(r));
    }
    Append16(out, uint16_t(n));
    Append16(out, uint16_t(stored.size()));
    Append16(out, Crc16(stored.data(), uint32_t(stored.size()), 0));
    out += stored;
}

// The data stream of members, ended by an empty member header. starts, when
// given, receives the stream offset of every block header.
inline std::string BlockStream(const std::vector<Member>& members, std::vector<uint32_t>* starts = nullptr) {
    std::string out;
    for (const Member& m : members) {
        out.append(archive_format::kOffNameLength, 'h');
        out += char(m.name.size());
        out += m.name;
        size_t at = 0;
        for (size_t b = 0; at < m.data.size(); ++b) {
            uint32_t n = m.blocks.empty() ? archive_format::kMaxBlock : m.blocks[b % m.blocks.size()];
            n = uint32_t(std::min<size_t>(n, m.data.size() - at));
            if (starts) starts->push_back(uint32_t(out.size()));
            AppendBlock(out, m.data.data() + at, n, m.pack);
            at += n;
        }
        if (starts) starts->push_back(uint32_t(out.size()));
        out.append(archive_format::kBlockHeaderSize, '\0');
    }
    out.append(archive_format::kMemberHeaderSize, '\0');
    return out;
}

struct PartOptions {
    std::vector<uint32_t> cuts;  // stream offsets where a new part begins, ascending
    uint32_t total = 0xFFFFFFFF;  // 0xFFFFFFFF: the stream's length
    uint16_t from = 0, to = 0;    // update numbers
};

// The part files of a stream: a 66-byte header each, then its slice.
inline std::vector<std::string> BlockParts(const std::string& stream, const PartOptions& o = {}) {
    std::vector<uint32_t> bounds{0};
    for (uint32_t c : o.cuts) bounds.push_back(c);
    bounds.push_back(uint32_t(stream.size()));
    std::vector<std::string> parts;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string head(archive_format::kPartHeaderSize, '\0');
        memcpy(head.data(), archive_format::kBlockMagic, archive_format::kBlockMagicSize);
        auto* h = reinterpret_cast<uint8_t*>(head.data());
        byte_order::Put16(h + archive_format::kOffPartIndex, uint16_t(i));
        h[archive_format::kOffLastPart] = i + 2 == bounds.size();
        byte_order::Put16(h + archive_format::kOffLimitA, uint16_t(archive_format::kMaxBlock));
        byte_order::Put16(h + archive_format::kOffLimitB, uint16_t(archive_format::kMaxBlock));
        byte_order::Put32(h + archive_format::kOffTotal, o.total == 0xFFFFFFFF ? uint32_t(stream.size()) : o.total);
        byte_order::Put16(h + archive_format::kOffFromUpdate, o.from);
        byte_order::Put16(h + archive_format::kOffToUpdate, o.to);
        parts.push_back(head + stream.substr(bounds[i], bounds[i + 1] - bounds[i]));
    }
    return parts;
}

// The file name of part n after a first part named first ("X.UP4" -> "X.U01").
inline std::string PartName(const std::string& first, uint32_t n) {
    if (n == 0) return first;
    const size_t dot = first.rfind('.');
    if (dot == std::string::npos) return first;
    char digits[16];
    snprintf(digits, sizeof digits, "%02u", n);
    return first.substr(0, std::min(first.size(), dot + 2)) + digits;
}

// The disks of a long-file-copy archive: the data cut after the given
// lengths (the last disk takes the rest).
inline std::vector<std::string> LongCopyDisks(const std::string& data, const std::vector<uint32_t>& lengths) {
    std::vector<std::string> slices;
    size_t at = 0;
    for (uint32_t n : lengths) {
        slices.push_back(data.substr(at, n));
        at += std::min<size_t>(n, data.size() - at);
    }
    slices.push_back(data.substr(at));
    std::vector<std::string> disks;
    for (size_t i = 0; i < slices.size(); ++i) {
        std::string head(archive_format::kCopyHeaderSize, ' ');
        memcpy(head.data(), archive_format::kCopyBanner, archive_format::kCopyBannerSize);
        const std::string number = std::to_string(i + 1);
        memcpy(head.data() + archive_format::kOffDiskNumber, number.data(), number.size());
        byte_order::Put32(reinterpret_cast<uint8_t*>(head.data()) + archive_format::kOffDiskCount,
                          uint32_t(slices.size()));
        disks.push_back(head + slices[i]);
    }
    return disks;
}

// Bytes that pack well and bytes that don't, mixed by seed.
inline std::string Sample(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = (i / 4096) % 2 ? char(x >> 24) : char("legal act no. "[i % 14] + (i / 997) % 3);
    }
    return s;
}

}  // namespace archive_test
