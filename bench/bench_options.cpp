// Reading and writing the options file: every read and write goes to the disk, so this is what each
// showing of the window and each exit costs.

#include "settings/GlobalOption.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ReadOptions(benchmark::State &state)
{
    QTemporaryDir dir;
    ov::TGlobalOption o(dir.path() + QLatin1Char('/'), "http://www.orvane.example/");
    o.ReadOptions();
    o.WriteOptions();
    for (auto _ : state) {
        o.ReadOptions();
        benchmark::DoNotOptimize(o.PutMemoryTime);
    }
}
BENCHMARK(BM_ReadOptions);

void BM_WriteOptions(benchmark::State &state)
{
    QTemporaryDir dir;
    ov::TGlobalOption o(dir.path() + QLatin1Char('/'), "http://www.orvane.example/");
    o.ReadOptions();
    for (auto _ : state) {
        o.IsHide = !o.IsHide;
        o.WriteOptions();
    }
}
BENCHMARK(BM_WriteOptions);

} // namespace
