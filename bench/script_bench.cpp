// The script interpreter beside MuJS, a small JavaScript interpreter, on
// the same programs: recursive calls, integer loops, string building,
// calls with several arguments, objects with members, and an array sorted
// with a compare function. Each program is written once in what both
// languages accept (conditions are comparisons, no integer division, no
// literals of arrays or objects, no closures; objects come from a
// constructor function, as "Object" is no class name here) and prints a checksum through
// a global "print"; both engines must print the same before they are
// timed. The figures end with each engine's time and the ratio (medians
// with --benchmark_repetitions=3).
// Fair because: both engines run the same program text and must print the
// same checksum before they are timed, and both are linked into the
// program statically, as a user would build it (MuJS from libmujs.a when it
// is there; the program prints how MuJS was linked).
//
// Without MuJS (Debian's libmujs-dev) only this interpreter is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptProgram.h"
#include "script/Vars.h"

#ifdef TAVRIX_HAVE_MUJS
#include <mujs.h>
#define HAVE_MUJS 1
#endif

namespace {

struct Program {
    const char* name;
    const char* source;
};

const Program kPrograms[] = {
    {"recursion",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } print(fib(22));"},
    {"arithmetic",
     "var s = 0; for (var i = 0; i < 200000; i++) { s = (s * 31 + i) % 1000003; } print(s);"},
    {"strings",
     "var t = ''; for (var i = 0; i < 1500; i++) { t = t + 'ab' + i; } var c = 0; var p = t.indexOf('1', 0); "
     "while (p >= 0) { c = c + 1; p = t.indexOf('1', p + 1); } print(c + t.substring(10, 20).length);"},
    {"calls",
     "function mix(a, b, c, d) { return (a * 3 + b * 5 + c * 7 + d) % 10007; } var s = 0; "
     "for (var i = 0; i < 100000; i++) { s = mix(s, i, i + 1, 4); } print(s);"},
    {"objects",
     "function Item(v) { this.x = v; } var s = 0; for (var i = 0; i < 20000; i++) { var o = new Item(i); "
     "o.y = i + 1; o.z = o.x + o.y; s = (s + o.z) % 1000003; } print(s);"},
    {"array",
     "var a = new Array(); for (var i = 0; i < 3000; i++) { a[i] = (i * 7919) % 10007; } "
     "function cmp(x, y) { return x - y; } a.sort(cmp); print(a.join(',').length + a[0] + a[2999]);"},
};

// ---- This interpreter

std::string ourPrinted;

void Print(Executor& ex) {
    NativeArgs args(ex);
    for (uint32_t i = 0; i < args.Count(); ++i) {
        char* text = args.GetString(i);
        ourPrinted += text;
        free(text);
    }
    ex.Push(Val::Undefined());
}
FuncGlobal printGlobal("print", Print);

class OurEngine {
public:
    explicit OurEngine(const char* source) {
        InitScriptLibrary();
        library = new GlobalVars();
        VirtualText text;
        text.Write(source, uint32_t(strlen(source)));
        text.Seek(0);
        ScriptCompiler compiler(text, code);
        compiler.CompileUnit();
    }
    ~OurEngine() { library->Release(); }
    OurEngine(const OurEngine&) = delete;
    OurEngine& operator=(const OurEngine&) = delete;

    // Runs the program once; what it printed, or the error.
    std::string Run() {
        ourPrinted.clear();
        Vars* scope = new Vars();
        try {
            ScriptProgram program(scope, library);
            Executor ex(program);
            program.AddUnit(code, 0, nullptr, 0);
            ex.RunProgram();
            Val result;
            ex.Pop(result);
        } catch (const Error& e) {
            ourPrinted = "error " + std::to_string(e.Code());
        }
        scope->Release();
        return ourPrinted;
    }

private:
    GlobalVars* library;
    VirtualText code;
};

// ---- MuJS

#ifdef HAVE_MUJS
std::string mujsPrinted;

void MujsPrint(js_State* J) {
    mujsPrinted += js_tostring(J, 1);
    js_pushundefined(J);
}

class MujsEngine {
public:
    explicit MujsEngine(const char* source) : J(js_newstate(nullptr, nullptr, 0)) {
        js_newcfunction(J, MujsPrint, "print", 1);
        js_setglobal(J, "print");
        if (js_ploadstring(J, "program", source)) {
            failed = js_tostring(J, -1);
            js_pop(J, 1);
            return;
        }
        js_setregistry(J, "program");
    }
    ~MujsEngine() { js_freestate(J); }
    MujsEngine(const MujsEngine&) = delete;
    MujsEngine& operator=(const MujsEngine&) = delete;

    std::string Run() {
        if (!failed.empty()) return "error " + failed;
        mujsPrinted.clear();
        js_getregistry(J, "program");
        js_pushundefined(J);
        if (js_pcall(J, 0)) mujsPrinted = std::string("error ") + js_tostring(J, -1);
        js_pop(J, 1);
        return mujsPrinted;
    }

private:
    js_State* J;
    std::string failed;
};
#endif

template <class Engine>
void RunEngine(benchmark::State& state, const Program* program) {
    Engine engine(program->source);
    std::string first = engine.Run();
    state.SetLabel(first);
    for (auto _ : state) benchmark::DoNotOptimize(engine.Run());
}

// Keeps each run's time to print the comparison at the end: the median of
// the repetitions (--benchmark_repetitions) when there are several. With
// --benchmark_report_aggregates_only the runs themselves never reach the
// reporter: the median aggregate stands for them then.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
                cpuTimes[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
            } else if (run.aggregate_name == "median") {
                medians[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Wall time, or with cpu the process's CPU time.
    double Median(const std::string& name, bool cpu = false) const {
        const auto& kept = cpu ? cpuTimes : times;
        auto it = kept.find(name);
        if (it == kept.end() || it->second.empty()) {
            auto m = medians.find(name);
            if (m == medians.end()) return -1;
            return cpu ? m->second.second : m->second.first;
        }
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times, cpuTimes;
    std::map<std::string, std::pair<double, double>> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool same = true;
    for (const Program& p : kPrograms) {
        std::string ours = OurEngine(p.source).Run();
#ifdef HAVE_MUJS
        std::string theirs = MujsEngine(p.source).Run();
        if (ours != theirs) {
            std::printf("%s: checksums differ: ours %s, MuJS %s\n", p.name, ours.c_str(), theirs.c_str());
            same = false;
        }
#endif
        benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), RunEngine<OurEngine>, &p);
#ifdef HAVE_MUJS
        benchmark::RegisterBenchmark((std::string("mujs/") + p.name).c_str(), RunEngine<MujsEngine>, &p);
#endif
    }
    if (!same) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef HAVE_MUJS
    std::printf("\nMuJS %d.%d.%d, linked %s\n", JS_VERSION_MAJOR, JS_VERSION_MINOR, JS_VERSION_PATCH, TAVRIX_MUJS_LINKED);
    // On a loaded machine the wall time counts waits for a core: the CPU
    // time beside it shows what each engine did itself.
    std::printf("\n%-12s %14s %14s %8s %14s %14s %8s\n", "program", "ours", "MuJS", "ratio", "ours CPU",
                "MuJS CPU", "ratio");
    for (const Program& p : kPrograms) {
        double ours = reporter.Median(std::string("ours/") + p.name);
        double theirs = reporter.Median(std::string("mujs/") + p.name);
        if (ours < 0 || theirs < 0) continue;
        double oursCpu = reporter.Median(std::string("ours/") + p.name, true);
        double theirsCpu = reporter.Median(std::string("mujs/") + p.name, true);
        std::printf("%-12s %14.0f %14.0f %8.2f %14.0f %14.0f %8.2f\n", p.name, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0, oursCpu, theirsCpu, theirsCpu > 0 ? oursCpu / theirsCpu : 0.0);
    }
#else
    std::printf("\nMuJS is missing (libmujs-dev): the yardstick was not run.\n");
#endif
    benchmark::Shutdown();
    return 0;
}
