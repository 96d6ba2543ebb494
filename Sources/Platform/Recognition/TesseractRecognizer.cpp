#include "Platform/Recognition/TesseractRecognizer.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "Platform/Qt/QtScheduler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <latch>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::platform {

using TextRecognition::Observation;
using TextRecognition::Request;

namespace {

// Leptonica, under Tesseract, writes its complaints ("Error in boxClipToRectangle: box outside
// rectangle") to the terminal; they belong in the log, where the rest of the program's
// diagnostics go.
void leptonicaToLog(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) logEvent("text", "leptonica: " + text, Diagnostics::Level::debug);
}

struct LanguageName {
    std::string_view identifier;
    std::string_view data;
};

// The identifiers recognition preferences use, and Tesseract's names for the same scripts.
constexpr LanguageName kLanguages[] = {
    {"ko-KR", "kor"},   {"en-US", "eng"},     {"ja-JP", "jpn"},     {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"},
    {"fr-FR", "fra"},   {"it-IT", "ita"},     {"de-DE", "deu"},     {"es-ES", "spa"},       {"pt-BR", "por"},
    {"ru-RU", "rus"},   {"uk-UA", "ukr"},     {"th-TH", "tha"},     {"vi-VT", "vie"},       {"ar-SA", "ara"},
    {"ars-SA", "ara"},  {"yue-Hans", "chi_sim"}, {"yue-Hant", "chi_tra"},
};

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string defaultDataPath() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    for (const char* candidate : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                                  "/usr/share/tessdata", "/usr/local/share/tessdata"})
        if (fileExists(std::string(candidate) + "/eng.traineddata") ||
            fileExists(std::string(candidate) + "/kor.traineddata"))
            return candidate;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::string dataFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".traineddata"; }

// The data names of a request, each once, in its order; Tesseract's own default when none.
std::vector<std::string> dataNames(const Request& request) {
    std::vector<std::string> names;
    for (const std::string& identifier : request.languages)
        if (std::optional<std::string> name = TesseractRecognizer::dataName(identifier))
            if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
    if (names.empty()) names.push_back("eng");
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "+") + n;
    return out;
}

// Tesseract's LSTM asks OpenMP for teams of ten threads per line. Our workers already read lines
// in parallel; teams on top of them oversubscribe the cores, and their spinning made a pass
// several times slower than one thread alone. So no parallel region may fork on a thread that
// recognises. The limit is an OpenMP setting of each thread, made once per thread. The library
// may be built without OpenMP: then there is nothing to turn off.
void keepOpenMPSerial() {
    using SetLevels = void (*)(int);
    static const auto set = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    thread_local bool done = false;
    if (done || !set) return;
    set(0);
    done = true;
}

struct EngineKey {
    std::string dataPath;
    std::string languages;
    bool correction = true;
    bool layout = false;  // layout analysis only, no language data
    friend bool operator==(const EngineKey&, const EngineKey&) = default;
};

struct Engine {
    EngineKey key;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    int64_t lastUsed = 0;  // monotonic nanoseconds of the injected clock
};

std::unique_ptr<tesseract::TessBaseAPI> startEngine(const EngineKey& key, const std::vector<std::string>& names) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (key.layout) {
        api->InitForAnalysePage();
        api->SetVariable("debug_file", "/dev/null");
        return api;
    }
    // Tesseract's messages would go to our standard error; the failure is ours to describe.
    std::vector<std::string> variables = {"debug_file"}, values = {"/dev/null"};
    if (!key.correction) {
        for (const char* dictionary : {"load_system_dawg", "load_freq_dawg"}) {
            variables.emplace_back(dictionary);
            values.emplace_back("0");
        }
    }
    if (api->Init(key.dataPath.c_str(), key.languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &variables,
                  &values, false) != 0) {
        std::string missing;
        for (const std::string& name : names)
            if (!fileExists(dataFile(key.dataPath, name))) missing += (missing.empty() ? "" : ", ") + name;
        if (!missing.empty())
            throw TextEngineError("글자 인식 언어 데이터가 없어요: " + missing + " (" + key.dataPath + ")");
        throw TextEngineError("글자 인식 언어 데이터를 불러오지 못했어요: " + key.languages);
    }
    return api;
}

// Engines let go: freed, with the word lists Tesseract caches across engines and the heap's free
// pages, so that the process's resident size really falls.
void freeEngines(std::list<Engine>& engines) {
    if (engines.empty()) return;
    engines.clear();
    tesseract::TessBaseAPI::ClearPersistentCache();
    ::malloc_trim(0);
}

struct Grey {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Grey greyOf(const Image& image) {
    Grey grey{image.width(), image.height(), {}};
    grey.pixels.resize(static_cast<size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y) {
        const uint8_t* from = image.row(y);
        uint8_t* to = grey.pixels.data() + static_cast<size_t>(y) * grey.width;
        for (int x = 0; x < grey.width; ++x, from += 4) {
            // Opaque input: premultiplied equals straight. Rec. 601 luma in fixed point.
            to[x] = static_cast<uint8_t>((from[2] * 77 + from[1] * 150 + from[0] * 29 + 128) >> 8);
        }
    }
    return grey;
}

struct LineBox {
    int left, top, right, bottom;
};

// The pixels of one line, dark on light: light text on a dark panel (dark themes) is turned
// over, since the engine misreads Hangul words in it that it reads well the usual way round.
std::vector<uint8_t> lineImage(const Grey& grey, int left, int top, int right, int bottom) {
    const int w = right - left, h = bottom - top;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    uint64_t edge = 0, count = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = grey.pixels.data() + static_cast<size_t>(top + y) * grey.width + left;
        std::copy(from, from + w, out.data() + static_cast<size_t>(y) * w);
        if (y == 0 || y == h - 1) {
            for (int x = 0; x < w; ++x) edge += from[x];
            count += static_cast<uint64_t>(w);
        } else {
            edge += from[0] + from[w - 1];
            count += 2;
        }
    }
    if (count > 0 && edge < 128 * count)
        for (uint8_t& v : out) v = static_cast<uint8_t>(255 - v);
    return out;
}

std::vector<LineBox> findLines(tesseract::TessBaseAPI& api, const Grey& grey, float minimumHeight) {
    keepOpenMPSerial();
    api.SetImage(grey.pixels.data(), grey.width, grey.height, 1, grey.width);
    // A single column of lines of any size: the automatic page layout drops lines of Hangul it
    // takes for pictures, and the reading order is `arrange`'s business anyway.
    api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    std::vector<LineBox> lines;
    if (!it) return lines;
    const double shortest = static_cast<double>(minimumHeight) * grey.height;
    do {
        if (!PTIsTextType(it->BlockType())) continue;
        LineBox box{};
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom)) continue;
        if (box.right <= box.left || box.bottom <= box.top) continue;
        if (minimumHeight > 0 && box.bottom - box.top < shortest) continue;
        lines.push_back(box);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    api.Clear();
    // The layout sometimes gives one line of Hangul twice, as a line and as a block of a part of
    // it: read both, the page would get an invented second line. Boxes that mostly cover each
    // other are one line.
    auto area = [](const LineBox& b) { return int64_t(b.right - b.left) * (b.bottom - b.top); };
    std::vector<LineBox> merged;
    for (const LineBox& box : lines) {
        bool joined = false;
        for (LineBox& kept : merged) {
            const int64_t w = std::min(kept.right, box.right) - std::max(kept.left, box.left);
            const int64_t h = std::min(kept.bottom, box.bottom) - std::max(kept.top, box.top);
            if (w <= 0 || h <= 0 || 2 * w * h < std::min(area(kept), area(box))) continue;
            kept = {std::min(kept.left, box.left), std::min(kept.top, box.top), std::max(kept.right, box.right),
                    std::max(kept.bottom, box.bottom)};
            joined = true;
            break;
        }
        if (!joined) merged.push_back(box);
    }
    return merged;
}

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// The number of code points of UTF-8 text (continuation bytes not counted).
size_t codePoints(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

bool isSpaceByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// For each code point of `reading`, the box of the recognised symbol it comes from, in the line
// image's pixels offset by (left, top) and normalised to the page. The reading is the engine's text
// of the same symbols with spaces between words, so the symbols are met in its order.
std::vector<Rect> glyphBoxes(tesseract::TessBaseAPI& api, const std::string& reading, int left, int top,
                             int pageWidth, int pageHeight) {
    std::vector<Rect> symbols;  // one per code point of the symbols' text, in order
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (!text) continue;
            int l = 0, t = 0, r = 0, b = 0;
            Rect box = Rect::null();
            if (it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b) && r > l && b > t)
                box = Rect(double(left + l) / pageWidth, double(top + t) / pageHeight, double(r - l) / pageWidth,
                           double(b - t) / pageHeight);
            for (size_t i = 0, n = codePoints(text.get()); i < n; ++i) symbols.push_back(box);
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    std::vector<Rect> glyphs;
    glyphs.reserve(codePoints(reading));
    size_t next = 0;
    for (size_t i = 0; i < reading.size(); ++i) {
        const auto c = static_cast<unsigned char>(reading[i]);
        if ((c & 0xC0) == 0x80) continue;
        if (isSpaceByte(c)) {
            glyphs.push_back(Rect::null());
            continue;
        }
        glyphs.push_back(next < symbols.size() ? symbols[next] : Rect::null());
        ++next;
    }
    return glyphs;
}

// What a reading is written in, by its letters: Hangul, kana, Han ideographs, Latin letters and
// digits.
struct Scripts {
    int hangul = 0, kana = 0, han = 0, latin = 0;
};

Scripts scriptsOf(std::string_view text) {
    Scripts s;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            cp = (char32_t(c & 0x07) << 18) | (char32_t(text[i + 1] & 0x3F) << 12) | (char32_t(text[i + 2] & 0x3F) << 6) |
                 char32_t(text[i + 3] & 0x3F);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = (char32_t(c & 0x0F) << 12) | (char32_t(text[i + 1] & 0x3F) << 6) | char32_t(text[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            cp = (char32_t(c & 0x1F) << 6) | char32_t(text[i + 1] & 0x3F);
            n = 2;
        }
        i += n;
        if ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F))
            ++s.hangul;
        else if (cp >= 0x3040 && cp <= 0x30FF)
            ++s.kana;
        else if (cp >= 0x4E00 && cp <= 0x9FFF)
            ++s.han;
        else if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9'))
            ++s.latin;
    }
    return s;
}

// With automatic detection, a line is first read with the Latin model alone (the cheapest, and
// the only one that reads hex ids and code exactly: a model set with Hangul in it reads "cf1c" as
// "다1"). A line it reads surely and in Latin letters only is done once Korean beside Latin has
// not read it better; any other is read again with the model of the script the line turns out to be
// in: Korean first (with Latin beside it for Latin words among Hangul), then, for a line without
// Hangul, Japanese and Chinese. The surest reading wins.
constexpr float kLatinSure = 0.80f;
constexpr float kLatinLikely = 0.60f;
constexpr float kScriptSure = 0.70f;

// Threads that live as long as the recogniser.
struct Pool {
    explicit Pool(int count) {
        for (int i = 0; i < count; ++i) threads.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void work() {
        keepOpenMPSerial();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace

struct TesseractRecognizer::State {
    State(int workers, std::shared_ptr<Scheduler> s, std::shared_ptr<Clock> c)
        : scheduler(std::move(s)), clock(std::move(c)), pool(workers) {}

    // An engine for `key`: an idle one when there is one, else a new one (started outside the lock).
    Engine take(const EngineKey& key, const std::vector<std::string>& names) {
        {
            std::lock_guard lock(mutex);
            for (auto it = idle.begin(); it != idle.end(); ++it)
                if (it->key == key) {
                    Engine engine = std::move(*it);
                    idle.erase(it);
                    return engine;
                }
        }
        Engine engine{key, startEngine(key, names), 0};
        std::lock_guard lock(mutex);
        ++started;
        return engine;
    }

    // Back into keeping, the most recently used first; beyond the bound the oldest go.
    void give(Engine engine) {
        std::list<Engine> surplus;
        {
            std::lock_guard lock(mutex);
            engine.lastUsed = clock->monotonicNanos();
            idle.push_front(std::move(engine));
            while (idle.size() > kIdleEngines) surplus.splice(surplus.begin(), idle, std::prev(idle.end()));
        }
        freeEngines(surplus);
    }

    // Thread: the scheduler's. Lets go of the engines given back up to `since`, when the timer was
    // set; one that a recognition still under way gave back later stays, and that recognition sets
    // the next timer when it ends.
    void releaseIdle(int64_t since) {
        auto expired = std::make_shared<std::list<Engine>>();
        {
            std::lock_guard lock(mutex);
            for (auto it = idle.begin(); it != idle.end();) {
                auto next = std::next(it);
                if (it->lastUsed <= since) expired->splice(expired->end(), idle, it);
                it = next;
            }
        }
        // Freeing hundreds of megabytes is not the main thread's business.
        if (!expired->empty()) pool.post([expired] { freeEngines(*expired); });
    }

    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    mutable std::mutex mutex;
    std::list<Engine> idle;
    size_t started = 0;
    std::shared_ptr<TimerHandle> release;
    // Last, so that its threads end before the engines they may still be freeing go.
    Pool pool;
};

TesseractRecognizer::TesseractRecognizer(Options options)
    : dataPath_(options.dataPath.empty() ? defaultDataPath() : options.dataPath) {
    static std::once_flag routed;
    std::call_once(routed, [] { leptSetStderrHandler(leptonicaToLog); });
    int workers = options.workers;
    if (workers <= 0) workers = static_cast<int>(std::thread::hardware_concurrency());
    workers = std::clamp(workers, 1, kMaxWorkers);
    std::shared_ptr<Scheduler> scheduler =
        options.scheduler ? std::move(options.scheduler) : std::make_shared<QtScheduler>();
    std::shared_ptr<Clock> clock = options.clock ? std::move(options.clock) : SystemClock::shared();
    state_ = std::make_shared<State>(workers, std::move(scheduler), std::move(clock));
}

TesseractRecognizer::TesseractRecognizer() : TesseractRecognizer(Options{}) {}

TesseractRecognizer::~TesseractRecognizer() {
    std::shared_ptr<TimerHandle> release;
    {
        std::lock_guard lock(state_->mutex);
        release = std::move(state_->release);
    }
    if (release) release->cancel();
}

void TesseractRecognizer::scheduleRelease() {
    std::weak_ptr<State> weak = state_;
    std::shared_ptr<TimerHandle> previous;
    {
        std::lock_guard lock(state_->mutex);
        previous = std::move(state_->release);
    }
    if (previous) previous->cancel();
    const int64_t since = state_->clock->monotonicNanos();
    std::shared_ptr<TimerHandle> next = state_->scheduler->schedule(kIdleSeconds, [weak, since] {
        if (auto state = weak.lock()) state->releaseIdle(since);
    });
    std::lock_guard lock(state_->mutex);
    // Two recognitions ending at once: either timer does.
    if (state_->release) state_->release->cancel();
    state_->release = std::move(next);
}

size_t TesseractRecognizer::idleEngines() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

size_t TesseractRecognizer::enginesStarted() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

int TesseractRecognizer::workers() const { return static_cast<int>(state_->pool.threads.size()); }

std::shared_ptr<TesseractRecognizer> TesseractRecognizer::shared() {
    static std::shared_ptr<TesseractRecognizer> instance = std::make_shared<TesseractRecognizer>();
    return instance;
}

std::optional<std::string> TesseractRecognizer::dataName(std::string_view identifier) {
    for (const LanguageName& language : kLanguages)
        if (language.identifier == identifier) return std::string(language.data);
    return std::nullopt;
}

std::vector<std::string> TesseractRecognizer::supportedLanguages() {
    std::vector<std::string> supported;
    for (const LanguageName& language : kLanguages)
        if (fileExists(dataFile(dataPath_, std::string(language.data))))
            supported.emplace_back(language.identifier);
    return supported;
}

std::vector<Observation> TesseractRecognizer::perform(const Image& image, const Request& request, int) {
    if (image.isNull()) return {};
    const std::vector<std::string> names = dataNames(request);
    const EngineKey key{dataPath_, joined(names), request.usesLanguageCorrection};
    const bool automatic = request.automaticallyDetectsLanguage && names.size() > 1;
    const bool correction = request.usesLanguageCorrection;
    const std::string dataPath = dataPath_;
    const auto grey = std::make_shared<const Grey>(greyOf(image));
    // However the recognition ends, its engines are let go a while after it.
    struct ReleaseLater {
        TesseractRecognizer& self;
        ~ReleaseLater() { self.scheduleRelease(); }
    } releaseLater{*this};
    std::vector<LineBox> boxes;
    {
        Engine layout = state_->take(EngineKey{{}, {}, false, true}, {});
        boxes = findLines(*layout.api, *grey, request.minimumTextHeight);
        state_->give(std::move(layout));
    }
    if (boxes.empty()) return {};

    struct Shared {
        std::vector<Observation> found;
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    shared->found.resize(boxes.size());
    State& state = *state_;
    const int jobs = static_cast<int>(std::min(state.pool.threads.size(), boxes.size()));
    auto done = std::make_shared<std::latch>(jobs);
    for (int j = 0; j < jobs; ++j) {
        state.pool.post([shared, done, grey, &boxes, &state, key, names, automatic, correction, dataPath] {
            // The engines this worker reads with: the request's set, or with automatic detection
            // one engine per language, each taken when a line first needs it.
            std::vector<Engine> held;
            auto engineFor = [&](const std::vector<std::string>& set) -> tesseract::TessBaseAPI& {
                const EngineKey wanted = automatic ? EngineKey{dataPath, joined(set), correction} : key;
                for (Engine& e : held)
                    if (e.key == wanted) return *e.api;
                held.push_back(state.take(wanted, automatic ? set : names));
                return *held.back().api;
            };
            try {
                for (size_t i = shared->next++; i < boxes.size(); i = shared->next++) {
                    {
                        std::lock_guard lock(shared->mutex);
                        if (shared->error) break;
                    }
                    const LineBox& b = boxes[i];
                    // A margin keeps ascenders and descenders that the layout box cuts off.
                    const int h = b.bottom - b.top;
                    const int pad = std::max(2, h / 5);
                    const int left = std::max(0, b.left - pad), top = std::max(0, b.top - pad);
                    const int right = std::min(grey->width, b.right + pad);
                    const int bottom = std::min(grey->height, b.bottom + pad);
                    // Each line as an image of its own: read through a rectangle of the whole
                    // page, the engine thresholds differently and misread Hangul words.
                    const std::vector<uint8_t> pixels = lineImage(*grey, left, top, right, bottom);
                    struct Reading {
                        std::string text;
                        float confidence = -1;
                        std::vector<Rect> glyphs;
                    };
                    auto read = [&](tesseract::TessBaseAPI& api) {
                        Reading r;
                        api.SetImage(pixels.data(), right - left, bottom - top, 1, right - left);
                        api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
                        if (api.Recognize(nullptr) != 0) return r;
                        std::unique_ptr<char[]> text(api.GetUTF8Text());
                        r.text = trimmed(text.get());
                        if (r.text.empty()) return r;
                        r.confidence = std::clamp(static_cast<float>(api.MeanTextConf()) / 100.0f, 0.0f, 1.0f);
                        r.glyphs = glyphBoxes(api, r.text, left, top, grey->width, grey->height);
                        return r;
                    };
                    Reading best;
                    if (!automatic) {
                        best = read(engineFor(names));
                    } else {
                        auto has = [&](const char* name) {
                            return std::find(names.begin(), names.end(), name) != names.end();
                        };
                        // The script of a line is the one its letters are mostly in, as the model of
                        // that script reads them (a Hangul syllable stands for two or three Latin
                        // letters). Readings compete only with readings in the same script.
                        auto mostly = [](int script, int latin) { return script > 0 && 2 * script >= latin; };
                        std::vector<Reading> latin, ideographic;
                        auto pick = [](std::vector<Reading>& from, Reading& into) {
                            for (Reading& r : from)
                                if (r.confidence > into.confidence) into = std::move(r);
                        };
                        bool settled = false, latinLikely = false, cjkSeen = false;
                        if (has("eng")) {
                            Reading r = read(engineFor({"eng"}));
                            const Scripts sc = scriptsOf(r.text);
                            settled = r.confidence >= kLatinSure && sc.latin > 0 && sc.hangul + sc.kana + sc.han == 0;
                            latinLikely = r.confidence >= kLatinLikely;
                            // The Latin model reads a Korean word in an English line as Latin letters
                            // ("글자" as "S4t") and may still be sure of the line; read with Korean
                            // beside it, such a line keeps its words and comes out surer.
                            if (settled && has("kor")) {
                                Reading mixed = read(engineFor({"kor", "eng"}));
                                if (scriptsOf(mixed.text).hangul > 0 && mixed.confidence > r.confidence) r = std::move(mixed);
                            }
                            latin.push_back(std::move(r));
                        }
                        if (!settled && has("kor")) {
                            Reading korean = read(engineFor({"kor"}));
                            const Scripts sc = scriptsOf(korean.text);
                            cjkSeen = sc.han + sc.kana > 0;
                            const bool hangul = mostly(sc.hangul, sc.latin);
                            // A line of Hangul and Latin words or numbers (a Korean sentence with a
                            // product name in it, an English one with a Korean word) reads best with
                            // both models at once. In a line that is mostly Hangul, that reading is
                            // one of its Korean readings as long as it keeps Hangul, however many
                            // Latin letters it finds (the Korean model alone turns Latin words into
                            // signs and digits, so its count of them says little); in a mostly Latin
                            // line it competes with the Latin readings.
                            if (sc.hangul > 0 && sc.latin > 0 && has("eng")) {
                                Reading mixed = read(engineFor({"kor", "eng"}));
                                const Scripts sm = scriptsOf(mixed.text);
                                if (hangul && sm.hangul > 0)
                                    ideographic.push_back(std::move(mixed));
                                else if (!hangul)
                                    latin.push_back(std::move(mixed));
                            }
                            if (hangul) {
                                settled = korean.confidence >= kScriptSure;
                                ideographic.push_back(std::move(korean));
                            } else {
                                latin.push_back(std::move(korean));
                            }
                        }
                        bool kanaSeen = false, notIdeographic = false;
                        for (const char* other : {"jpn", "chi_sim", "chi_tra"}) {
                            if (settled || !has(other)) continue;
                            // A Latin line read surely enough has no use for these; one read unsurely
                            // may be read better by the Japanese model, which knows Latin letters too.
                            if (std::string_view(other) != "jpn" && (kanaSeen || notIdeographic)) continue;
                            if (std::string_view(other) != "jpn" && latinLikely && !cjkSeen) continue;
                            Reading r = read(engineFor({other}));
                            const Scripts sc = scriptsOf(r.text);
                            kanaSeen = kanaSeen || sc.kana > 0;
                            if (!mostly(sc.kana + sc.han, sc.latin)) {
                                notIdeographic = true;
                                latin.push_back(std::move(r));
                                continue;
                            }
                            settled = r.confidence >= kScriptSure;
                            ideographic.push_back(std::move(r));
                        }
                        pick(ideographic.empty() ? latin : ideographic, best);
                        // A set without any of those: the languages one by one, the surest reading.
                        if (best.confidence < 0)
                            for (const std::string& name : names) {
                                Reading r = read(engineFor({name}));
                                if (r.confidence > best.confidence) best = std::move(r);
                            }
                    }
                    if (best.text.empty()) continue;
                    Observation& o = shared->found[i];
                    o.candidates.push_back({std::move(best.text), best.confidence});
                    o.box = Rect(double(b.left) / grey->width, double(b.top) / grey->height,
                                 double(b.right - b.left) / grey->width, double(b.bottom - b.top) / grey->height);
                    o.glyphs = std::move(best.glyphs);
                }
            } catch (...) {
                std::lock_guard lock(shared->mutex);
                if (!shared->error) shared->error = std::current_exception();
            }
            for (Engine& e : held) {
                e.api->Clear();
                state.give(std::move(e));
            }
            done->count_down();
        });
    }
    done->wait();
    if (shared->error) std::rethrow_exception(shared->error);
    std::vector<Observation> observations;
    for (Observation& o : shared->found)
        if (!o.candidates.empty()) observations.push_back(std::move(o));
    return observations;
}

}  // namespace capture::platform
