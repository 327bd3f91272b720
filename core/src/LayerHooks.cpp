// GetLayerHooks: the one LayerHooks table the layers above core fill in at start-up.
#include "core/LayerHooks.h"

LayerHooks& GetLayerHooks() {
    static LayerHooks hooks;
    return hooks;
}
