// A document of the database: a field set with its number and area.
#pragma once

#include <cstdint>

#include "database/Fields.h"

class Doc : public Fields {
public:
    // Gives string field fieldNumber (type 2) a copy of text, adding the
    // field when there is none; null removes the field. Errors: 617, 652.
    void SetStringField(uint16_t fieldNumber, const char* text);
};
