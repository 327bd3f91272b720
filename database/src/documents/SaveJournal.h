// Saves that changed the indexes before the main key named their record.
//
// A save writes its record, then the attribute indexes and the word index,
// then the main-key entry whose commit is the save's. A process that ends
// in between leaves indexes that describe a text the volume does not hold.
// So, before the indexes change, the save notes {document, block, check} in
// a journal of its process beside the volume ("<volume>.wsv-<process>-
// <random>", 16-byte entries: u32 number, u32 block, u16 check, u16 0, u32
// checksum), kept open while the volume is; the main key's commit empties
// it once every entry it holds is named (zeros over its entries: an entry
// of number 0 ends a journal), and closing the volume removes an empty one. The owner keeps a byte of its journal locked, so that the next
// open removes an empty journal whose process ended. Only a holder of the main key's write lock writes entries, so
// entries found by a holder of that lock belong to a process that ended, or
// to a save that failed before its commit: the next read-write open then
// rebuilds the volume's word index and attribute indexes from the records
// the main key names, and removes those journals.
#pragma once

#include <cstdint>

class DataBase;
class DataBaseVolume;

// Before a save changes the indexes. Errors: 671/675 when the journal cannot
// be written (the save then fails before anything changed).
void NoteUncommittedSave(DataBaseVolume* volume, uint32_t number, uint32_t block, uint16_t check);
// After the main key's commit, under its write lock; failures are dropped
// (the entries then stay for the next open).
void CloseSaveJournal(DataBaseVolume* volume);
// When the volume's main key goes: the journal closes, and goes when empty.
void EndSaveJournal(DataBaseVolume* volume);
// At a read-write open. Errors: those of the locks and the rebuilds (the
// journals then stay).
void RecoverInterruptedSaves(DataBaseVolume* volume, DataBase* database);
