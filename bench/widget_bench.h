#pragma once

// What the benchmarks of the board page, the task dialog and the week planner share: the
// application object on the offscreen platform with the bundled fonts and the default theme, the
// median, p95 and maximum of timed steps as counters, and a step timer that lets the work the
// previous step queued (timers, posted events, deferred deletes) run outside the clock.

#include "app/startup/fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/toolkit_theme.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tav::bench {

// The application object, made once: offscreen, with the fonts and the theme the application
// draws with.
inline QApplication &widgetApp(const char *name)
{
    static QApplication *app = [name] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static std::string program = name;
        static char *argv[] = {program.data(), nullptr};
        auto *a = new QApplication(argc, argv);
        app::registerBundledFonts(QStringLiteral(TAV_BUILD_ASSET_DIR));
        ui::installToolkitTheme(*a, ui::defaultAppTheme());
        return a;
    }();
    return *app;
}

// Runs what earlier steps left queued, deferred deletes included.
inline void settle()
{
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median, p95 and maximum of the steps, as counters (prefixed when given).
inline void report(benchmark::State &state, std::vector<double> ms, const std::string &prefix = {})
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
    state.counters[prefix + "p95_ms"]
        = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    state.counters[prefix + "max_ms"] = ms.back();
}

// One measured step per iteration: the queued work of the step before runs outside the clock,
// then `step(i)` alone is timed, for i = 0, 1, ...; `prepare(i)` runs before it, untimed.
template <typename Prepare, typename Step>
void timeSteps(benchmark::State &state, Prepare &&prepare, Step &&step)
{
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        settle();
        prepare(i);
        QElapsedTimer t;
        t.start();
        step(i);
        const double elapsed = msSince(t);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        ++i;
    }
    report(state, ms);
}

template <typename Step> void timeSteps(benchmark::State &state, Step &&step)
{
    timeSteps(
        state, [](int) {}, std::forward<Step>(step));
}

} // namespace tav::bench
