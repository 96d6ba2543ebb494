#include "CaptureCore/Recording/MousePath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/JsonStream.h"

namespace capture {

std::optional<MousePath> MousePath::build(const std::vector<RawSample>& raw, const PauseTimeline& timeline,
                                          MediaTime videoStart, double duration, int64_t sampleRate) {
    std::vector<Sample> kept;
    double last = -std::numeric_limits<double>::infinity();
    for (const RawSample& r : raw) {
        if (!r.hostTime.isNumeric()) continue;
        const std::optional<MediaTime> adjusted = timeline.adjusted(r.hostTime);
        if (!adjusted) continue;
        const double seconds = (*adjusted - videoStart).seconds();
        if (!std::isfinite(seconds) || seconds < 0 || !(seconds <= duration + 0.05) || !(seconds > last)) continue;
        last = seconds;
        double nx = 0, ny = 0;
        if (r.area.width() > 0 && r.area.height() > 0) {
            auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::min(std::max(v, 0.0), 1.0); };
            nx = unit((r.point.x - r.area.minX()) / r.area.width());
            ny = unit((r.area.maxY() - r.point.y) / r.area.height());
        }
        Sample s;
        s.t = std::round(seconds * 1000) / 1000;
        s.x = std::round(nx * 10000) / 10000;
        s.y = std::round(ny * 10000) / 10000;
        if (r.down) s.down = true;
        kept.push_back(s);
    }
    if (kept.size() < 2) return std::nullopt;
    return MousePath(sampleRate, duration, std::move(kept));
}

std::string MousePath::encoded() const {
    // Keys sorted at every level: duration, sampleRate, samples, version; down, t, x, y.
    coding::JsonWriter w;
    w.beginObject();
    w.key("duration");
    w.value(duration);
    w.key("sampleRate");
    w.integer(sampleRate);
    w.key("samples");
    w.beginArray();
    for (const Sample& s : samples) {
        w.beginObject();
        if (s.down) {
            w.key("down");
            w.boolean(*s.down);
        }
        w.key("t");
        w.value(s.t);
        w.key("x");
        w.value(s.x);
        w.key("y");
        w.value(s.y);
        w.endObject();
    }
    w.endArray();
    w.key("version");
    w.integer(version);
    w.endObject();
    return std::move(w.text());
}

namespace {

double readUnit(coding::JsonReader& r) {
    const double v = r.readDouble();
    if (!(v >= 0 && v <= 1)) throw DecodingError("position out of range");
    return v;
}

int64_t readInteger(coding::JsonReader& r) {
    if (r.peek() != coding::JsonReader::Kind::number) throw DecodingError("expected an integer");
    const std::optional<int64_t> v = r.readInt64();
    if (!v) throw DecodingError("expected an integer");
    return *v;
}

double readFinite(coding::JsonReader& r) {
    if (r.peek() != coding::JsonReader::Kind::number) throw DecodingError("expected a number");
    const double v = r.readDouble();
    if (!std::isfinite(v)) throw DecodingError("number out of range");
    return v;
}

MousePath::Sample readSample(coding::JsonReader& r) {
    if (r.peek() != coding::JsonReader::Kind::object) throw DecodingError("expected an object");
    MousePath::Sample s;
    bool t = false, x = false, y = false;
    r.beginObject();
    std::string_view key;
    while (r.nextKey(key)) {
        if (key == "t") {
            s.t = readFinite(r);
            if (s.t < 0) throw DecodingError("time out of range");
            t = true;
        } else if (key == "x") {
            if (r.peek() != coding::JsonReader::Kind::number) throw DecodingError("expected a number");
            s.x = readUnit(r);
            x = true;
        } else if (key == "y") {
            if (r.peek() != coding::JsonReader::Kind::number) throw DecodingError("expected a number");
            s.y = readUnit(r);
            y = true;
        } else if (key == "down") {
            if (r.peek() == coding::JsonReader::Kind::null) {
                r.readNull();
                s.down.reset();
            } else {
                if (r.peek() != coding::JsonReader::Kind::boolean) throw DecodingError("expected a boolean");
                s.down = r.readBool();
            }
        } else {
            r.skipValue();
        }
    }
    if (!t || !x || !y) throw DecodingError("missing key");
    return s;
}

}  // namespace

std::optional<MousePath> MousePath::decode(std::string_view text) {
    try {
        coding::JsonReader r(text);
        if (r.peek() != coding::JsonReader::Kind::object) return std::nullopt;
        MousePath path;
        bool version = false, rate = false, duration = false, samples = false;
        r.beginObject();
        std::string_view key;
        while (r.nextKey(key)) {
            if (key == "version") {
                path.version = readInteger(r);
                version = true;
            } else if (key == "sampleRate") {
                path.sampleRate = readInteger(r);
                rate = true;
            } else if (key == "duration") {
                path.duration = readFinite(r);
                if (path.duration < 0) return std::nullopt;
                duration = true;
            } else if (key == "samples") {
                if (r.peek() != coding::JsonReader::Kind::array) return std::nullopt;
                path.samples.clear();
                r.beginArray();
                while (r.nextElement()) path.samples.push_back(readSample(r));
                samples = true;
            } else {
                r.skipValue();
            }
        }
        r.finish();
        if (!version || !rate || !duration || !samples) return std::nullopt;
        return path;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

Url MousePath::metadataURL(const Url& movie) {
    return AppFolders::recordingMetadata().appending(movie.lastPathComponent() + ".mouse.json");
}

std::error_code MousePath::write(const Url& movie) const {
    if (auto error = createPrivateDirectory(AppFolders::recordingMetadata().path())) return error;
    std::string bytes;
    try {
        bytes = encoded();
    } catch (const EncodingError&) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return writeFileAtomically(metadataURL(movie).path(), bytes.data(), bytes.size(), 0600);
}

std::optional<MousePath> MousePath::read(const Url& movie) {
    // A sidecar is outside input: only a regular file of bounded size, never a link planted in its
    // place, and opening it never blocks on a FIFO.
    const auto bytes = readFileBytes(metadataURL(movie).path(), maximumFileSize, FileLinks::refuse);
    if (!bytes) return std::nullopt;
    return decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace capture
