// Reading a stored field set for the word index: entries that feed no words
// and that a walk over the volume's records does not need either (link
// lists, dates, marks, links other than the own number, strings other than
// names) are stepped over without making a field. The stored forms of these
// types are fixed by the record format, whichever class the registry makes.
#pragma once

#include <cstdint>
#include <memory>

class Stream;
class TavrixField;
class TavrixFields;

// The field of the entry whose type code has just been read, made through
// creator and read whole. Errors: 615, the stream's end of data, the field
// type's.
std::unique_ptr<TavrixField> ReadStoredField(Stream& stream, uint16_t type, TavrixFields& creator);
// The same for the word index: null when the entry was stepped over. Every
// byte a whole read would take is taken, and a count a whole read refuses
// raises its error, so a damaged record fails as it fails a whole read.
std::unique_ptr<TavrixField> ReadFieldForWords(Stream& stream, uint16_t type, TavrixFields& creator);
// The same, keeping an entry of the kinds stepped over only when
// wanted(context, type, field number) says so.
using WantedField = bool (*)(const void* context, uint16_t type, uint16_t number);
std::unique_ptr<TavrixField> ReadFieldIf(Stream& stream, uint16_t type, TavrixFields& creator, WantedField wanted,
                                         const void* context);
// Steps over the stored value that follows the field number of an entry of
// type, taking what a whole read would take and failing as it would; false,
// nothing taken, for a type whose stored form is not fixed here.
bool StepOverValue(Stream& stream, uint16_t type);
