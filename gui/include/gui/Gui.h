// Start of the window library: reads the mouse timings, reads the date
// format, and registers the library's hooks with the core library (wheel
// detection, settings changes) and the database engine (message pump, questions, wait
// cursor). Call it before InitResources.
#pragma once

void InitGui();
