// The cores an analysis uses. Work that splits into independent items (the rows of the FFT method) is
// handed to the machine's cores; each item is computed exactly as on one core, so results do not depend on
// the number of workers.
#pragma once

#include <functional>

// The number of workers of an analysis: set by SetAnalysisWorkers, else the RZ_ANALYSIS_WORKERS variable,
// else the machine's hardware threads; at least 1, at most 64.
int AnalysisWorkers();
// 0 returns to the default.
void SetAnalysisWorkers(int workers);

// Runs item(worker, i) for i in [0, count) on `workers` threads (the calling thread is worker 0); items are
// taken in order from a shared counter. Returns when every item is done. item must not throw.
void ParallelItems(int workers, int count, const std::function<void(int worker, int item)>& item);
