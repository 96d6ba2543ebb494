// An upload of a large file to the S3-compatible test server on loopback (s3rver behind the
// signature-checking proxy), through the application's storage and through `curl -T` with a
// presigned address of the same kind, alternately:
//   AppStorageUpload [gigabytes]   (default 2)
// prints each run's time and throughput and our process's peak resident growth during the
// transfer, then the ratio of the throughputs.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "BriskletCapture/Sharing/PersonalStorage.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Uuid.h"
#include "CaptureCore/Sharing/S3Signature.h"
#include "Support/FakeSecretStore.h"
#include "Support/StoragePeers.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

long statusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

// The peak resident size counts from here on.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char** argv) {
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 2.0;
    test::TempDir dir;
    test::S3TestServer server;
    ::setenv("BRISKLET_TEST_STORAGE_ENDPOINT", server.endpoint().c_str(), 1);
    // A sparse file: the disk reads cost nothing, what is measured is the transfer.
    const std::string file = dir.path() + "/large.png";
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string("\x89PNG\r\n\x1a\n", 8);
    }
    const auto bytes = static_cast<off_t>(gigabytes * 1e9);
    if (::truncate(file.c_str(), bytes) != 0) return 1;

    auto main = std::make_shared<ManualExecutor>();
    MainActor::setExecutor(main);
    UserDefaults defaults(dir.path() + "/defaults.json");
    app::PersonalStorage::Dependencies deps;
    deps.defaults = &defaults;
    deps.secrets = std::make_shared<test::FakeSecretStore>();
    deps.background = std::make_shared<TaskPoolExecutor>();
    auto storage = app::PersonalStorage::create(std::move(deps));
    StorageSettings settings;
    settings.account = "0123456789abcdef0123456789abcdef";
    settings.bucket = server.options().bucket;
    const StorageCredentials keys(test::S3TestServer::kKeyID, server.options().secret);
    bool saved = false;
    storage->save(settings, keys, [&](std::exception_ptr error) { saved = !error; });
    while (!saved) {
        if (main->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    double oursBest = 0, curlBest = 0;
    for (int run = 0; run < 2; ++run) {
        resetPeak();
        const long before = statusKilobytes("VmRSS:");
        std::optional<app::AppBus::UploadResult> result;
        auto t0 = std::chrono::steady_clock::now();
        storage->upload(Url::fileURL(file), [&](app::AppBus::UploadResult r) { result = std::move(r); });
        while (!result) {
            if (main->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const long growth = statusKilobytes("VmHWM:") - before;
        if (!std::holds_alternative<Url>(*result)) {
            std::fprintf(stderr, "our upload failed\n");
            return 1;
        }
        oursBest = std::max(oursBest, double(bytes) / ours);
        std::printf("ours: %.2f s, %.0f MB/s, peak resident growth %.1f MB\n", ours, bytes / ours / 1e6,
                    growth / 1024.0);

        const auto object = Url::parse(server.endpoint() + "/" + settings.bucket + "/brisklet/" +
                                       Uuid::random().string() + "/large.png");
        const Url put = S3Signature::presign(*object, "PUT", "auto", keys, 3600, Date::systemNow());
        const std::string command = "curl -s -f -o /dev/null -H 'Content-Type: image/png' -H 'Expect:' -T '" + file +
                                    "' '" + put.absoluteString() + "'";
        t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        const double curl = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        curlBest = std::max(curlBest, double(bytes) / curl);
        std::printf("curl -T: %.2f s, %.0f MB/s\n", curl, bytes / curl / 1e6);
        // s3rver keeps every object on disk: make room for the next run.
        std::system(("rm -rf '" + server.dataFolder() + "/" + settings.bucket + "/brisklet'").c_str());
    }
    std::printf("best throughput: ours %.0f MB/s, curl %.0f MB/s, ratio %.2fx\n", oursBest / 1e6, curlBest / 1e6,
                oursBest / curlBest);
    MainActor::setExecutor(nullptr);
    return 0;
}
