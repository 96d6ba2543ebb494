#pragma once
// A secret store in memory, for tests of what is kept where: items by (service, account), and a
// switch that makes every call fail as an unreachable store would.

#include <map>
#include <mutex>
#include <utility>

#include "Platform/Desktop/SecretStore.h"

namespace capture::test {

class FakeSecretStore : public platform::SecretStore {
public:
    using Key = std::pair<std::string, std::string>;

    bool contains(const std::string& service, const std::string& account) override {
        return read(service, account).has_value();
    }
    std::optional<std::string> read(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        check();
        auto it = items_.find({service, account});
        if (it == items_.end()) return std::nullopt;
        return it->second;
    }
    void write(const std::string& service, const std::string& account, const std::string& secret) override {
        std::lock_guard lock(mutex_);
        check();
        items_[{service, account}] = secret;
    }
    void remove(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        check();
        items_.erase({service, account});
    }
    void removeAll(const std::string& service) override {
        std::lock_guard lock(mutex_);
        check();
        std::erase_if(items_, [&service](const auto& item) { return item.first.first == service; });
    }

    std::map<Key, std::string> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    void setFailing(bool failing) {
        std::lock_guard lock(mutex_);
        failing_ = failing;
    }

private:
    void check() const {
        if (failing_) throw platform::SecretStoreError("the secret service is not running");
    }
    std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool failing_ = false;
};

}  // namespace capture::test
