#include "core/LayerHooks.h"

LayerHooks& GetLayerHooks() {
    static LayerHooks hooks;
    return hooks;
}
