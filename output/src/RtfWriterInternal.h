// Between the RTF writer's sources.
#pragma once

// Registers the writers of the document objects by type code.
void RegisterRtfObjectWriters();
