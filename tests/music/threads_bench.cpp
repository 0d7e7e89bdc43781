// For the benchmark: N modules rendered through the C interface one after
// the other, then N at once in N threads; prints both wall-clock times and
// the speed-up. Each module renders `seconds` seconds into memory.
// usage: music_threads_bench THREADS SECONDS MODULE...
#include <escapement/player.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
// Renders exactly `frames` frames in blocks of at most 4096 into one buffer that each block
// overwrites: 10000 frames go as 4096, 4096 and 1808.
bool renderOne(const std::string& path, long frames) {
    escapement_error error;
    escapement_player* player = escapement_open_file(path.c_str(), ESCAPEMENT_RULES_INTRO, &error);
    if (!player) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.reason);
        return false;
    }
    std::vector<short> buffer(size_t(4096) * 2);
    for (long done = 0; done < frames; done += 4096)
        escapement_render(player, buffer.data(), frames - done < 4096 ? frames - done : 4096, ESCAPEMENT_INT16, ESCAPEMENT_RATE);
    escapement_free(player);
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: music_threads_bench THREADS SECONDS MODULE...\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const long frames = long(std::atof(argv[2]) * ESCAPEMENT_RATE);
    std::vector<std::string> modules;
    // Too few files for the threads are used again in turn: with 8 threads and 3 files, entries 6
    // and 7 take the first and second file.
    for (int i = 0; i < threads; i++) modules.push_back(argv[3 + i % (argc - 3)]);

    auto start = std::chrono::steady_clock::now();
    for (const std::string& m : modules)
        if (!renderOne(m, frames)) return 1;
    const double sequential = secondsSince(start);

    start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    // Each thread writes its own char. A vector<bool> would pack the flags into shared words, and
    // neighbouring threads would then race.
    std::vector<char> ok(modules.size(), 0);
    for (size_t i = 0; i < modules.size(); i++) running.emplace_back([&, i] { ok[i] = renderOne(modules[i], frames); });
    // The clock is read only after the last join, so the time is that of the slowest thread,
    // thread start included.
    for (std::thread& t : running) t.join();
    const double together = secondsSince(start);
    for (char k : ok)
        if (!k) return 1;
    // With 8 modules, 16 s in turn and 2.5 s together give 6.4x, printed also as 0.80 x N.
    const double speedUp = sequential / together;
    std::printf("%d modules of %.0f s each: %.2f s one after the other, %.2f s in %d threads at once: %.2fx (%.2f x N, target 0.75)\n",
                threads, double(frames) / ESCAPEMENT_RATE, sequential, together, threads, speedUp, speedUp / threads);
    return 0;
}
