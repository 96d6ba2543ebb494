#include "BriskletCapture/Sharing/PersonalStorage.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <cstdlib>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Uuid.h"
#include "CaptureCore/Sharing/S3Signature.h"
#include "CaptureCore/Sharing/StorageError.h"

namespace capture::app {

namespace {

bool hasTopLevel(const QMimeType& type, const QString& prefix) {
    if (type.name().startsWith(prefix)) return true;
    for (const QString& ancestor : type.allAncestors())
        if (ancestor.startsWith(prefix)) return true;
    return false;
}

// The secret of a bucket: the key pair's JSON, decoded. A damaged item is the decoder's error.
StorageCredentials decodeCredentials(const std::string& json) {
    return coding::decode<StorageCredentials>(coding::parse(json));
}

}  // namespace

std::shared_ptr<PersonalStorage> PersonalStorage::create(Dependencies dependencies) {
    std::shared_ptr<PersonalStorage> storage(new PersonalStorage(std::move(dependencies)));
    storage->refreshAvailability();
    return storage;
}

PersonalStorage::PersonalStorage(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.clock) deps_.clock = SystemClock::shared();
    if (!deps_.put) deps_.put = platform::putFile;
    UserDefaults& defaults = deps_.defaults ? *deps_.defaults : UserDefaults::standard();
    settings_ = StorageSettings::box(defaults).load();
}

PersonalStorage::~PersonalStorage() = default;

PersonalStorageService::Provider PersonalStorage::provider() const {
    return settings_.provider == StorageProvider::s3 ? Provider::s3 : Provider::r2;
}

std::exception_ptr PersonalStorage::configurationError() const {
    return std::make_exception_ptr(StorageError::configuration());
}

std::string PersonalStorage::vaultAccount(const StorageSettings& settings) {
    const std::string& middle = settings.provider == StorageProvider::r2 ? settings.account : settings.region;
    return std::string(rawValue(settings.provider)) + ":" + middle + ":" + settings.bucket;
}

Url PersonalStorage::objectAddress(const Url& endpoint, const StorageSettings& settings, const std::string& id,
                                   const std::string& fileName) {
    std::string base = endpoint.absoluteString();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Each part is one path component: a "/" inside a name is escaped, never a new level.
    auto component = [](const std::string& text) {
        std::string out;
        for (char c : percentEncodePath(text)) {
            if (c == '/') out += "%2F";
            else out.push_back(c);
        }
        return out;
    };
    const auto address = Url::parse(base + "/" + component(settings.bucket) + "/brisklet/" + component(id) + "/" +
                                    component(fileName));
    if (!address) throw StorageError::configuration();
    return *address;
}

std::optional<std::string> PersonalStorage::shareableType(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode) || info.st_size < 1 || info.st_size > kMaximumFileBytes) return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchDefault);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    if (!hasTopLevel(type, QStringLiteral("image/")) && !hasTopLevel(type, QStringLiteral("video/")))
        return std::nullopt;
    const std::string name = type.name().toStdString();
    return name.empty() ? std::string("application/octet-stream") : name;
}

std::optional<Url> PersonalStorage::endpoint(const StorageSettings& settings) const {
    std::optional<Url> endpoint = settings.endpoint();
#ifdef BRISKLET_TEST_HOOKS
    // The tests' S3-compatible server on a loopback port stands in for the provider's address.
    if (const char* override = std::getenv("BRISKLET_TEST_STORAGE_ENDPOINT"); endpoint && override && *override) {
        const auto url = Url::parse(override);
        if (url && platform::allowedAddress(url->absoluteString()) &&
            (url->absoluteString().starts_with("http://127.0.0.1:") || url->absoluteString().starts_with("http://[::1]:")))
            endpoint = url;
    }
#endif
    return endpoint;
}

void PersonalStorage::refreshAvailability() {
    const uint64_t generation = ++generation_;
    if (!settings_.endpoint()) {
        available_ = false;
        return;
    }
    std::weak_ptr<PersonalStorage> weak = weak_from_this();
    deps_.background->post([weak, generation, secrets = deps_.secrets, account = vaultAccount(settings_)] {
        bool found = false;
        try {
            found = secrets->contains(kService, account);
        } catch (const std::exception& e) {
            Diagnostics::shared().log(Diagnostics::Level::error, "storage",
                                      std::string("secret store unreadable: ") + e.what(), Date::systemNow());
        }
        MainActor::post([weak, generation, found] {
            auto self = weak.lock();
            if (!self || generation != self->generation_) return;
            if (self->available_ == found) return;
            self->available_ = found;
            emit self->changed();
        });
    });
}

void PersonalStorage::save(const StorageSettings& settings, const std::optional<StorageCredentials>& credentials,
                           Completion done) {
    auto fail = [&done](std::exception_ptr error) {
        if (done) done(std::move(error));
    };
    if (working_ || busy_) return fail(configurationError());
    try {
        settings.checkSavable();
        if (credentials) credentials->checkUsable();
    } catch (...) {
        return fail(std::current_exception());
    }
    std::string secret;
    if (credentials) {
        try {
            secret = coding::serialize(coding::encode(*credentials));
        } catch (...) {
            return fail(std::current_exception());
        }
    }
    working_ = true;
    const uint64_t generation = ++generation_;
    emit changed();
    std::weak_ptr<PersonalStorage> weak = weak_from_this();
    deps_.background->post([weak, generation, settings, hasKeys = credentials.has_value(), secret = std::move(secret),
                            secrets = deps_.secrets, done = std::move(done)]() mutable {
        std::exception_ptr error;
        const std::string account = vaultAccount(settings);
        try {
            if (hasKeys) secrets->write(kService, account, secret);
            // Settings saved without new keys need keys already stored for them.
            if (!secrets->contains(kService, account)) error = std::make_exception_ptr(StorageError::configuration());
        } catch (const platform::SecretStoreError& e) {
            Diagnostics::shared().log(Diagnostics::Level::error, "storage",
                                      std::string("secret store write failed: ") + e.what(), Date::systemNow());
            error = std::make_exception_ptr(StorageError::vault());
        }
        std::fill(secret.begin(), secret.end(), '\0');
        MainActor::post([weak, generation, settings, error, done = std::move(done)] {
            auto self = weak.lock();
            if (self) {
                self->working_ = false;
                if (!error) {
                    UserDefaults& defaults = self->deps_.defaults ? *self->deps_.defaults : UserDefaults::standard();
                    StorageSettings::box(defaults).save(settings);
                    self->settings_ = settings;
                    self->available_ = true;
                    if (generation == self->generation_) ++self->generation_;
                }
                emit self->changed();
            }
            if (done) done(error);
        });
    });
}

void PersonalStorage::disconnect(Completion done) {
    if (working_ || busy_) {
        if (done) done(configurationError());
        return;
    }
    working_ = true;
    ++generation_;
    emit changed();
    std::weak_ptr<PersonalStorage> weak = weak_from_this();
    deps_.background->post([weak, secrets = deps_.secrets, done = std::move(done)]() mutable {
        std::exception_ptr error;
        try {
            // The confirmation promises that the keys kept on this computer go: every bucket's.
            secrets->removeAll(kService);
        } catch (const platform::SecretStoreError& e) {
            Diagnostics::shared().log(Diagnostics::Level::error, "storage",
                                      std::string("secret store delete failed: ") + e.what(), Date::systemNow());
            error = std::make_exception_ptr(StorageError::vault());
        }
        MainActor::post([weak, error, done = std::move(done)] {
            auto self = weak.lock();
            if (self) {
                self->working_ = false;
                if (!error) {
                    UserDefaults& defaults = self->deps_.defaults ? *self->deps_.defaults : UserDefaults::standard();
                    self->settings_ = StorageSettings();
                    StorageSettings::box(defaults).save(self->settings_);
                    self->available_ = false;
                }
                emit self->changed();
            }
            if (done) done(error);
        });
    });
}

void PersonalStorage::upload(const Url& file, AppBus::UploadCompletion completion) {
    auto finish = [&completion](AppBus::UploadResult result) {
        if (completion) completion(std::move(result));
    };
    if (busy_ || !available_ || working_) return finish(configurationError());
    // Every later step uses this copy, whatever is saved meanwhile.
    const StorageSettings settings = settings_;
    const std::optional<Url> base = endpoint(settings);
    if (!base || !file.isFileURL()) return finish(configurationError());
    busy_ = true;
    emit changed();

    std::weak_ptr<PersonalStorage> weak = weak_from_this();
    deps_.background->post([weak, settings, base = *base, path = file.path(), name = file.lastPathComponent(),
                            secrets = deps_.secrets, clock = deps_.clock, put = deps_.put,
                            completion = std::move(completion)]() mutable {
        AppBus::UploadResult result = std::make_exception_ptr(StorageError::configuration());
        try {
            const std::optional<std::string> type = shareableType(path);
            if (!type) throw StorageError::unsupportedFile();
            std::optional<std::string> secret;
            try {
                secret = secrets->read(kService, vaultAccount(settings));
            } catch (const platform::SecretStoreError& e) {
                Diagnostics::shared().log(Diagnostics::Level::error, "storage",
                                          std::string("secret store read failed: ") + e.what(), clock->now());
                throw StorageError::vault();
            }
            if (!secret) throw StorageError::vault();
            const StorageCredentials keys = decodeCredentials(*secret);
            std::fill(secret->begin(), secret->end(), '\0');

            const Url object = objectAddress(base, settings, Uuid::random().string(), name);
            const std::string region = settings.signingRegion();
            const Url putAddress = S3Signature::presign(object, "PUT", region, keys, kUploadValidity, clock->now());
            platform::HttpPutRequest request;
            request.url = putAddress.absoluteString();
            request.filePath = path;
            request.contentType = *type;
            const long status = put(request);
            if (status < 200 || status > 299) throw StorageError::response(status);
            result = S3Signature::presign(object, "GET", region, keys, settings.validity, clock->now());
        } catch (const std::exception& e) {
            // The error's own words name no address, key or link.
            Diagnostics::shared().log(Diagnostics::Level::info, "storage", std::string("upload failed: ") + e.what(),
                                      clock->now());
            result = std::current_exception();
        } catch (...) {
            result = std::current_exception();
        }
        MainActor::post([weak, result = std::move(result), completion = std::move(completion)]() mutable {
            if (auto self = weak.lock()) {
                self->busy_ = false;
                emit self->changed();
            }
            if (completion) completion(std::move(result));
        });
    });
}

}  // namespace capture::app
