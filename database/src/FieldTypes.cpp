#include "database/FieldTypes.h"

#include "FieldTypeNodes.h"

void RegisterFieldTypes() {
    // The nodes registered themselves when the program started; naming them
    // is what keeps their files in the program.
    static const FieldTypeRegistry* const nodes[] = {&dateFieldType, &stringFieldType, &numberFieldType,
                                                     &linkFieldType, &markFieldType,   &arrayFieldType};
    (void)nodes;
}
