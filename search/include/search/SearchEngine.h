// Makes the search engine part of the program: the condition types in the
// field-type registry, the evaluation of cards and conditions behind the
// database's search registrations, the result cache and the table of search
// objects of every database made afterwards, and the document model's field
// types that search documents read, the reader of dictionary files that
// user dictionaries open, and the builder of the word places that a bulk
// word-index build writes beside a volume. A program that searches calls it once at
// start-up; calling it again changes nothing.
#pragma once

void RegisterSearchEngine();

// The word places builder alone (RegisterSearchEngine includes it).
void RegisterWordPlacesBuilder();
