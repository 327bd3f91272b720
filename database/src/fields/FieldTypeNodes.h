// The registry nodes of the field types built here, one in each type's file;
// RegisterFieldTypes names them so that those files are linked in.
#pragma once

#include "database/fields/FieldRegistry.h"

extern FieldTypeRegistry dateFieldType;
extern FieldTypeRegistry stringFieldType;
extern FieldTypeRegistry numberFieldType;
extern FieldTypeRegistry linkFieldType;
extern FieldTypeRegistry markFieldType;
extern FieldTypeRegistry arrayFieldType;
