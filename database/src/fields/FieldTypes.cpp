// RegisterFieldTypes: pulls in the registrations of the database's own field types so that the linker keeps them.
#include "database/fields/FieldTypes.h"

#include <initializer_list>

#include "fields/FieldTypeNodes.h"

void RegisterFieldTypes() {
    // The nodes registered themselves when the program started. Naming them
    // is what keeps their files in the program; the volatile store keeps the
    // compiler from dropping the names.
    [[maybe_unused]] static const FieldTypeRegistry* volatile named;
    for (const FieldTypeRegistry* node :
         {&dateFieldType, &stringFieldType, &numberFieldType, &linkFieldType, &markFieldType, &arrayFieldType})
        named = node;
}
