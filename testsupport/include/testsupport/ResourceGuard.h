// The guard every test program carries: after each test the record of
// strings and dialog templates asked for and not found (platform/resources.h)
// is checked, and each entry fails the test.
#pragma once

// Adds a failure to the running test for each recorded id and empties the
// record (the guard calls it when a test ends).
void CheckMissingResources();
