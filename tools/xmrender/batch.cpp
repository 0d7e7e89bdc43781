#include "tools/xmrender/batch.h"

#include "tools/xmrender/info.h"
#include "tools/xmrender/render.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The input's name without its folder and without a module's extension
// (.xm, .mod, .s3m, .it in any case), then .wav: song.xm is song.wav, mod.song is mod.song.wav.
std::string wavNameOf(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        std::string extension = name.substr(dot + 1);
        for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (extension == "xm" || extension == "mod" || extension == "s3m" || extension == "it") name.erase(dot);
    }
    return name + ".wav";
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += std::string("\\") + char(c);
        else if (c < 32) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out += char(c);
    }
    return out + "\"";
}

// --info --json's object on one line: its layout's line ends and indents go
// (its strings hold no raw line end), and the input's name comes first.
std::string oneLine(const std::string& json, const std::string& input) {
    std::string out = "{\"file\": " + jsonText(input) + ", ";
    size_t i = json.find('{') + 1;
    while (i < json.size() && (json[i] == '\n' || json[i] == ' ')) i++;
    for (; i < json.size(); i++) {
        if (json[i] != '\n') {
            out += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') i++;
        const char before = out.back(), after = i + 1 < json.size() ? json[i + 1] : '\n';
        if (before != '[' && before != '{' && after != ']' && after != '}' && after != '\n') out += ' ';
    }
    return out + "\n";
}

} // namespace

int runBatch(const Options& options) {
    const size_t count = options.inputs.size();
    std::vector<std::string> outputs(count);
    if (options.outputFolder) {
        if (::mkdir(options.outputFolder, 0777) != 0 && errno != EEXIST) return failed(options.outputFolder, errno);
        struct stat st;
        if (::stat(options.outputFolder, &st) != 0 || !S_ISDIR(st.st_mode)) return failed(options.outputFolder, ENOTDIR);
        // Two inputs of one name would write one file: refused before any work.
        std::map<std::string, const char*> named;
        const std::string folder = options.outputFolder;
        for (size_t i = 0; i < count; i++) {
            outputs[i] = folder + (folder.back() == '/' ? "" : "/") + wavNameOf(options.inputs[i]);
            const auto [at, added] = named.emplace(outputs[i], options.inputs[i]);
            if (!added)
                return usageError(std::string("the inputs ") + at->second + " and " + options.inputs[i] + " would both be " + outputs[i]);
        }
    }
    long jobs = options.jobs;
#if defined(__EMSCRIPTEN__)
    jobs = 1; // WebAssembly without shared memory has one thread
#else
    if (jobs == 0) jobs = long(std::thread::hardware_concurrency());
#endif
    if (jobs < 1) jobs = 1; // not given: one
    if (size_t(jobs) > count) jobs = long(count);

    std::atomic<size_t> failures{0};
    // One input's work; its text for --info (empty for a render).
    const auto one = [&](size_t i) {
        Options single = options;
        single.batch = false;
        single.inputs.clear();
        single.input = options.inputs[i];
        single.quiet = true;
        std::string text;
        int status;
        if (options.info) {
            status = infoOf(single, text);
            if (status == 0 && options.json) text = oneLine(text, single.input);
            else if (status == 0) text = std::string("file         ") + single.input + "\n" + text + "\n";
            else if (options.json) text = "{\"file\": " + jsonText(single.input) + ", \"error\": \"unreadable or bad module\"}\n";
            else text.clear();
        } else {
            single.output = outputs[i].c_str();
            status = renderToFiles(single);
        }
        if (status != 0) failures++;
        return text;
    };

    // The workers take the inputs in turn; this thread prints each one's
    // text in the inputs' order as soon as it and all before it are done.
    std::vector<std::string> texts(count);
    std::vector<char> done(count, 0);
    std::mutex lock;
    std::condition_variable finished;
    // Renders start with the largest files, so that a long song met last
    // does not leave the other jobs idle; --info keeps the inputs' order
    // (its texts wait for those before them).
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; i++) order[i] = i;
    if (!options.info) {
        std::vector<off_t> sizes(count, 0);
        for (size_t i = 0; i < count; i++) {
            struct stat st;
            if (::stat(options.inputs[i], &st) == 0) sizes[i] = st.st_size;
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k; (k = next++) < count;) {
            const size_t i = order[k];
            std::string text = one(i);
            std::lock_guard<std::mutex> hold(lock);
            texts[i] = std::move(text);
            done[i] = 1;
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (long t = 0; t < jobs && jobs > 1; t++) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: those there are do the work
        }
    }
    for (size_t i = 0; threads.empty() && i < count; i++) std::fputs(one(i).c_str(), stdout);
    for (size_t i = 0; !threads.empty() && i < count; i++) {
        std::unique_lock<std::mutex> hold(lock);
        finished.wait(hold, [&] { return done[i] != 0; });
        const std::string text = std::move(texts[i]);
        texts[i].clear();
        hold.unlock();
        std::fputs(text.c_str(), stdout);
    }
    std::fflush(stdout);
    for (std::thread& t : threads) t.join();
    if (failures) std::fprintf(stderr, "xmrender: %zu of %zu inputs failed\n", size_t(failures), count);
    return failures ? 1 : 0;
}
