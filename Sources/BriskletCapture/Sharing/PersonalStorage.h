#pragma once
// The one way files reach the user's own bucket: the storage settings in the defaults store, the
// access key pair of each bucket as one item of the desktop's secret store, an upload by a
// presigned PUT streamed from the file, and a presigned GET link back.
//
// The secret store and the network are reached only from the background executor: each call
// there may wait for the session bus, an unlock prompt or a slow line, and the UI thread never
// waits. So `save`, `disconnect` and `upload` complete later, on the main thread. `busy` covers
// an upload from its start to its end; `working` a save or disconnect. One of each at a time:
// a second one while the first runs fails at once with the configuration error.
//
// Thread: main (every member); the work it posts runs on `background`.
//
//   auto storage = PersonalStorage::create({&defaults, secrets, background});
//   storage->save(settings, StorageCredentials{"AKID", "secret"}, [](std::exception_ptr error) {…});
//   storage->upload(Url::fileURL("/home/me/Shot 1.png"), [](AppBus::UploadResult link) {…});

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BriskletCapture/Sharing/PersonalStorageService.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Sharing/StorageSettings.h"
#include "Platform/Desktop/SecretStore.h"
#include "Platform/Network/HttpUpload.h"

namespace capture {
class UserDefaults;
}

namespace capture::app {

class PersonalStorage : public QObject,
                        public PersonalStorageService,
                        public std::enable_shared_from_this<PersonalStorage> {
    Q_OBJECT
public:
    static constexpr const char* kService = "com.brisklet.capture.personal-storage";
    // The largest file a single PUT may carry (five decimal gigabytes).
    static constexpr int64_t kMaximumFileBytes = 5'000'000'000;
    // How long the PUT's own presigned address stays valid.
    static constexpr int64_t kUploadValidity = 3600;

    struct Dependencies {
        UserDefaults* defaults = nullptr;                   // the standard store
        std::shared_ptr<platform::SecretStore> secrets;     // required
        std::shared_ptr<Executor> background;               // required: secret store and network
        std::shared_ptr<Clock> clock;                       // the system clock
        // Sends the file; null: platform::putFile.
        std::function<long(const platform::HttpPutRequest&)> put;
    };
    using Completion = std::function<void(std::exception_ptr error)>;

    static std::shared_ptr<PersonalStorage> create(Dependencies dependencies);
    ~PersonalStorage() override;

    const StorageSettings& settings() const { return settings_; }
    bool available() const override { return available_; }
    bool busy() const { return busy_; }
    bool working() const { return working_; }
    Provider provider() const override;
    std::string bucket() const override { return settings_.bucket; }
    std::exception_ptr configurationError() const override;

    // Checks and stores the settings, and the keys when given (both completes with nothing on
    // success). Without keys, the keys already stored for these settings are used; without any,
    // it fails with the configuration error and stores nothing.
    void save(const StorageSettings& settings, const std::optional<StorageCredentials>& credentials,
              Completion done);
    // Deletes every stored key of the service (every bucket's) and resets the settings.
    void disconnect(Completion done);
    void upload(const Url& file, AppBus::UploadCompletion completion) override;

    // The secret item's account of a bucket: "r2:ACCOUNT:BUCKET" or "s3:REGION:BUCKET", as stored.
    static std::string vaultAccount(const StorageSettings& settings);
    // The object's address: the endpoint, then bucket, "brisklet", the id and the file's name.
    static Url objectAddress(const Url& endpoint, const StorageSettings& settings, const std::string& id,
                             const std::string& fileName);
    // The MIME type an upload is sent with, and the check of step one: nothing when the file may
    // not be shared (no regular file, empty or too large, neither image nor movie). Reads the disk.
    static std::optional<std::string> shareableType(const std::string& path);

signals:
    // settings, available, busy or working changed.
    void changed();

private:
    explicit PersonalStorage(Dependencies dependencies);
    void refreshAvailability();
    std::optional<Url> endpoint(const StorageSettings& settings) const;

    Dependencies deps_;
    StorageSettings settings_;
    bool available_ = false;
    bool busy_ = false;
    bool working_ = false;
    // Answers of the availability check that a save or disconnect overtook are dropped.
    uint64_t generation_ = 0;
};

}  // namespace capture::app
