// The main of the filter benchmarks: the build's own GStreamer registry, as
// the tests have it, so that benchmarking never touches the user's registry.
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("GST_REGISTRY", NOX_BENCHMARK_GST_REGISTRY, 0);
    setenv("GST_REGISTRY_FORK", "no", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
