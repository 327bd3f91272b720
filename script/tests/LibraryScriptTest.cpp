// A whole script over the class library: arrays, string methods and dates,
// printing through template text (a blank before "%" and the one after
// the inserted expression are not printed).
#include <gtest/gtest.h>

#include <string>

#include "LibraryTestSupport.h"
#include "platform/locale.h"

using namespace librarytest;

namespace {

TEST(LibraryScript, PrintsItsReport) {
    SYSTEMTIME now{2026, 5, 0, 17, 10, 30, 15, 250};
    platform::SetFixedLocalTime(&now);
    platform::SetFixedTimeZoneBias(0);
    SourceRun run;
    run.Eval(R"(
function byLength(a, b) { return a.length - b.length; }
words = 'pear, fig,apple ,  kiwi'.split('$ *, *');
words.sort(byLength);
h = new Hash();
codes = new Array();
for (i in words) codes[i] = h.Index(words[i].length);
due = new Date(2003, 0, 31);
due.setMonth(1);
{/
Words: %words.join('|') 
Codes: %codes.join(',') 
Top: %words[0].toUpperCase() 
Vowels: %words.join('').indexOf('$[aeiou]{2}') 
Due: %due.getDate() . %(due.getMonth() + 1) . %due.getFullYear() 
/}
)");
    EXPECT_EQ(run.output->text,
              "\nWords:fig|kiwi|pear|apple\n"  // equal lengths change places
              "Codes:1,2,2,3\n"
              "Top:FIG\n"
              "Vowels:8\n"
              "Due:3.3.2003\n");
    platform::SetFixedLocalTime(nullptr);
    platform::SetFixedTimeZoneBias(std::nullopt);
}

}  // namespace
