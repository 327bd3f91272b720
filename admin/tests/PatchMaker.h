// A test-only maker of volume patches: the encoder of the patch stream and
// a maker that diffs two volume files made by the database engine, into raw
// and data commands (version 3) or, first, into page entries with copy and
// data commands for the key trees (version 256). Header only, for the tests
// and benchmarks of every folder that applies patches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "admin/VolumePatch.h"
#include "core/Crc16.h"
#include "core/File.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeFormat.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"

namespace patch_test {

using archive_test::Append16;
using archive_test::Append32;

// The encoder: page section, raw and data commands, then the header.
class PatchWriter {
public:
    void Tree(uint16_t area, uint16_t attribute) {
        Append16(pages, area);
        Append16(pages, attribute);
    }
    void EndTrees() { Tree(0xFFFF, 0xFFFF); }
    void Page(uint32_t source, uint32_t target, uint16_t length) {
        Append32(pages, source);
        Append32(pages, target);
        Append16(pages, length);
        units += patch_format::kPageStep;
    }
    void EndPages() { Page(0, patch_format::kNoPage, 0), units -= patch_format::kPageStep; }
    void Copy(uint16_t from, uint16_t to, uint16_t length) {
        Append16(pages, from);
        Append16(pages, to);
        Append16(pages, length);
    }
    void EndCopies() { Copy(0, 0, 0); }
    void PageData(uint16_t at, const std::string& bytes) {
        Append16(pages, at);
        Append16(pages, uint16_t(bytes.size()));
        pages += bytes;
    }
    void EndPageData() { PageData(0, ""); }
    void Zero(uint32_t to, uint32_t length) { Move(patch_format::kNoPage, to, length); }
    void Move(uint32_t from, uint32_t to, uint32_t length) {
        Append32(raw, from);
        Append32(raw, to);
        Append32(raw, length);
        units += length;
    }
    void Data(uint32_t offset, const std::string& bytes) {
        Append32(data, offset);
        Append32(data, uint32_t(bytes.size()));
        data += bytes;
        units += uint32_t(bytes.size());
    }

    // The patch stream; the page section (ended by the caller) goes in for
    // version 256 only.
    std::string Build(uint16_t version, const std::string& oldBytes, uint32_t newLength) const {
        std::string header(patch_format::kHeaderSize, '\0');
        auto* h = reinterpret_cast<uint8_t*>(header.data());
        byte_order::Put16(h, patch_format::kMagic);
        byte_order::Put16(h + patch_format::kOffVersion, version);
        byte_order::Put32(h + patch_format::kOffOldLength, uint32_t(oldBytes.size()));
        byte_order::Put16(h + patch_format::kOffOldCrc, Crc16(oldBytes.data(), uint32_t(oldBytes.size()), 0));
        byte_order::Put32(h + patch_format::kOffNewLength, newLength);
        byte_order::Put32(h + patch_format::kOffProgressTotal, units);
        std::string out = header;
        if (version == patch_format::kVersionPages) out += pages;
        out += raw;
        out.append(12, '\0');
        out += data;
        out.append(8, '\0');
        return out;
    }

    std::string pages, raw, data;
    uint32_t units = 0;  // progress units of the commands
};

// Raw zero fills and data commands that turn from into to (to's length).
inline void DiffFiles(PatchWriter& w, const std::string& from, const std::string& to) {
    const size_t n = to.size();
    auto differs = [&](size_t i) { return i >= from.size() || from[i] != to[i]; };
    for (size_t i = 0; i < n;) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        size_t last = i;
        for (size_t j = i; j < n && j - last < 16; ++j)
            if (differs(j)) last = j;
        const std::string run = to.substr(i, last + 1 - i);
        if (run.size() >= 32 && run.find_first_not_of('\0') == std::string::npos)
            w.Zero(uint32_t(i), uint32_t(run.size()));
        else
            w.Data(uint32_t(i), run);
        i = last + 1;
    }
}

inline std::string ReadFile(const std::string& path) {
    File f;
    f.Open(path.c_str(), 1);
    std::string bytes(f.Size(), '\0');
    if (!bytes.empty()) f.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    File f;
    f.Create(path.c_str(), 1);
    if (!bytes.empty()) f.Write(bytes.data(), uint32_t(bytes.size()));
}

// Every tree of a volume: the attribute trees, the main key, the word index.
inline std::vector<BTree*> TreesOf(DataBaseVolume& v) {
    std::vector<BTree*> out;
    for (uint32_t i = 0; i < v.IndexCount(); ++i)
        if (BTree* t = v.IndexAt(i).tree) out.push_back(t);
    for (uint16_t attribute : {0, 2})
        if (BTree* t = v.FindIndex(0xFFFF, attribute);
            t && std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    return out;
}

// The page blocks of a tree, parents before children.
inline std::vector<uint32_t> PagesOf(BTree& tree) {
    std::vector<uint32_t> out;
    BTreeReadLock lock(&tree);
    std::vector<uint8_t> page(btree_format::kPageSize);
    std::function<void(uint32_t)> walk = [&](uint32_t block) {
        out.push_back(block);
        tree.ReadPage(page.data(), block);
        if (page[btree_format::kOffInner] == 0) return;
        const int32_t n = btree_format::KeyCount(page.data());
        std::vector<uint32_t> children;
        for (int32_t i = 0; i <= n; ++i)
            children.push_back(byte_order::Get32(page.data() + btree_format::kKeyArea +
                                                 tree.KeyOffset(uint32_t(i), page.data()) - 4));
        for (uint32_t c : children) walk(c);
    };
    if (tree.Root()) walk(tree.Root());
    return out;
}

inline uint32_t FrameLength(BTree& tree, uint32_t block) {
    uint16_t check = 0;
    const uint8_t type = tree.Compressed() ? volume_format::kRecordPackedPage : volume_format::kRecordPage;
    return tree.Volume()->ReadRecordHeader(block, type, check);
}

// The patch from the volume file oldPath to newPath (system paths). For
// version 256 a copy of the old file at scratchPath receives the page
// section first, exactly as the patch will apply it, and the raw and data
// commands are the difference that remains.
inline std::string MakePatch(uint16_t version, const std::string& oldPath, const std::string& newPath,
                             const std::string& scratchPath = "") {
    const std::string oldBytes = ReadFile(oldPath), newBytes = ReadFile(newPath);
    PatchWriter w;
    if (version != patch_format::kVersionPages) {
        DiffFiles(w, oldBytes, newBytes);
        return w.Build(version, oldBytes, uint32_t(newBytes.size()));
    }
    struct NewPage {
        uint32_t block, length;
        std::vector<uint8_t> content;
    };
    std::map<std::pair<uint16_t, uint16_t>, std::vector<NewPage>> wanted;
    {
        DataBase db;
        db.AddVolume(newPath.c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        std::vector<uint8_t> page(btree_format::kPageSize);
        for (BTree* tree : TreesOf(*db.GetVolume(0))) {
            auto& pages = wanted[{tree->Area(), tree->Attribute()}];
            for (uint32_t block : PagesOf(*tree)) {
                BTreeReadLock lock(tree);
                tree->ReadPage(page.data(), block);
                pages.push_back({block, FrameLength(*tree, block), page});
            }
        }
    }
    WriteFile(scratchPath, oldBytes);
    DataBase db;
    db.AddVolume(scratchPath.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    DataBaseVolume& scratch = *db.GetVolume(0);
    std::vector<uint8_t> oldPage(btree_format::kPageSize), newPage(btree_format::kPageSize);
    const uint32_t content = patch_format::kPageContent;
    // The old trees' pages, all found before any is written over.
    std::map<std::pair<uint16_t, uint16_t>, std::set<uint32_t>> oldPages;
    for (auto& [key, pages] : wanted)
        if (BTree* tree = scratch.FindIndex(key.first, key.second)) {
            const std::vector<uint32_t> blocks = PagesOf(*tree);
            oldPages[key].insert(blocks.begin(), blocks.end());
        }
    for (auto& [key, pages] : wanted) {
        BTree* tree = scratch.FindIndex(key.first, key.second);
        if (!tree) continue;  // a tree the old volume lacks: left to the raw difference
        const std::set<uint32_t>& old = oldPages[key];
        w.Tree(key.first, key.second);
        for (const NewPage& p : pages) {
            uint32_t source = old.count(p.block) ? p.block : patch_format::kNoPage;
            try {
                tree->ReadPage(oldPage.data(), source);
            } catch (const Error&) {
                source = patch_format::kNoPage;
                tree->ReadPage(oldPage.data(), source);
            }
            if (source == p.block && memcmp(oldPage.data(), p.content.data(), content) == 0 &&
                FrameLength(*tree, p.block) == p.length)
                continue;
            w.Page(source, p.block, uint16_t(p.length));
            // Equal stretches as copy commands, the rest as data commands.
            std::vector<std::pair<uint32_t, uint32_t>> changed;
            for (uint32_t i = 0; i < content;) {
                uint32_t j = i;
                const bool same = oldPage[i] == p.content[i];
                while (j < content && (oldPage[j] == p.content[j]) == same) ++j;
                if (same && source != patch_format::kNoPage && j - i >= 16)
                    w.Copy(uint16_t(i), uint16_t(i), uint16_t(j - i));
                else if (!same)
                    changed.push_back({i, j});
                i = j;
            }
            w.EndCopies();
            for (auto [from, to] : changed)
                w.PageData(uint16_t(from), std::string(reinterpret_cast<const char*>(p.content.data()) + from, to - from));
            w.EndPageData();
            memcpy(newPage.data(), oldPage.data(), btree_format::kPageSize);
            memcpy(newPage.data(), p.content.data(), content);
            tree->WritePage(newPage.data(), p.block, BTree::RecordBuffer(), BTree::WorkArea(), p.length);
        }
        w.EndPages();
    }
    w.EndTrees();
    // What the page section left, read while the volume is still open, as
    // the patch goes on from there.
    DiffFiles(w, ReadFile(scratchPath), newBytes);
    return w.Build(version, oldBytes, uint32_t(newBytes.size()));
}

}  // namespace patch_test
