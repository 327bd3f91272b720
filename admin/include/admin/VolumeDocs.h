// Putting a document's record into one chosen volume, or taking it out of
// one, whatever volume holds its current version: documents bound to a
// volume, the copy by razdels (sections: documents of area 5, each stored in
// the volume of its section; a document belongs to the razdels its link
// fields numbered 2 name), the repair of razdel links from every copy, and
// the keyed copies the filling of a new volume makes.
//
// One thread. Other processes are held off by the number lock BeginSave
// takes on every volume and by the B-tree write locks of a run's Locks set.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/DocArray.h"
#include "database/documents/Doc.h"

class DataBase;
class DataBaseVolume;
class DataBaseYield;
class Error;
class TavrixFields;

namespace razdels {
constexpr uint16_t kArea = 5;                // razdel documents
constexpr uint16_t kTitle = 1;               // title string of any document
constexpr uint16_t kLink = 2;                // razdel links of a document
constexpr uint16_t kFirstCopied = 8;         // razdel's link to the first copied document
constexpr uint16_t kDatedArea = 1;           // area whose copies get the day of the copy
constexpr uint16_t kCopyDay = 13;            // that day's attribute
}  // namespace razdels

// Saved into (and deleted from) the volume it is bound to, alone.
class VolDoc : public Doc {
public:
    VolDoc(DataBase* database, DataBaseVolume* volume) : Doc(database), bound(volume) {}
    DataBaseVolume* VolumeForSave() override { return bound; }

private:
    DataBaseVolume* bound;  // not owned
};

// Read from a source volume, saved into the target (the bound volume).
class CopyVolDoc : public VolDoc {
public:
    CopyVolDoc(DataBase* database, DataBaseVolume* target, DataBaseVolume* source)
        : VolDoc(database, target), source(source) {}
    // Reads every field of the number's record in the source volume.
    // Errors: 603 with the number when the source holds no record of it;
    // the record's.
    void ReadFromSource(uint32_t number);

private:
    DataBaseVolume* source;  // not owned
};

// Sets attribute's first field (made of the attribute's type when missing)
// to value; 1 when the set changed, 0 when the value was there or the
// attribute has no type. Errors: 612 for a type without a value; 617, 652.
int SetFieldValue(Doc& fields, uint16_t attribute, uint32_t value);

// What a copy by razdels does with one failing document: called with the
// number and the error; nothing means the error ends the run.
using RazdelErrorHandler = std::function<void(uint32_t number, const Error& error)>;

// One razdel during a copy by razdels.
struct RazdelCopyEntry {
    uint32_t volume = 0xFFFF;  // number of the volume the razdel was read from
    uint32_t razdel = 0;       // the razdel document
    DocArray linked;           // listed documents that link to it
    DocArray present;          // listed documents its volume holds that do not
};

// One entry per razdel document of the database, by ascending number.
class RazdelCopyTable {
public:
    // Errors: those of the search and of reading the documents.
    void Build(DataBase& database, const DocArray& set);
    std::vector<RazdelCopyEntry> entries;
};

// Copies every document of set into the volume of each razdel it links to
// (a document of area 1 gets the day of the copy in attribute 13) and
// deletes it, record and main-key entry, from each razdel volume it does not
// link to. So a listed document that links to no razdel leaves every razdel
// volume: that is intended. Progress (0, done, total) runs from 1 to n once
// per razdel. Errors: the first failure when onError is empty; ErrCancel and
// anything the yield raises. Work stored before a failure stays stored.
void CopyDocsToRazdelVolumes(DataBase& database, DataBaseYield* yield, const DocArray& set,
                             const RazdelErrorHandler& onError);

// Adds the value of every link field numbered 2 of document to links;
// 1 when at least one was new.
int CollectRazdelLinks(Doc& document, DocArray& links);

// Gives each document of set the razdel links of all its copies in every
// volume, storing and adding to changed those whose links grew. Errors: the
// first failure ends the run; documents stored before stay stored.
void FindRazdels(DataBase& database, DataBaseYield* yield, const DocArray& set, DocArray& changed);

// Copies from source into target every document keyed in source's index of
// attribute 1 of area, and with linkAttribute the documents their link
// fields of that number name. A document that fails is skipped. Answers the
// smallest number of that set, 0 when it is empty (no index).
uint32_t CopyVolumeDocsByKey(DataBaseVolume* target, DataBaseVolume* source, uint16_t area, uint16_t linkAttribute,
                             DataBase& database);
// Deletes the same set of volume's own documents from it, leaving deletion
// marks. Errors: those of the deletions.
void DeleteVolumeDocsByKey(DataBaseVolume* volume, uint16_t area, uint16_t linkAttribute, DataBase& database);
// Writes target's razdel document titled title (a copy of source's razdel
// when it has one, sourceRazdel then naming it) linking through attribute 8
// to linkedDocument when not 0. Answers the number written; 0 for an empty
// title or a target without area 5. Errors: those of reading and saving.
uint32_t CreateRazdelDocument(DataBaseVolume* target, DataBaseVolume* source, uint32_t linkedDocument,
                              const char* title, uint32_t& sourceRazdel, DataBase& database);
