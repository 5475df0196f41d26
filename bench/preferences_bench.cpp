// The preferences store writes its file on every set; settings screens set several keys in a row.
#include "platform/preferences.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_IniPreferencesSet(benchmark::State& state) {
    QTemporaryDir dir;
    IniPreferences prefs(dir.filePath(QStringLiteral("preferences.ini")));
    for (int i = 0; i < state.range(0); ++i) prefs.setString(QStringLiteral("key_%1").arg(i), QStringLiteral("value"));
    int n = 0;
    for (auto _ : state) prefs.setInt(QStringLiteral("counter"), ++n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IniPreferencesSet)->Arg(20)->Arg(200);

static void BM_IniPreferencesGet(benchmark::State& state) {
    QTemporaryDir dir;
    IniPreferences prefs(dir.filePath(QStringLiteral("preferences.ini")));
    for (int i = 0; i < 200; ++i) prefs.setString(QStringLiteral("key_%1").arg(i), QStringLiteral("value"));
    for (auto _ : state) benchmark::DoNotOptimize(prefs.getString(QStringLiteral("key_100")));
}
BENCHMARK(BM_IniPreferencesGet);
