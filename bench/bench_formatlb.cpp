// One keystroke in the toolbar's search field: the list rebuild (FormatLB through the
// search handler) and the list view taking the new rows, on large catalogues.

#include "BenchProgram.h"
#include "catalogue/Mainwin.h"
#include "framework/FolderItem.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_messages;
int64_t g_loaded = 0;

std::string cataloguePath(int64_t records)
{
    return std::string(LUNAVELT_BENCH_CATALOGUES) + "/catalogue_" + std::to_string(records) + ".xml";
}

bool prepareProgram(const QTemporaryDir& root)
{
    if (!harness::prepare(root.path().toStdString(), &g_messages, nullptr))
        return false;
    std::ofstream prefs((root.path() + "/home/.config/com.tallowmarch.checkpref.plist").toStdString(),
                        std::ios::binary | std::ios::trunc);
    // French, and no catalogue check at launch: nothing may reach for the network
    prefs.write("\x08noupdate\x06"
                "French\x00",
                17);
    return static_cast<bool>(prefs);
}

// The catalogue of N records in the main window, loaded once per size.
class Mainwin* loaded(int64_t records)
{
    class Mainwin* win = Mainwin();
    if (g_loaded != records) {
        win->SearchFieldToolbarItem1->setText("");
        win->Categorie->setText("Tous");
        win->ParseBDD(fw::FolderItem(cataloguePath(records)));
        QCoreApplication::processEvents();
        g_loaded = records;
    }
    return win;
}

struct SearchCase {
    const char* label;
    const char* category; // French name, "Tous" for none
    const char* first; // the field's text before the keystroke
    const char* second; // and after it
};

// Names are "Freeware 000001" onwards, categories cycle through the ten.
const SearchCase kCases[] = {
    {"every row", "Tous", "Freewar", "Freeware"},
    {"few rows", "Tous", "00042", "000421"},
    {"no row", "Tous", "zz", "zzz"},
    {"accented, no row", "Tous", "vidé", "vidéo"},
    {"category and text", "Jeux", "ware 0", "ware 00"},
    {"accented category and text", "Musiques & Vidéos", "ware 0", "ware 00"},
};

// Each iteration is one keystroke; the two texts alternate so the list really changes.
void BM_SearchKeystroke(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const SearchCase& c = kCases[state.range(1)];
    state.SetLabel(c.label);
    class Mainwin* win = loaded(records);
    win->Categorie->setText(c.category);
    QCoreApplication::processEvents();
    g_messages.clear();
    bool flip = false;
    int64_t rows = 0;
    for (auto _ : state) {
        win->SearchFieldToolbarItem1->setText(flip ? c.first : c.second);
        win->SearchFieldToolbarItem1_TextChanged();
        // the view lays the rows out and paints from the event loop: part of the keystroke
        QCoreApplication::processEvents();
        rows += win->ListBox1->ListCount();
        flip = !flip;
    }
    if (!g_messages.empty())
        state.SkipWithError(("message: " + g_messages.front()).c_str());
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * records);
    win->SearchFieldToolbarItem1->setText("");
    win->Categorie->setText("Tous");
}

// FormatLB alone, without the event loop: the filter pass and the rows handed to the model.
void BM_FormatLBOnly(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const SearchCase& c = kCases[state.range(1)];
    state.SetLabel(c.label);
    class Mainwin* win = loaded(records);
    win->Categorie->setText(c.category);
    win->SearchFieldToolbarItem1->setText(c.second);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        win->SearchCatNames();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
    win->SearchFieldToolbarItem1->setText("");
    win->Categorie->setText("Tous");
    QCoreApplication::processEvents();
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {10000, 50000})
        for (int64_t i = 0; i < static_cast<int64_t>(std::size(kCases)); ++i)
            b->Args({n, i});
}

BENCHMARK(BM_SearchKeystroke)->Apply(cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatLBOnly)->Apply(cases)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runProgramBenchmarks(argc, argv, prepareProgram, g_messages); }
