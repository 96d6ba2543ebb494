#pragma once
// One settings area stored as JSON data under a key of the user's defaults, with a fallback.
// Stored JSON that no longer decodes is not thrown away: it is laid over the fallback key by key,
// and every key that still fits is kept. Keys the fallback's JSON leaves out (optionals that are
// absent by default, such as a folder bookmark) are tried as well, so a bad sibling never drops
// them; keys the type does not know are accepted by the decode and then vanish with it.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture {

template <class T>
class SettingsBox {
public:
    // A null `defaults` means the application's standard store, looked up on use.
    SettingsBox(std::string key, T fallback, UserDefaults* defaults = nullptr)
        : key_(std::move(key)), fallback_(std::move(fallback)), defaults_(defaults) {}

    const std::string& key() const { return key_; }
    const T& fallback() const { return fallback_; }
    UserDefaults& defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

    T load() const {
        auto data = defaults().data(key_);
        if (!data) return fallback_;
        return decode(*data, fallback_);
    }

    void save(const T& value) const {
        std::string text;
        try {
            text = coding::serialize(coding::encode(value));
        } catch (const std::exception&) {
            return;  // an unencodable value leaves the stored one as it was
        }
        defaults().setData(key_, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Loads the stored value, lets `change` edit it and saves the result, as one step: two writers
    // that each change their own fields never drop each other's change by saving a copy they read
    // earlier. Every writer of a box goes through here; a bare save() is only for whole values.
    // Returns the value saved.
    template <class Change>
    T update(Change&& change) const {
        std::lock_guard<std::mutex> lock(updateMutex());
        T value = load();
        change(value);
        save(value);
        return value;
    }

    static T decode(const std::vector<uint8_t>& data, const T& fallback) {
        Json stored;
        try {
            stored = coding::parse(data);
        } catch (const DecodingError&) {
            return fallback;
        }
        try {
            return coding::decode<T>(stored);
        } catch (const std::exception&) {
        }
        if (!stored.is_object()) return fallback;
        Json merged;
        try {
            merged = coding::encode(fallback);
        } catch (const std::exception&) {
            return fallback;
        }
        if (!merged.is_object()) return fallback;
        if constexpr (IsStringMap<T>::value) {
            // A map's entries stand alone: each one is kept when it decodes by itself.
            for (auto it = stored.begin(); it != stored.end(); ++it) {
                try {
                    (void)coding::decode<typename T::mapped_type>(it.value());
                    merged[it.key()] = std::move(it.value());
                } catch (const std::exception&) {
                }
            }
        } else {
            // The fallback's own keys first, one at a time in ascending order, each tried on top
            // of those accepted so far. Then every other stored key (unknown ones, and optionals
            // the fallback leaves out) at once, halving a group that fails: a file with thousands
            // of keys costs a few decodes, not one copy and decode per key.
            std::vector<std::string> others;
            for (auto it = stored.begin(); it != stored.end(); ++it) {
                if (merged.contains(it.key()))
                    tryKeys(merged, stored, {it.key()});
                else
                    others.push_back(it.key());
            }
            tryKeys(merged, stored, others);
        }
        try {
            return coding::decode<T>(merged);
        } catch (const std::exception&) {
            return fallback;
        }
    }

private:
    // Lays `keys` of `stored` over `merged` when they decode together; else halves them and tries
    // each half, down to single keys, which are dropped when they fail alone. Each key tried
    // replaces the value `merged` had, which comes back when it fails.
    static void tryKeys(Json& merged, Json& stored, const std::vector<std::string>& keys) {
        if (keys.empty()) return;
        std::vector<std::pair<std::string, std::optional<Json>>> previous;
        previous.reserve(keys.size());
        for (const auto& key : keys) {
            auto found = merged.find(key);
            previous.emplace_back(key, found == merged.end() ? std::nullopt : std::optional<Json>(std::move(*found)));
            merged[key] = stored[key];
        }
        try {
            (void)coding::decode<T>(merged);
            return;
        } catch (const std::exception&) {
        }
        for (auto& [key, value] : previous) {
            if (value)
                merged[key] = std::move(*value);
            else
                merged.erase(key);
        }
        if (keys.size() == 1) return;
        const auto half = keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2);
        tryKeys(merged, stored, std::vector<std::string>(keys.begin(), half));
        tryKeys(merged, stored, std::vector<std::string>(half, keys.end()));
    }

    template <class U>
    struct IsStringMap : std::false_type {};
    template <class V, class C, class A>
    struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

    // One per settings type, shared by every box of that type whatever its store.
    static std::mutex& updateMutex() {
        static std::mutex mutex;
        return mutex;
    }

    std::string key_;
    T fallback_;
    UserDefaults* defaults_;
};

}  // namespace capture
