// The members of "TextField" that search its running text: "MarkContext",
// "SetContextAnchor" and "SearchText".
#pragma once

class Executor;
class STextField;

namespace text_search {

void MarkContext(STextField& field, Executor& ex);
void SetContextAnchor(STextField& field, Executor& ex);
void SearchText(STextField& field, Executor& ex);

}  // namespace text_search
