// Test seam of DataBaseVolume::MergeFrom, apart from the volume's header:
// the update tests of the administration library stop a merge half way.
#pragma once

// Called with 1 once the main key is merged and with 2 once the attribute
// trees are; what it throws ends the merge there. Null: no probe.
using MergeProbe = void (*)(int stage);
void SetMergeProbe(MergeProbe probe);
