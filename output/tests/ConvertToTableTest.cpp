// The script class "ConvertToTable": generated framed tables become their rows and cells, frame layouts, captions
// and borders, events and progress, failed runs, and argument errors.
#include "ConvertToTable.h"

#include "LibraryTestSupport.h"
#include "PlainTextFixture.h"
#include "scriptlib/STextField.h"

namespace plaintext_test {

// A text field bound to the script name "field", paragraphs added by the
// tests, and a script run over it.
class ConvertToTableTest : public ::testing::Test {
protected:
    ConvertToTableTest() {
        // The script object wraps the fixture's own field, so paragraphs added in C++ are what the
        // script converts, and the tests read the result from the same field.
        auto* object = new STextField(field, nullptr);
        Val v;
        v.SetObject(object);
        // Gives up the reference from creation, after v has taken its own. In the other order the
        // object could be gone before the script's scope gets it.
        object->Release();
        run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember("field", true)), v);
    }

    // The only table of the field.
    DocObjTable* Table() {
        // The search does not stop at the first hit, so that a second table is reported as a
        // failure. Null means that there is none.
        DocObjTable* found = nullptr;
        for (uint32_t i = 0; i < field.Count(); i++)
            if (auto* t = dynamic_cast<DocObjTable*>(field.ObjectAt(i))) {
                EXPECT_EQ(found, nullptr);
                found = t;
            }
        return found;
    }
    static std::string Cell(DocObjTable& table, uint32_t column, uint32_t row) {
        auto* p = dynamic_cast<DocObjText*>(table.ObjectAt(table.CellObjectIndex(column, row)));
        return p ? Bytes(*p) : "<none>";
    }
    static std::vector<std::string> Texts(DocObjOwner& owner) {
        std::vector<std::string> out;
        for (const Para& p : Paragraphs(owner)) out.push_back(p.text);
        return out;
    }

    // Declared before run, so the script's scope and the wrapper it holds are destroyed before the
    // field they refer to.
    DocTextField field{5};
    librarytest::SourceRun run;
};

// The first framed table of a generated document, its lines and the texts
// of its cells by the frame: rows between "+" lines, columns between "|".
struct Framed {
    // Text has no line feed at its end, and cells are indexed by row and then column.
    std::string text;
    std::vector<std::vector<std::string>> cells;
};

Framed FirstFramedTable(const std::string& document) {
    Framed out;
    std::istringstream in(document);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool framed = !line.empty() && (line[0] == '+' || line[0] == '|');
        if (framed) lines.push_back(line);
        // Lines before the table are passed over, and the first unframed line after it ends the
        // search, so a later table is not mixed in.
        if (!framed && !lines.empty()) break;
    }
    for (const std::string& l : lines) out.text += l + "\n";
    // Needs at least one framed line, as an empty string has nothing to remove. The result then
    // has one line feed fewer than lines.
    out.text.pop_back();
    for (const std::string& l : lines) {
        if (l[0] == '+') {
            // Each "+" line opens a row, so the table has to begin with one: the "|" lines below
            // add to the row opened last.
            out.cells.emplace_back();
            continue;
        }
        std::vector<std::string>& row = out.cells.back();
        size_t column = 0;
        // Starts behind the left bar. In "| a | b |" the pieces run from 1 to 4 and from 5 to 8,
        // and 9 ends the loop. A row line has to end with a bar, because the step to the next
        // piece relies on finding one.
        for (size_t from = 1; from < l.size(); column++) {
            const size_t to = l.find('|', from);
            std::string piece = l.substr(from, to - from);
            // For a piece of blanks nothing is found, and the erase up to npos empties it; the
            // next line then erases from 0, which is harmless on an empty string.
            piece.erase(0, piece.find_first_not_of(' '));
            piece.erase(piece.find_last_not_of(' ') + 1);
            if (row.size() <= column) row.emplace_back();
            // Further lines of a cell are joined with line feeds. Blank pieces are left out, so a
            // cell with text in its second line alone gets no leading feed.
            if (!piece.empty()) row[column] += (row[column].empty() ? "" : "\n") + piece;
            from = to + 1;
        }
    }
    out.cells.pop_back();  // the bottom frame opens no row
    return out;
}

TEST_F(ConvertToTableTest, FramedGeneratedTablesBecomeTheirRowsAndCells) {
    // A table whose lines all keep to the frame.
    for (const char* name : {"w72-000054.txt"}) {
        SCOPED_TRACE(name);
        field.DeleteAll();
        const Framed framed = FirstFramedTable(ReadData(name));
        ASSERT_GT(framed.cells.size(), 2u);
        AddParagraph(field, "before");
        AddParagraph(field, framed.text);
        AddParagraph(field, "after");
        // The numbers are first paragraph, position in it, and last paragraph, so the range is
        // paragraph 1 without its neighbours. The text ends without a line feed, hence one line
        // more than there are feeds.
        EXPECT_EQ(run.Text("t = new ConvertToTable(field, 1, 0, 1); return t.MaxLine();"),
                  std::to_string(std::count(framed.text.begin(), framed.text.end(), '\n') + 1));
        EXPECT_EQ(run.Text("t = new ConvertToTable(field, 1, 0, 1); return t.Execute();"), "True");
        // The table takes the place of its paragraph, so the count stays 3 and both neighbours
        // keep their places.
        ASSERT_EQ(field.Count(), 3u);
        EXPECT_EQ(Bytes(*dynamic_cast<DocObjText*>(field.ObjectAt(0))), "before");
        EXPECT_EQ(Bytes(*dynamic_cast<DocObjText*>(field.ObjectAt(2))), "after");
        DocObjTable* table = Table();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Rows().Count(), framed.cells.size());
        for (uint32_t r = 0; r < framed.cells.size(); r++) {
            ASSERT_EQ(table->Rows()[r]->cells.Count(), framed.cells[r].size()) << r;
            for (uint32_t c = 0; c < framed.cells[r].size(); c++) {
                EXPECT_EQ(Cell(*table, c, r), framed.cells[r][c]) << r << "," << c;
                EXPECT_EQ(table->Rows()[r]->cells[c].borders, kAllBorders);
            }
        }
    }
}

TEST_F(ConvertToTableTest, LayoutsOfFramesAndBlanks) {
    struct Case {
        const char* what;
        const char* setup;
        std::string text;
        std::vector<std::vector<std::string>> cells;
    };
    // The blank columns have no frame lines to divide rows, so three lines make one row. In the
    // case after it, "long text" runs over the boundary at column 7, so that row becomes a single
    // cell and the bar in its next line stays as text.
    const Case cases[] = {
        {"a frame line of dashes with gaps", "",
         "|---- ---- ----|\n| a    | b     |\n|--- ---- ---- |\n| c    | d     |\n|---- ---- ----|",
         {{"a", "b"}, {"c", "d"}}},
        {"blank columns alone", "t.ScanSymbols = false; t.ScanPseudo = false; t.ScanBlanks = true;",
         Cp("Код     Наименование   Ставка\n1645    Инженер        0,5\n4610    Закон          10"),
         // The first cell has no left edge in the text: its lines join with blanks.
         {{Cp("Код 1645 4610"), Cp("Наименование\nИнженер\nЗакон"), Cp("Ставка\n0,5\n10")}}},
        {"text across a boundary", "",
         "+------+------+\n| a    | b    |\n+------+------+\n| long text   |\n| more | text |\n+------+------+",
         {{"a", "b"}, {"long text\nmore | text"}}},
        {"drawn with the code page's box bytes", "",
         "\x8a\x83\x83\x83\x83\x8b\x83\x83\x83\x83\x89\n\x8c a  \x8c b  \x8c\n\x8d\x83\x83\x83\x83\x8e\x83\x83\x83\x83\x8f\n"
         "\x8c c  \x8c d  \x8c\n\x85\x83\x83\x83\x83\x86\x83\x83\x83\x83\x87",
         {{"a", "b"}, {"c", "d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field.DeleteAll();
        AddParagraph(field, c.text);
        EXPECT_EQ(run.Text(std::string("t = new ConvertToTable(field); ") + c.setup + " return t.Execute();"), "True");
        ASSERT_EQ(field.Count(), 1u);
        DocObjTable* table = Table();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Rows().Count(), c.cells.size());
        for (uint32_t r = 0; r < c.cells.size(); r++) {
            // Counted for each row, since rows of one table may differ: the text across a boundary
            // gives two cells and then one.
            ASSERT_EQ(table->Rows()[r]->cells.Count(), c.cells[r].size()) << r;
            for (uint32_t k = 0; k < c.cells[r].size(); k++) EXPECT_EQ(Cell(*table, k, r), c.cells[r][k]);
        }
    }
}

TEST_F(ConvertToTableTest, CaptionsAndBorderModes) {
    // The middle frame line has no dashes under b, so nothing is drawn between b and d.
    const std::string text = "+-----+-----+\n| a   | b   |\n+-----+     +\n| c   | d   |\n+-----+-----+";
    struct Case {
        const char* setup;
        uint16_t headerStyle, bodyStyle;
        std::vector<uint8_t> borders;  // row by row
    };
    // Borders are listed for a, b, c and d. DrawAuto follows the drawing: b loses its bottom and d
    // its top. DrawNothing with CapBorders keeps borders in the first row alone. In the last case
    // DrawAll comes after DrawAuto and wins.
    const Case cases[] = {
        {"", 0, 0, {15, 15, 15, 15}},
        {"t.CapHeader = true; t.TextRight();", 0x4002, 1, {15, 15, 15, 15}},
        {"t.DrawNothing(); t.CapBorders = true; t.TextJustify();", 3, 3, {15, 15, 0, 0}},
        {"t.DrawAuto();", 0, 0, {15, 15 & ~kBorderBottom, 15, 15 & ~kBorderTop}},
        {"t.DrawAuto(); t.TextCenter(); t.DrawAll();", 2, 2, {15, 15, 15, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        field.DeleteAll();
        AddParagraph(field, text);
        EXPECT_EQ(run.Text(std::string("t = new ConvertToTable(field); ") + c.setup + " return t.Execute();"), "True");
        DocObjTable* table = Table();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Rows().Count(), 2u);
        std::vector<uint8_t> borders;
        for (uint32_t r = 0; r < 2; r++)
            for (uint32_t k = 0; k < table->Rows()[r]->cells.Count(); k++)
                borders.push_back(table->Rows()[r]->cells[k].borders);
        EXPECT_EQ(borders, c.borders);
        // Objects 0 and 3 are the first and the last cell of the two by two table, one from the
        // header row and one from the body, so the two styles can be told apart.
        EXPECT_EQ(dynamic_cast<DocObjText*>(table->ObjectAt(0))->Style(), c.headerStyle);
        EXPECT_EQ(dynamic_cast<DocObjText*>(table->ObjectAt(3))->Style(), c.bodyStyle);
        EXPECT_EQ(Cell(*table, 1, 1), "d");
    }
    // Two properties are set and four are read, so the answer also shows the starting values:
    // ScanSymbols on and CapHeader off.
    EXPECT_EQ(run.Text("t = new ConvertToTable(field); t.Hyperlinks = true; t.ScanBlanks = true;"
                       "return t.Hyperlinks + ',' + t.ScanSymbols + ',' + t.ScanBlanks + ',' + t.CapHeader;"),
              "True,True,True,False");
}

// A framed table of n data rows: 2n + 1 lines.
std::string Rows(int n) {
    std::string out = "+----+----+";
    // Numbers start at 10 so that each has two digits and fits the frame, which holds for up to 90
    // rows.
    for (int i = 0; i < n; i++) out += "\n| " + std::to_string(10 + i) + " | x  |\n+----+----+";
    return out;
}

TEST_F(ConvertToTableTest, EventsAndProgressEveryTenLines) {
    AddParagraph(field, Rows(12));  // 25 lines
    const std::string events =
        "log = '';"
        "function note(c, d, t) { log = log + '(' + c + ',' + d + ',' + t + ')'; }"
        "function onStart() { log = log + 'S' + this.MaxLine(); }"
        "function onUnion() { log = log + 'U'; }"
        "function onDetect() { log = log + 'D'; }"
        "function onFill() { log = log + 'F'; }"
        "function onFinish() { log = log + 'E'; }"
        "t = new ConvertToTable(field);"
        "t.OnStart = onStart; t.OnUnionStart = onUnion; t.OnDetectStart = onDetect;"
        "t.OnFillStart = onFill; t.OnFinish = onFinish;";
    // The log fixes the order of four passes over the lines: one after the start, then union,
    // detect and fill. Each counts from the beginning again and reports at 10 and 20 of 25 lines;
    // the end of a pass has no report of its own.
    EXPECT_EQ(run.Text(events + "t.DrawAuto(); r = t.Execute(note); return r + ':' + log;"),
              "True:S25(0,10,25)(0,20,25)U(0,10,25)(0,20,25)D(0,10,25)(0,20,25)F(0,10,25)(0,20,25)E");
    DocObjTable* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Rows().Count(), 12u);
    // Row 11 is the last of the twelve, and its number is 10 + 11.
    EXPECT_EQ(Cell(*table, 0, 11), "21");
}

TEST_F(ConvertToTableTest, FailedStoppedAndRepeatedRunsLeaveTheText) {
    struct Case {
        const char* what;
        std::string text;
        const char* run;
        const char* answer;
    };
    // Finding no usable table still answers True; stopping, running again or an empty range
    // answers False. The E comes from OnFinish: a stopped run still calls it, an empty range does
    // not. The second run shows a single E, the one from the first. Paragraph 5 does not exist,
    // which makes that range empty, and t2 keeps the first object so that its handler can be
    // passed on.
    const Case cases[] = {
        {"one column boundary", "just words\nand no frame", "r = t.Execute();", "True:E"},
        {"more boundaries than a table holds", std::string(120, '|') + "\n" + std::string(120, '|'),
         "r = t.Execute();", "True:E"},
        {"stopped from the progress function", Rows(12),
         "function halt(c, d, n) { t.Stop(); } r = t.Execute(halt);", "False:E"},
        {"a second run", Rows(2), "t.Execute(); r = t.Execute();", "False:E"},
        {"an empty range", Rows(2), "t = new ConvertToTable(field, 5); t.OnFinish = t2.OnFinish; r = t.Execute();",
         "False:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field.DeleteAll();
        AddParagraph(field, "head");
        AddParagraph(field, c.text);
        // Chosen by the words of the label, so a change to that label has to be made here as well.
        const bool second = std::string(c.what) == "a second run";
        if (second) {
            // The first run converts; the second must not touch what is there now.
            EXPECT_EQ(run.Text("log = ''; t = new ConvertToTable(field, 1);"
                               "function fin() { log = log + 'E'; } t.OnFinish = fin; t2 = t;" +
                               std::string(c.run) + " return r + ':' + log;"),
                      c.answer);
            ASSERT_EQ(field.Count(), 2u);
            EXPECT_NE(Table(), nullptr);
            continue;
        }
        // Taken before the script runs, to show that a run without a result leaves each paragraph
        // as it was.
        const std::vector<std::string> before = Texts(field);
        EXPECT_EQ(run.Text("log = ''; t = new ConvertToTable(field, 1);"
                           "function fin() { log = log + 'E'; } t.OnFinish = fin; t2 = t;" +
                           std::string(c.run) + " return r + ':' + log;"),
                  c.answer);
        EXPECT_EQ(Texts(field), before);
        EXPECT_EQ(field.Count(), 2u);
    }
}

TEST_F(ConvertToTableTest, RangesSplitTheirBoundaryParagraphs) {
    const std::string table = Rows(2);
    AddParagraph(field, "intro " + table + " outro");
    // "intro " has 6 characters, so the table starts at 6. Rows(2) has 59, five lines of 11 and
    // four line feeds, which puts the end at 65, the position of the blank before "outro".
    const std::string source = "t = new ConvertToTable(field, 0, 6, 0, " + std::to_string(6 + table.size()) +
                               "); return t.Execute();";
    EXPECT_EQ(run.Text(source), "True");
    ASSERT_EQ(field.Count(), 3u);
    EXPECT_EQ(Bytes(*dynamic_cast<DocObjText*>(field.ObjectAt(0))), "intro ");
    ASSERT_NE(dynamic_cast<DocObjTable*>(field.ObjectAt(1)), nullptr);
    EXPECT_EQ(Bytes(*dynamic_cast<DocObjText*>(field.ObjectAt(2))), " outro");
    EXPECT_EQ(Cell(*Table(), 0, 1), "11");
}

TEST_F(ConvertToTableTest, ConstructorAndPropertyErrors) {
    AddParagraph(field, Rows(1));
    // Missing arguments have their own error, 7020. An argument of the wrong type gives 7002,
    // whether it is a number, a string or an object of another class.
    EXPECT_EQ(run.Fails("return new ConvertToTable();"), 7020);
    EXPECT_EQ(run.Fails("return new ConvertToTable(5);"), 7002);
    EXPECT_EQ(run.Fails("return new ConvertToTable('field');"), 7002);
    EXPECT_EQ(run.Fails("return new ConvertToTable(new Array());"), 7002);
    EXPECT_EQ(run.Fails("return new ConvertToTable(field, 'x');"), 7002);
    // The switches take a real boolean: 1 is refused and not read as true.
    EXPECT_EQ(run.Fails("t = new ConvertToTable(field); t.ScanSymbols = 1;"), 7002);
    EXPECT_EQ(run.Fails("t = new ConvertToTable(field); t.CapHeader = 'yes';"), 7002);
    EXPECT_EQ(run.Fails("t = new ConvertToTable(field); t.Execute(5);"), 7002);
    // A name that the class does not know is no error: the object keeps the value like an ordinary
    // script property.
    EXPECT_EQ(run.Text("t = new ConvertToTable(field); t.mine = 4; return t.mine;"), "4");
}

}  // namespace plaintext_test
