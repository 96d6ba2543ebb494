// The camera and microphone groups of the toolbar: which device entry is checked (none for an
// unplugged stored device), what the switches and menus ask of the owner, the camera look stored
// through the write-back, the meter that comes only with a published microphone, and the meter's
// bar drawn in pixels on both sides of 0.9.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "BriskletCapture/Recording/Chrome/CaptureDeviceControls.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

const std::vector<CaptureDevice> kCameras = {{"usb-front", "HD Webcam"}, {"usb-back", "HD Webcam"}};
const std::vector<CaptureDevice> kMicrophones = {{"alsa_input.usb", "USB Mic"},
                                                 {"alsa_input.pci", "Built-in"}};

std::vector<QString> texts(QMenu* menu) {
    std::vector<QString> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

std::vector<bool> checks(const std::vector<QAction*>& actions) {
    std::vector<bool> out;
    for (QAction* a : actions) out.push_back(a->isChecked());
    return out;
}

TEST(DeviceMenuItems, ChecksOnlyTheStoredIdOrTheDefaultEntryWhenNoneIsStored) {
    struct Case {
        const char* name;
        std::vector<CaptureDevice> devices;
        std::optional<std::string> selected;
        std::vector<bool> checked;
    };
    const std::vector<Case> cases = {
        {"none stored", kCameras, std::nullopt, {true, false, false}},
        {"the second of two of one name", kCameras, "usb-back", {false, false, true}},
        {"unplugged", kCameras, "usb-gone", {false, false, false}},
        {"no devices, one stored", {}, "usb-gone", {false}},
        {"no devices", {}, std::nullopt, {true}},
    };
    for (const Case& c : cases) {
        const auto items = deviceMenuItems(QStringLiteral("기본 카메라"), c.devices, c.selected);
        std::vector<bool> checked;
        for (const auto& item : items) checked.push_back(item.checked);
        EXPECT_EQ(checked, c.checked) << c.name;
        ASSERT_EQ(items.size(), c.devices.size() + 1) << c.name;
        EXPECT_EQ(items[0].title, QStringLiteral("기본 카메라"));
        EXPECT_FALSE(items[0].id.has_value());
        for (size_t i = 0; i < c.devices.size(); ++i) {
            EXPECT_EQ(items[i + 1].title, QString::fromStdString(c.devices[i].name));
            EXPECT_EQ(items[i + 1].id, c.devices[i].id);
        }
    }
}

struct Controls : ::testing::Test {
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::unique_ptr<PreparationModel> model;
    std::vector<std::string> calls;

    RecordingPreferences stored() { return RecordingPreferences::box(defaults).load(); }
    void make(const std::function<void(RecordingPreferences&)>& seed = [](RecordingPreferences&) {}) {
        RecordingPreferences::box(defaults).update(seed);
        model = std::make_unique<PreparationModel>(&defaults);
        model->setCamera = [this](bool on) { calls.push_back(on ? "camera on" : "camera off"); };
        model->setMicrophone = [this](bool on) { calls.push_back(on ? "mic on" : "mic off"); };
        model->chooseCamera = [this](std::optional<std::string> id) {
            calls.push_back("camera " + id.value_or("-"));
        };
        model->chooseMicrophone = [this](std::optional<std::string> id) {
            calls.push_back("mic " + id.value_or("-"));
        };
        model->onPreferencesChanged = [this] { calls.push_back("changed"); };
    }
};

TEST_F(Controls, MenusWithoutDevicesHoldTheirDefaultEntryAndTheCameraLook) {
    make();
    CameraControl camera(*model);
    MicrophoneControl microphone(*model);
    EXPECT_EQ(texts(camera.menu()), (std::vector<QString>{QStringLiteral("기본 카메라"), QStringLiteral("—"),
                                                          QStringLiteral("모양"), QStringLiteral("크기"),
                                                          QStringLiteral("좌우 반전")}));
    EXPECT_EQ(
        texts(camera.shapeMenu()),
        (std::vector<QString>{QStringLiteral("직사각형"), QStringLiteral("정사각형"), QStringLiteral("원")}));
    EXPECT_EQ(texts(camera.sizeMenu()),
              (std::vector<QString>{QStringLiteral("작게"), QStringLiteral("중간"), QStringLiteral("크게")}));
    EXPECT_EQ(texts(microphone.menu()), std::vector<QString>{QStringLiteral("시스템 기본")});
    EXPECT_EQ(checks(camera.deviceActions()), std::vector<bool>{true});
    EXPECT_EQ(camera.menuButton()->toolTip(), QStringLiteral("카메라 선택"));
    EXPECT_EQ(microphone.menuButton()->toolTip(), QStringLiteral("마이크 선택"));

    // Devices arrive: listed in order between the default entry and the divider.
    camera.showDevices(kCameras);
    microphone.showDevices(kMicrophones);
    EXPECT_EQ(texts(camera.menu()),
              (std::vector<QString>{QStringLiteral("기본 카메라"), QStringLiteral("HD Webcam"),
                                    QStringLiteral("HD Webcam"), QStringLiteral("—"), QStringLiteral("모양"),
                                    QStringLiteral("크기"), QStringLiteral("좌우 반전")}));
    EXPECT_EQ(texts(microphone.menu()),
              (std::vector<QString>{QStringLiteral("시스템 기본"), QStringLiteral("USB Mic"),
                                    QStringLiteral("Built-in")}));
    // And one goes away.
    camera.showDevices({kCameras[1]});
    EXPECT_EQ(camera.deviceActions().size(), 2u);
    EXPECT_EQ(camera.items()[1].id, "usb-back");
}

TEST_F(Controls, AnUnpluggedStoredDeviceChecksNoEntryNotEvenTheDefault) {
    make([](RecordingPreferences& p) {
        p.cameraDevice = "usb-gone";
        p.microphoneDevice = "alsa_input.gone";
    });
    CameraControl camera(*model);
    MicrophoneControl microphone(*model);
    camera.showDevices(kCameras);
    microphone.showDevices(kMicrophones);
    EXPECT_EQ(checks(camera.deviceActions()), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(checks(microphone.deviceActions()), (std::vector<bool>{false, false, false}));

    // Plugged back in under the stored id: that entry, and only it, is checked.
    microphone.showDevices({kMicrophones[0], {"alsa_input.gone", "Headset"}});
    EXPECT_EQ(checks(microphone.deviceActions()), (std::vector<bool>{false, false, true}));
}

TEST_F(Controls, ChoosingADeviceAsksTheOwnerAndTheChecksFollowOnlyWhatItPublishes) {
    make([](RecordingPreferences& p) { p.cameraDevice = "usb-front"; });
    CameraControl camera(*model);
    camera.showDevices(kCameras);
    ASSERT_EQ(checks(camera.deviceActions()), (std::vector<bool>{false, true, false}));
    camera.deviceActions()[2]->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"camera usb-back"});
    EXPECT_EQ(checks(camera.deviceActions()), (std::vector<bool>{false, true, false}))
        << "nothing published yet";
    camera.deviceActions()[0]->trigger();
    EXPECT_EQ(calls.back(), "camera -");
    EXPECT_EQ(stored().cameraDevice, "usb-front") << "the toolbar never stores a device";

    // The owner stores the device and publishes it.
    RecordingPreferences p = model->preferences();
    p.cameraDevice = "usb-back";
    model->publishPreferences(p);
    camera.refresh();
    EXPECT_EQ(checks(camera.deviceActions()), (std::vector<bool>{false, false, true}));

    MicrophoneControl microphone(*model);
    microphone.showDevices(kMicrophones);
    microphone.deviceActions()[1]->trigger();
    EXPECT_EQ(calls.back(), "mic alsa_input.usb");
}

TEST_F(Controls, SwitchesPassTheNegatedPublishedValueToTheOwnerAndChangeNothingThemselves) {
    make();
    CameraControl camera(*model);
    MicrophoneControl microphone(*model);
    EXPECT_EQ(camera.toggle()->symbol(), "video.slash");
    EXPECT_EQ(camera.toggle()->toolTip(), QStringLiteral("카메라 켜기"));
    EXPECT_EQ(microphone.toggle()->symbol(), "mic.slash");
    EXPECT_EQ(microphone.toggle()->toolTip(), QStringLiteral("마이크 켜기"));
    EXPECT_TRUE(microphone.meter()->isHidden());

    camera.toggle()->click();
    microphone.toggle()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"camera on", "mic on"}));
    EXPECT_FALSE(stored().camera);
    EXPECT_FALSE(stored().microphone);
    EXPECT_TRUE(microphone.meter()->isHidden()) << "the switch alone shows no meter";
    const int narrow = microphone.sizeHint().width();

    // The owner turns both on and publishes.
    RecordingPreferences p = model->preferences();
    p.camera = p.microphone = true;
    model->publishPreferences(p);
    camera.refresh();
    microphone.refresh();
    EXPECT_EQ(camera.toggle()->symbol(), "video.fill");
    EXPECT_EQ(camera.toggle()->toolTip(), QStringLiteral("카메라 끄기"));
    EXPECT_TRUE(camera.toggle()->isActive());
    EXPECT_EQ(microphone.toggle()->symbol(), "mic.fill");
    EXPECT_EQ(microphone.toggle()->accessibleName(), QStringLiteral("마이크 끄기"));
    EXPECT_FALSE(microphone.meter()->isHidden());
    EXPECT_GT(microphone.sizeHint().width(), narrow);
    calls.clear();
    camera.toggle()->click();
    microphone.toggle()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"camera off", "mic off"}));
}

TEST_F(Controls, TheCameraLookIsStoredThenTheOwnerReappliesTheStoredCameraEvenWhenOff) {
    make([](RecordingPreferences& p) { p.cameraDevice = "usb-front"; });
    CameraControl camera(*model);
    struct Case {
        std::function<void()> choose;
        std::function<bool(const RecordingPreferences&)> stored;
    };
    auto entry = [](QMenu* menu, const char* text) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        return static_cast<QAction*>(nullptr);
    };
    const std::vector<Case> cases = {
        {[&] { entry(camera.sizeMenu(), "크게")->trigger(); },
         [](const RecordingPreferences& p) { return p.cameraSize == CameraSize::large; }},
        {[&] { entry(camera.shapeMenu(), "원")->trigger(); },
         [](const RecordingPreferences& p) { return p.cameraShape == CameraShape::circle; }},
        {[&] { camera.mirrorAction()->trigger(); },
         [](const RecordingPreferences& p) { return p.cameraMirror; }},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.choose();
        EXPECT_TRUE(c.stored(stored()));
        EXPECT_TRUE(c.stored(model->preferences()));
        EXPECT_EQ(calls, (std::vector<std::string>{"changed", "camera usb-front"}));
    }
    EXPECT_FALSE(stored().camera);
    EXPECT_TRUE(entry(camera.sizeMenu(), "크게")->isChecked());
    EXPECT_FALSE(entry(camera.sizeMenu(), "중간")->isChecked());
    EXPECT_TRUE(camera.mirrorAction()->isChecked());
    camera.mirrorAction()->trigger();
    EXPECT_FALSE(stored().cameraMirror);
}

// A meter on a clock of the test's own.
struct Meter : ::testing::Test {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    LevelMeter meter{nullptr, UiTiming{scheduler->clock(), scheduler}};

    QColor drawnAt(double fraction) {
        QImage image(meter.size() * 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(4);
        image.fill(Qt::transparent);
        meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(int(fraction * image.width()), image.height() / 2);
    }
};

TEST_F(Meter, TheBarTurnsOrangeAboveNineTenthsAndFillsItsClampedShare) {
    EXPECT_EQ(meter.size(), QSize(34, 6));
    struct Case {
        float level;
        double fraction;
        bool orange;
    };
    const std::vector<Case> cases = {
        {0.9f, 0.9, false}, {0.91f, 0.91, true}, {1.5f, 1.0, true},
        {-0.2f, 0, false},  {0.5f, 0.5, false},  {std::numeric_limits<float>::quiet_NaN(), 0, false},
    };
    const QColor orange(255, 149, 0);
    for (const Case& c : cases) {
        EXPECT_NEAR(LevelMeter::fillFraction(c.level), c.fraction, 1e-6) << c.level;
        EXPECT_EQ(LevelMeter::barColor(c.level), c.orange ? orange : Theme::accent()) << c.level;
        meter.setLevel(c.level);
        scheduler->advance(0.1);
        EXPECT_NEAR(meter.shownFraction(), c.fraction, 1e-6) << c.level;
        if (c.fraction > 0.2) {
            const QColor bar = drawnAt(c.fraction / 2);
            const QColor want = c.orange ? orange : Theme::accent();
            EXPECT_NEAR(bar.red(), want.red(), 2) << c.level;
            EXPECT_NEAR(bar.green(), want.green(), 2) << c.level;
            EXPECT_NEAR(bar.blue(), want.blue(), 2) << c.level;
        }
        if (c.fraction < 0.8) {
            // Past the bar only the faint track.
            EXPECT_LT(drawnAt((c.fraction + 1) / 2).alpha(), 60) << c.level;
        }
    }
}

TEST_F(Meter, ANewLevelIsReachedLinearlyOverEightHundredthsOfASecond) {
    meter.setLevel(0.8f);
    scheduler->advance(0.1);
    meter.setLevel(0.2f);
    EXPECT_NEAR(meter.shownFraction(), 0.8, 1e-6);
    scheduler->clock()->advance(0.02);
    EXPECT_NEAR(meter.shownFraction(), 0.65, 1e-6);
    scheduler->clock()->advance(0.02);
    EXPECT_NEAR(meter.shownFraction(), 0.5, 1e-6);
    scheduler->advance(0.05);
    EXPECT_NEAR(meter.shownFraction(), 0.2, 1e-6);
}

TEST_F(Controls, TheMicrophoneMeterFollowsThePublishedLevel) {
    make([](RecordingPreferences& p) { p.microphone = true; });
    MicrophoneControl microphone(*model);
    EXPECT_FALSE(microphone.meter()->isHidden());
    EXPECT_EQ(microphone.meter()->toolTip(), QStringLiteral("입력 레벨"));
    model->publishMicLevel(0.95f);
    microphone.showLevel();
    EXPECT_EQ(microphone.meter()->level(), 0.95f);
}

}  // namespace
