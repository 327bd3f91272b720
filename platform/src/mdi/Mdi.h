// The MDI client class, registered with the standard classes.
#pragma once

namespace platform::mdi {
void RegisterClientClass();
}  // namespace platform::mdi
