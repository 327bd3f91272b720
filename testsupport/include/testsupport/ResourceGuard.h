// The guard every test program carries: after each test the record of
// strings and dialog templates asked for and not found (platform/resources.h)
// is checked, and each entry fails the test.
#pragma once

#include <initializer_list>
#include <string>

// Adds a failure to the running test for each recorded id and empties the
// record (the guard calls it when a test ends).
void CheckMissingResources();
// For a test that asks for ids it made up itself ("string 6682"): drops
// their misses from the record and fails the test for any other at once.
void DrainMadeUpResources(std::initializer_list<std::string> madeUp);
