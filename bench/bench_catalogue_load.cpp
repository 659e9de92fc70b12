// Loading a catalogue into the main window, against a bare pugixml parse of the
// same file as the floor.

#include "BenchProgram.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_messages;

std::string cataloguePath(int64_t records)
{
    return std::string(LUNAVELT_BENCH_CATALOGUES) + "/catalogue_" + std::to_string(records) + ".xml";
}

int64_t fileSize(const std::string& path) { return QFileInfo(QString::fromStdString(path)).size(); }

// A bundle copy and a settings file choosing French, so no assistant opens.
bool prepareProgram(const QTemporaryDir& root)
{
    if (!harness::prepare(root.path().toStdString(), &g_messages, nullptr))
        return false;
    std::ofstream prefs((root.path() + "/home/.config/com.tallowmarch.checkpref.plist").toStdString(),
                        std::ios::binary | std::ios::trunc);
    prefs.write("\x06update\x06"
                "French\x00",
                15);
    return static_cast<bool>(prefs);
}

void BM_ParseBDD(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const std::string path = cataloguePath(records);
    const fw::FolderItem file(path);
    class Mainwin* win = Mainwin();
    // One untimed load first, so the heap has grown to size and the file is cached.
    win->ParseBDD(file);
    QCoreApplication::processEvents();
    g_messages.clear();
    for (auto _ : state) {
        win->ParseBDD(file);
        // Let the list view catch up outside the measure, as the event loop would.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!g_messages.empty())
        state.SkipWithError(("message: " + g_messages.front()).c_str());
    else if (win->ListBox1->ListCount() != records)
        state.SkipWithError("the list does not hold every record");
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

void BM_BarePugixml(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const std::string path = cataloguePath(records);
    constexpr unsigned kParse = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
    {
        pugi::xml_document warm;
        warm.load_file(path.c_str(), kParse);
    }
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result ok = doc.load_file(path.c_str(), kParse);
        if (!ok) {
            state.SkipWithError(ok.description());
            break;
        }
        benchmark::DoNotOptimize(doc.document_element().internal_object());
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

BENCHMARK(BM_ParseBDD)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugixml)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runProgramBenchmarks(argc, argv, prepareProgram, g_messages); }
