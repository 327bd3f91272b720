// "File", its directory listings and the file functions, in a temporary
// folder mapped as drive T.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "script/FileObj.h"
#include "script/ScriptLibrary.h"
#include "testsupport/TestFolder.h"

using namespace librarytest;

namespace {

// Runs short script sources against a real temporary folder that scripts see as T:/, and compares
// the text each one returns, or the code it fails with, to a literal. gtest builds a new fixture
// for every test, so no files or script globals carry over from one test to the next. Files go in
// through folder before a script opens them, and are read back through it to check what reached
// the disk.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitScriptLibrary();
        platform::MapDrive("T", folder.HostPath("").string().c_str());
        run = std::make_unique<SourceRun>();
    }
    void TearDown() override {
        // The run goes first, so that files its scripts still hold are let go while T: is still
        // mapped.
        run.reset();
        platform::MapDrive("T", nullptr);
    }
    // Folds both outcomes into one string, so a table row can expect either: a script failing with
    // code 672 gives "error 672", and a zero code gives the returned text.
    std::string Text(const std::string& source) {
        if (int32_t code = run->Fails(source)) return "error " + std::to_string(code);
        return run->lastText;
    }

    TestFolder folder;
    std::unique_ptr<SourceRun> run;
};

TEST_F(FileTest, OpeningFilesAndDirectories) {
    folder.Write("a.txt", "content");
    std::filesystem::create_directory(folder.HostPath("sub"));
    struct Case {
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        {"var d = new File('T:/sub/'); return d.isDirectory() + ' ' + d + ' ' + d.length();", "True T:/sub "},
        {"var f = new File('T:/a.txt'); return f.isDirectory() + ' ' + f.length() + ' ' + f.read(3);", "False 7 con"},
        {"var f = new File('T:/a.txt', false); return f.read(100);", "content"},
        {"var f = new File('T:/a.txt', true); return f.length();", "0"},
        {"var f = new File('T:/new.txt', true); f.write('x'); f = undefined; return new File('T:/new.txt').read(9);",
         "x"},
        {"return new File('T:/missing.txt');", "error 672"},
        {"return new File('T:/nofolder/x.txt', true);", "error 671"},
        {"return new File('T:/a.txt', 1);", "error 7002"},
        {"var f = new File('T:/a.txt'); f.iNode();", "error 7010"},
        {"var f = new File('T:/a.txt'); return f.iNode == undefined;", "True"},
        {"return new OutputStream(new File('T:/a.txt'));", "error 7001"},
    };
    for (const Case& c : cases) {
        // Written anew for each row, because opening with true empties the file and other rows
        // count on its seven bytes.
        folder.Write("a.txt", "content");
        EXPECT_EQ(Text(c.source), c.result) << c.source;
    }
    EXPECT_EQ(Text("return new File('T:/a.txt').list() == undefined;"), "True");
}

TEST_F(FileTest, BufferedWritesLandInPlace) {
    // The length is taken while the ten characters are still buffered, hence 0. Clearing f drops
    // the last reference, which writes them out before the second File looks.
    EXPECT_EQ(Text("var f = new File('T:/w.txt', true); f.write('0123456789'); var n = f.length(); f = undefined; "
                   "return n + ',' + new File('T:/w.txt').length();"),
              "0,10");
    folder.Write("b.txt", "abcdef");
    // Reads and writes share one position: XY replaces ab, read(2) gives cd, skip(1) passes e, Z
    // replaces f. After reset the whole file reads XYcdeZ, which follows the cd held in r.
    EXPECT_EQ(Text("var f = new File('T:/b.txt'); f.write('XY'); var r = f.read(2); f.skip(1); f.write('Z'); "
                   "f.reset(); return r + f.read(10);"),
              "cdXYcdeZ");
    EXPECT_EQ(folder.Read("b.txt"), "XYcdeZ");
}

TEST_F(FileTest, WriteErrorsAreReported) {
    // On Linux this device can be opened but fails every write for lack of space. WriteRaw only
    // buffers the ten bytes, so the error first shows in Flush.
    FileObj full("Z:/dev/full", -1);
    full.WriteRaw("0123456789", 10);
    int32_t code = CodeOf([&] { full.Flush(); });
    EXPECT_TRUE(code == 651 || code == 675) << code;
    EXPECT_EQ(CodeOf([&] { full.Flush(); }), 0);  // nothing left to write
    // As the run's output, the loop checks flush it.
    code = run->Fails("SetOutput(new File('Z:/dev/full')); {/text/} for (var i = 0; i < 2; i++) {}");
    EXPECT_TRUE(code == 651 || code == 675) << code;
}

TEST_F(FileTest, Listing) {
    folder.Write("one.txt", "1");
    folder.Write("two.txt", "22");
    std::filesystem::create_directory(folder.HostPath("inner"));
    // The names listed, in name order.
    auto names = [&](const char* flags) {
        std::string text = Text(std::string("var l = new File('T:/').list('*.*', ") + flags +
                                "); var s = ''; for (var i = 0; i < l.length; i++) s = s + l[i].Name + ':' + "
                                "l[i].length + ','; return s;");
        std::vector<std::string> items;
        // Takes the part before the colon from each item: "one.txt:1,two.txt:22," gives one.txt
        // and two.txt. An item counts only if a comma follows it, so the script must end its text
        // with one.
        for (size_t at = 0, comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
            items.push_back(text.substr(at, text.find(':', at) - at));
        std::sort(items.begin(), items.end());
        std::string joined;
        for (const std::string& item : items) joined += (joined.empty() ? "" : ",") + item;
        return joined;
    };
    EXPECT_EQ(names("1"), "one.txt,two.txt");
    // Flag 1 selects files and 2 directories, including the two dot entries; 3 is both together.
    EXPECT_EQ(names("2"), ".,..,inner");
    EXPECT_EQ(names("3"), ".,..,inner,one.txt,two.txt");
    EXPECT_EQ(Text("var l = new File('T:/').list('t*'); return l[0] + ' ' + l[0].length;"), "two.txt 2");
    double ms = std::stod(Text("return new File('T:/').list('one.*')[0].lastModified.getTime();"));
    EXPECT_GT(ms, 0);
    EXPECT_EQ(std::fmod(ms, 2000), 0);  // the entry's DOS time: 2-second steps
    EXPECT_EQ(Text("var l = new File('T:/').list('o*'); l[0].Name = 'x';"), "error 7010");
    std::string longMask(260, 'm');
    EXPECT_EQ(Text("new File('T:/').list('" + longMask + "');"), "error 7001");
}

TEST_F(FileTest, FileFunctions) {
    const std::string program = platform::ToSystemPath(platform::ProgramFolder());
    // The separator is added only if the folder lacks one, as a drive root already ends in it.
    std::string expected = program + (program.back() == '\\' ? "" : "\\") + "data.txt";
    EXPECT_EQ(Text("return FullPath('data.txt');"), expected);
    EXPECT_EQ(Text("return FullPath('C:\\x');"), "C:\\x");
    // One overlong name, four ways to report it: FullPath raises 7001, Unlink returns False, and
    // File gives its usual create or open error.
    const std::string longName = "T:/" + std::string(300, 'n');
    EXPECT_EQ(Text("return FullPath('" + longName + "');"), "error 7001");
    EXPECT_EQ(Text("return Unlink('" + longName + "');"), "False");
    EXPECT_EQ(Text("return new File('" + longName + "', true);"), "error 671");
    EXPECT_EQ(Text("return new File('" + longName + "');"), "error 672");

    folder.Write("from.txt", "from");
    folder.Write("to.txt", "to");
    // The target exists already: rename replaces it, while CopyFile below does so only when its
    // third argument is true.
    EXPECT_EQ(Text("return rename('T:/from.txt', 'T:/to.txt');"), "True");
    EXPECT_EQ(folder.Read("to.txt"), "from");
    EXPECT_FALSE(folder.Exists("from.txt"));
    EXPECT_EQ(Text("return rename('T:/from.txt', 'T:/to.txt');"), "False");
    EXPECT_EQ(folder.Read("to.txt"), "from");

    folder.Write("copy.txt", "copy");
    EXPECT_EQ(Text("return CopyFile('T:/copy.txt', 'T:/to.txt');"), "False");
    EXPECT_EQ(folder.Read("to.txt"), "from");
    EXPECT_EQ(Text("return CopyFile('T:/copy.txt', 'T:/to.txt', true);"), "True");
    EXPECT_EQ(folder.Read("to.txt"), "copy");
    EXPECT_EQ(Text("CopyFile('T:/copy.txt');"), "error 7020");
    EXPECT_EQ(Text("return Unlink('T:/copy.txt') + ' ' + Unlink('T:/copy.txt');"), "True False");
}

TEST_F(FileTest, OutputOfTheRun) {
    EXPECT_EQ(Text("{/shown/} SetOutput(undefined); {/hidden/} return Output() == undefined;"), "True");
    EXPECT_EQ(run->output->text, "shown");
    // Without reset, read would start after the text just written. The comparison yields True,
    // which is joined to "kept".
    EXPECT_EQ(Text("var v = new VirtualText(); SetOutput(v); {/kept/} v.reset(); return (Output() == v) + v.read(9);"),
              "Truekept");
}

}  // namespace
