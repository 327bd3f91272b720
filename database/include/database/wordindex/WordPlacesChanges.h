// The documents changed since a volume's word places were made, so that a
// save or a delete leaves every other document decided by its places.
//
// A list beside the volume ("<volume>.wpc") continues the places file's
// stamp: it names the places file it belongs to (its identity), the main
// key's root and change count of the last state it covers, and the numbers
// changed since the places were made. A main key's change notes its numbers
// before any of its pages is written (a change of one page is written in
// place and counts before the root entry does), marked as under way; its
// commit then moves the list to the state after it. A list only grows from
// the state it names, so that any change it did not see (an older program,
// or a kill between the commit and the list) leaves it naming another state
// than the volume's, and it is passed over until the places are made again.
// Places whose list cannot be written are removed. Numbers are written
// before the header that counts them; each header write is one write.
//
// File (little-endian): header, 40 bytes: u32 magic 'TWPC', u32 version,
// u64 places identity, u32 main root, u16 main change count, u16 under way,
// u64 language hash, u32 numbers, u32 checksum of the bytes before it; then
// per number {u32 number, u32 check of the number, its place and the
// identity}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/wordindex/WordPlaces.h"

class DataBaseVolume;

std::string WordPlacesChangesPath(DataBaseVolume* volume);

// Before a main key's pages are written, under its write lock: its root and
// change count before the change, and the numbers whose entries it changed
// (those not noted yet). Failures are dropped; places that learnt nothing
// are removed. True when the numbers went into a list: only then has the
// commit a list to tell.
bool NoteWordPlacesChangesAhead(DataBaseVolume* volume, uint32_t rootBefore, uint16_t countBefore,
                                const uint32_t* numbers, size_t count);
// After its commit (the root entry), still under the write lock.
void NoteWordPlacesCommitted(DataBaseVolume* volume, uint32_t rootBefore, uint16_t countBefore, uint32_t rootAfter,
                             uint16_t countAfter);

// Under the main key's read lock, for the places file of identity and the
// volume's stamp now: kNoChangesList when there is none for this file (the
// places' own stamp then tells); kChangesKnown with the numbers changed since the
// places were made, sorted; kChangesUnknown when the list covers another
// state or is not sound. underWay, when given, learns with kChangesKnown
// what WordPlacesChangeUnderWay(volume, now) would answer; else false.
enum { kNoChangesList, kChangesKnown, kChangesUnknown };
int ReadWordPlacesChanges(DataBaseVolume* volume, uint64_t identity, const WordPlacesStamp& now,
                          std::vector<uint32_t>& numbers, bool* underWay = nullptr);

// Under the main key's read lock: whether a change from the state at was
// noted and never committed (its process ended, or the save failed), which
// may have changed the main key without its stamp showing it.
bool WordPlacesChangeUnderWay(DataBaseVolume* volume, const WordPlacesStamp& at);
