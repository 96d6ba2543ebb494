// The toolbar's model on a defaults file of the test's own: what it starts with, the write-back
// that starts from the stored value whatever the published copy says, the camera look that asks
// the owner to re-apply the camera, and the store it follows when someone else writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "BriskletCapture/Recording/PreparationModel.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

struct Model : ::testing::Test {
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    SettingsBox<RecordingPreferences> box() { return RecordingPreferences::box(defaults); }
    RecordingPreferences stored() { return box().load(); }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(Model, StartsFromTheStoredPreferencesReadOnceWithCallbacksThatDoNothing) {
    box().update([](RecordingPreferences& p) {
        p.fps = 60;
        p.cameraDevice = "cam-1";
    });
    PreparationModel model(&defaults);
    EXPECT_EQ(model.mode(), PreparationModel::Mode::region);
    EXPECT_EQ(model.output(), RecordingOutput::video);
    EXPECT_EQ(model.micLevel(), 0.0f);
    EXPECT_TRUE(model.sizeText().isEmpty());
    EXPECT_TRUE(model.canSwitchToWindow());
    EXPECT_EQ(model.preferences(), stored());

    // Before an owner installs anything, every callback may be called and nothing happens, while
    // a write-back still stores and publishes.
    model.cancel();
    model.screenshot();
    model.chooseMode(PreparationModel::Mode::window);
    model.setOutput(RecordingOutput::gif);
    model.setCamera(true);
    model.setMicrophone(true);
    model.chooseCamera(std::nullopt);
    model.chooseMicrophone(std::string("mic"));
    model.record();
    model.writeBackCameraLook([](RecordingPreferences& p) { p.cameraShape = CameraShape::circle; });
    EXPECT_EQ(model.output(), RecordingOutput::video);
    EXPECT_EQ(model.mode(), PreparationModel::Mode::region);
    EXPECT_EQ(stored().cameraShape, CameraShape::circle);
    EXPECT_EQ(model.preferences().cameraShape, CameraShape::circle);
    EXPECT_FALSE(stored().camera);
    EXPECT_EQ(stored().cameraDevice, "cam-1");
}

TEST_F(Model, EveryWriteOfAPublishedValueNotifiesEvenWhenItIsTheSame) {
    PreparationModel model(&defaults);
    int changes = 0, levels = 0;
    QObject::connect(&model, &PreparationModel::changed, [&] { ++changes; });
    QObject::connect(&model, &PreparationModel::micLevelChanged, [&] { ++levels; });
    model.publishMicLevel(0.5f);
    model.publishMicLevel(0.5f);
    model.publishMode(PreparationModel::Mode::display);
    model.publishOutput(RecordingOutput::gif);
    model.publishSizeText(QStringLiteral("1920 × 1080"));
    model.publishCanSwitchToWindow(false);
    model.publishPreferences(model.preferences());
    EXPECT_EQ(levels, 2);
    EXPECT_EQ(changes, 7);
    EXPECT_EQ(model.micLevel(), 0.5f);
    EXPECT_EQ(model.mode(), PreparationModel::Mode::display);
    EXPECT_EQ(model.output(), RecordingOutput::gif);
    EXPECT_EQ(model.sizeText(), QStringLiteral("1920 × 1080"));
    EXPECT_FALSE(model.canSwitchToWindow());
}

TEST_F(Model, AWriteBackChangesOneFieldOfTheStoredValueAndPublishesTheOtherDifferencesToo) {
    PreparationModel model(&defaults);
    int changed = 0;
    model.onPreferencesChanged = [&] { ++changed; };
    // The settings window stored a format and a frame rate the published copy does not have.
    box().update([](RecordingPreferences& p) {
        p.format = RecordingFileFormat::mov;
        p.fps = 60;
    });
    ASSERT_EQ(model.preferences().format, RecordingFileFormat::mp4);
    const bool wasOn = model.preferences().systemAudio;

    model.writeBack([](RecordingPreferences& p) { p.systemAudio = !p.systemAudio; });
    RecordingPreferences expected;
    expected.format = RecordingFileFormat::mov;
    expected.fps = 60;
    expected.systemAudio = !wasOn;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(model.preferences(), expected);
    EXPECT_EQ(changed, 1);

    // Its own write reaches the model again through the store: no second report.
    settle();
    EXPECT_EQ(changed, 1);
}

TEST_F(Model, ACameraLookChangeIsStoredThenTheOwnerIsAskedForTheStoredDeviceOnOrOff) {
    box().update([](RecordingPreferences& p) { p.cameraDevice = "usb-cam"; });
    PreparationModel model(&defaults);
    std::vector<std::string> calls;
    model.onPreferencesChanged = [&] { calls.push_back("changed"); };
    model.chooseCamera = [&](std::optional<std::string> id) {
        calls.push_back("camera " + id.value_or("default"));
        // The owner sees the new look already published.
        EXPECT_EQ(model.preferences().cameraSize, CameraSize::large);
    };
    ASSERT_FALSE(model.preferences().camera);
    model.writeBackCameraLook([](RecordingPreferences& p) { p.cameraSize = CameraSize::large; });
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "camera usb-cam"}));
    EXPECT_EQ(stored().cameraSize, CameraSize::large);
    EXPECT_FALSE(stored().camera);
}

TEST_F(Model, AChangeStoredElsewhereIsPublishedAndReportedOnceTheMainThreadTurns) {
    PreparationModel model(&defaults);
    int changed = 0, published = 0;
    model.onPreferencesChanged = [&] { ++changed; };
    QObject::connect(&model, &PreparationModel::preferencesChanged, [&] { ++published; });
    box().update([](RecordingPreferences& p) { p.maxResolution = RecordingMaxResolution::hd720; });
    EXPECT_EQ(model.preferences().maxResolution, RecordingMaxResolution::auto_)
        << "not inside the writer's call";
    settle();
    EXPECT_EQ(model.preferences().maxResolution, RecordingMaxResolution::hd720);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(published, 1);

    // A write of another key, or one that stores what is published already, changes nothing.
    defaults.setBool("recording.other", true);
    box().save(model.preferences());
    settle();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(published, 1);
}

TEST_F(Model, AModelGoneBeforeTheStoreWritesHearsNothing) {
    auto model = std::make_unique<PreparationModel>(&defaults);
    bool called = false;
    model->onPreferencesChanged = [&] { called = true; };
    box().update([](RecordingPreferences& p) { p.fps = 60; });
    model.reset();  // the queued look at the store is dropped with it
    box().update([](RecordingPreferences& p) { p.fps = 30; });
    settle();
    EXPECT_FALSE(called);
}

}  // namespace
