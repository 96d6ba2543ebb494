#pragma once
// Opening at login. The desktop starts every entry of the XDG autostart folder
// ($XDG_CONFIG_HOME/autostart) when the user logs in; ours is "brisklet-capture.desktop" there.
// The state is always read from the file itself, so a change made in the desktop's own start-up
// settings (which deletes the file or marks it hidden) shows at the next read.
//
//   XdgAutostart login;
//   try { login.setEnabled(true); } catch (const std::exception& e) { show(e.what()); }
//   bool on = login.enabled();

#include <stdexcept>
#include <string>

namespace capture::platform {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    // True exactly when the desktop will start the program at login.
    virtual bool enabled() = 0;
    // Throws std::runtime_error with a Korean description when the entry cannot be written or removed.
    virtual void setEnabled(bool enabled) = 0;
};

class XdgAutostart : public LoginItem {
public:
    static constexpr const char* kFileName = "brisklet-capture.desktop";

    // `folder` empty: $XDG_CONFIG_HOME/autostart (under BRISKLET_CAPTURE_HOME when set). `program`
    // empty: this process's executable.
    explicit XdgAutostart(std::string folder = {}, std::string program = {});

    std::string path() const;
    bool enabled() override;
    void setEnabled(bool enabled) override;

    // The entry's text for a program path (quoted as the desktop entry format asks).
    static std::string entryText(const std::string& program);
    // Whether an entry's text asks to be started: not Hidden, not switched off by the desktop.
    static bool entryStarts(const std::string& text);

private:
    std::string folder_;
    std::string program_;
};

}  // namespace capture::platform
