// The settings window's capture, after-capture, cards and text-recognition panes and the window
// backdrop preview, on fakes: every control writes one field through the store, the filters and
// list rules, what shows and hides, and what the sketches draw.
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "FirstLaunchFixture.h"

using namespace capture;
using namespace capture::app;
using Style = WindowBackdrop::Style;
using Action = ToolbarButtonSetting::Action;

namespace {

class PanesTest : public test::FirstLaunchTest {
protected:
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<CaptureSettingsView> view;
    std::vector<std::pair<CapturePreferences, CapturePreferences>> reported;
    std::vector<std::string> installed = {"ko-KR", "en-US", "ja-JP", "zh-Hans", "zh-Hant"};

    void TearDown() override { setWritableImageTypeIdentifiersForTesting({}); }

    void open(const std::string& pane = "capture") {
        view.reset();
        store = std::make_unique<SettingsStore>(pane, CapturePreferences::box(defaults).load(), &defaults);
        store->onPreferencesChange = [this](const CapturePreferences& from, const CapturePreferences& to) {
            reported.emplace_back(from, to);
        };
        SettingsServices s;
        s.store = store.get();
        s.shortcuts = shortcuts.get();
        s.permissions = permissions.get();
        s.captureFolder = folder;
        s.background = std::make_shared<test::InlineExecutor>();
        s.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
            done(SystemNotifier::AuthorizationStatus::authorized);
        };
        s.systemShortcuts = [this] { return systemKeys; };
        s.recognitionLanguages = [this] { return installed; };
        s.supportFolder = dir.file("support");
        view = std::make_unique<CaptureSettingsView>(std::move(s));
    }
    // Through the window's store once it is open, else into the stored value it will open on.
    void change(const std::function<void(CapturePreferences&)>& edit) {
        if (store) store->update(edit);
        else CapturePreferences::update(defaults, edit);
    }
    const CapturePreferences& prefs() const { return store->preferences(); }
    CaptureSettingsPane& capturePane() { return *view->pane<CaptureSettingsPane>(); }
    AfterCaptureSettingsPane& afterPane() { return *view->pane<AfterCaptureSettingsPane>(); }
    CardSettingsPane& cardPane() { return *view->pane<CardSettingsPane>(); }
    OcrSettingsPane& ocrPane() { return *view->pane<OcrSettingsPane>(); }

    static void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    }
    static std::vector<std::string> letters(const CapturePreferences& p) {
        std::vector<std::string> out;
        for (const ToolbarButtonSetting& b : p.toolbarButtons) out.push_back(b.letter);
        return out;
    }
};

QColor pixel(QWidget& widget, QPoint at) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.pixelColor(at);
}

}  // namespace

// MARK: the window

TEST_F(PanesTest, PanesAreBuiltWhenFirstShownAndFollowTheStoreFromThen) {
    open("general");
    EXPECT_TRUE(view->built("general"));
    for (const char* id : {"capture", "after", "cards", "ocr", "menubar", "shortcuts", "permissions"})
        EXPECT_FALSE(view->built(id)) << id << " waits until it is shown";
    change([](CapturePreferences& p) { p.cursor = true; });
    view->paneButton("capture")->click();
    ASSERT_TRUE(view->built("capture"));
    EXPECT_EQ(view->currentPane(), &capturePane());
    EXPECT_EQ(view->header(), QStringLiteral("캡처"));
    EXPECT_TRUE(capturePane().toggle(QStringLiteral("커서 포함"))->isChecked()) << "a new pane reads the current values";
    change([](CapturePreferences& p) { p.cursor = false; });
    EXPECT_FALSE(capturePane().toggle(QStringLiteral("커서 포함"))->isChecked()) << "and follows later changes";
}

TEST_F(PanesTest, NoShownTextNamesAMacPlaceOrKey) {
    open();
    const std::vector<std::string> foreign = {"⌘", "⌥", "⌃", "⇧", "Mac", "Finder", "macOS"};
    std::vector<QString> texts;
    for (QWidget* pane : std::initializer_list<QWidget*>{&capturePane(), &afterPane(), &cardPane(), &ocrPane()}) {
        for (QLabel* label : pane->findChildren<QLabel*>()) texts.push_back(label->text());
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
            texts.push_back(button->text());
            texts.push_back(button->toolTip());
        }
        for (QMenu* menu : pane->findChildren<QMenu*>())
            for (QAction* action : menu->actions()) texts.push_back(action->text());
    }
    change([](CapturePreferences& p) { p.ocrLanguages.clear(); });
    texts.push_back(ocrPane().languagesSubtitle()->text());
    setWritableImageTypeIdentifiersForTesting([] { return std::vector<std::string>{"public.png"}; });
    for (CaptureImageFormat format : CaptureImageFormat::allCases())
        texts.push_back(CaptureSettingsPane::formatTitle(format, false));
    for (const QString& text : texts)
        for (const std::string& word : foreign)
            EXPECT_FALSE(text.contains(QString::fromStdString(word))) << text.toStdString();
}

// MARK: capture pane

TEST(CaptureSettingsRules, TheWindowToggleKeyIsTheLastLetterOrNumberUpperCased) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("b"), QStringLiteral("B")},  {QStringLiteral("ab"), QStringLiteral("B")},
        {QStringLiteral("1"), QStringLiteral("1")},  {QStringLiteral("a-"), QStringLiteral("A")},
        {QStringLiteral("x 9 ."), QStringLiteral("9")}, {QStringLiteral("é"), QStringLiteral("É")},
        {QStringLiteral("가"), QStringLiteral("가")},  {QStringLiteral("a𝐳"), QStringLiteral("𝐳")},  // beyond 16 bits
        {QStringLiteral("-"), std::nullopt},          {QStringLiteral(" "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CaptureSettingsPane::toggleKey(text), expected) << text.toStdString();
}

TEST_F(PanesTest, TheToggleKeyFieldStoresOnlyALetterOrNumberAndShowsTheStoredKey) {
    open();
    QLineEdit* field = capturePane().toggleKeyField();
    EXPECT_EQ(field->text(), QStringLiteral("A"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("A"));
    type(field, QStringLiteral("Ab"));
    EXPECT_EQ(prefs().windowToggleKey, "B");
    EXPECT_EQ(field->text(), QStringLiteral("B"));
    const size_t writes = reported.size();
    for (const QString& text : {QStringLiteral("-"), QString()}) {
        type(field, text);
        EXPECT_EQ(prefs().windowToggleKey, "B") << text.toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("B")) << "the field shows the stored key again";
    }
    EXPECT_EQ(reported.size(), writes);
}

TEST_F(PanesTest, TheFormatMenuOffersEveryFormatAndMarksThoseThisComputerCannotWrite) {
    setWritableImageTypeIdentifiersForTesting([] { return std::vector<std::string>{"public.png", "public.jpeg"}; });
    open();
    SettingsBlocks::MenuControl* menu = capturePane().formatMenu();
    EXPECT_EQ(menu->text(), QStringLiteral("PNG"));
    const std::vector<QString> titles = menu->itemTitles();
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles[0], QStringLiteral("✓ PNG"));
    EXPECT_EQ(titles[1], QStringLiteral("JPEG"));
    EXPECT_TRUE(titles[5].endsWith(QStringLiteral(" (이 컴퓨터에서는 PNG로 저장)"))) << titles[5].toStdString();
    EXPECT_FALSE(titles[4].endsWith(QStringLiteral("PNG로 저장)"))) << "WebP is written by the application itself";
    menu->trigger(titles[1]);
    EXPECT_EQ(prefs().format, "jpeg");
    EXPECT_EQ(menu->text(), QStringLiteral("JPEG"));
    EXPECT_EQ(menu->itemTitles()[1], QStringLiteral("✓ JPEG"));
    menu->trigger(menu->itemTitles()[5]);
    EXPECT_EQ(prefs().format, "tiff") << "a format this computer cannot write can still be chosen";
}

TEST_F(PanesTest, EachCaptureToggleWritesItsOwnFieldOnly) {
    open();
    const std::pair<const char*, bool CapturePreferences::*> toggles[] = {
        {"커서 포함", &CapturePreferences::cursor},
        {"영역 선택 동안 화면 멈춤", &CapturePreferences::freeze},
        {"전체 화면 캡처 시 화면마다 따로 저장", &CapturePreferences::allDisplays},
        {"스크린샷에 브리스클릿 캡처 창 포함", &CapturePreferences::includeOwnApp},
        {"바탕화면 아이콘 숨기기", &CapturePreferences::hideDesktopIcons},
        {"바탕화면 위젯 숨기기", &CapturePreferences::hideWidgets},
        {"피사체 추출 시 피사체에 맞춰 자르기", &CapturePreferences::cutoutAutoCrop},
        {"선택 영역 바깥 어둡게", &CapturePreferences::showSelectionOverlay},
        {"포인터 아래 창 자동 표시", &CapturePreferences::autoDetectWindows},
        {"처음부터 돋보기 표시", &CapturePreferences::magnifierByDefault},
        {"확대 방향 반대로", &CapturePreferences::magnifierInverted},
        {"색 패널 표시", &CapturePreferences::magnifierColorPanel},
        {"창 그림자 포함", &CapturePreferences::shadows},
    };
    for (const auto& [text, field] : toggles) {
        QCheckBox* box = capturePane().toggle(QString::fromUtf8(text));
        ASSERT_NE(box, nullptr) << text;
        EXPECT_EQ(box->isChecked(), prefs().*field) << text;
        CapturePreferences expected = prefs();
        expected.*field = !(expected.*field);
        box->click();
        EXPECT_EQ(prefs(), expected) << text;
        EXPECT_EQ(box->isChecked(), expected.*field) << text;
    }
    EXPECT_EQ(CapturePreferences::box(defaults).load(), prefs()) << "every change was saved";
}

TEST_F(PanesTest, TheTimerStepperStaysWithinOneToTenSeconds) {
    open();
    SettingsBlocks::Stepper* timer = capturePane().timerStepper();
    EXPECT_EQ(timer->text(), QStringLiteral("타이머 3초"));
    for (int i = 0; i < 12; ++i) timer->stepUp();
    EXPECT_EQ(prefs().timer, 10);
    EXPECT_EQ(timer->text(), QStringLiteral("타이머 10초"));
    for (int i = 0; i < 12; ++i) timer->stepDown();
    EXPECT_EQ(prefs().timer, 1);
}

TEST_F(PanesTest, ElementDetectionNeedsWindowDetectionAndOffersAccessibilityOnlyWhenMissing) {
    change([](CapturePreferences& p) { p.detectElements = true; });
    accessibility->enabled = false;
    open();
    CaptureSettingsPane& pane = capturePane();
    QCheckBox* elements = pane.toggle(QStringLiteral("버튼·메뉴 같은 세부 요소도 감지"));
    EXPECT_FALSE(elements->isEnabled()) << "window detection is off";
    EXPECT_TRUE(elements->isChecked()) << "a disabled control keeps its value";
    EXPECT_FALSE(pane.accessibilityButton()->isHidden()) << "detection is on and the bus is off";
    pane.toggle(QStringLiteral("포인터 아래 창 자동 표시"))->click();
    EXPECT_TRUE(elements->isEnabled());
    pane.accessibilityButton()->click();
    EXPECT_FALSE(settings->opened.empty()) << "asked for access, which opened the desktop's page";
    accessibility->enabled = true;
    view->refresh();
    EXPECT_TRUE(pane.accessibilityButton()->isHidden()) << "the state is read again";
    accessibility->enabled = false;
    elements->click();
    EXPECT_FALSE(prefs().detectElements);
    EXPECT_TRUE(pane.accessibilityButton()->isHidden()) << "detection off needs no access";
}

TEST_F(PanesTest, SegmentsStoreTheirExactValuesAndAnUnknownOneHighlightsNone) {
    change([](CapturePreferences& p) { p.magnifierSize = 150; });
    open();
    SettingsBlocks::Segmented* size = capturePane().magnifierSizePicker();
    EXPECT_EQ(size->current(), -1);
    for (QAbstractButton* segment : size->segments()) EXPECT_FALSE(segment->isChecked());
    const int64_t values[] = {128, 160, 200};
    for (int i : {2, 0, 1}) {
        size->segments()[size_t(i)]->click();
        EXPECT_EQ(prefs().magnifierSize, values[i]);
        EXPECT_EQ(size->current(), i);
    }
    capturePane().sizeUnitPicker()->segments()[1]->click();
    EXPECT_TRUE(prefs().sizeInPixels);
}

TEST_F(PanesTest, TheBackdropStyleDecidesWhichControlsShow) {
    open();
    CaptureSettingsPane& pane = capturePane();
    struct Case {
        Style style;
        bool color, swatches, steppers;
    };
    const Case cases[] = {{Style::transparent, false, false, false},
                          {Style::solid, true, false, true},
                          {Style::gradient, false, true, true},
                          {Style::wallpaper, false, false, true}};
    for (const Case& c : cases) {
        pane.stylePicker()->segments()[size_t(c.style)]->click();
        EXPECT_EQ(prefs().windowBackdrop.style, c.style);
        EXPECT_EQ(!pane.colorRow()->isHidden(), c.color) << int(c.style);
        EXPECT_EQ(!pane.swatchGrid()->isHidden(), c.swatches) << int(c.style);
        EXPECT_EQ(!pane.steppersRow()->isHidden(), c.steppers) << int(c.style);
    }
}

TEST_F(PanesTest, SwatchesStepsAndTheColourWellWriteTheBackdrop) {
    change([](CapturePreferences& p) {
        p.windowBackdrop.style = Style::gradient;
        p.windowBackdrop.gradientIndex = 99;
    });
    open();
    CaptureSettingsPane& pane = capturePane();
    ASSERT_EQ(pane.swatchButtons().size(), 16u);
    for (QAbstractButton* swatch : pane.swatchButtons()) EXPECT_FALSE(swatch->isChecked()) << "99 is no swatch";
    EXPECT_EQ(pane.swatchButtons()[6]->toolTip(), QStringLiteral("밤"));
    pane.swatchButtons()[6]->click();
    EXPECT_EQ(prefs().windowBackdrop.gradientIndex, 6);
    EXPECT_TRUE(pane.swatchButtons()[6]->isChecked());
    pane.swatchButtons()[6]->click();
    EXPECT_TRUE(pane.swatchButtons()[6]->isChecked()) << "clicking the chosen swatch keeps it chosen";

    SettingsBlocks::Stepper* padding = pane.paddingStepper();
    SettingsBlocks::Stepper* corner = pane.cornerStepper();
    EXPECT_EQ(padding->text(), QStringLiteral("여백 48pt"));
    padding->stepUp();
    EXPECT_EQ(prefs().windowBackdrop.padding, 56);
    for (int i = 0; i < 30; ++i) padding->stepUp();
    EXPECT_EQ(prefs().windowBackdrop.padding, 160);
    for (int i = 0; i < 30; ++i) corner->stepDown();
    EXPECT_EQ(prefs().windowBackdrop.cornerRadius, 0);
    corner->stepUp();
    EXPECT_EQ(prefs().windowBackdrop.cornerRadius, 2);
    change([](CapturePreferences& p) { p.windowBackdrop.cornerRadius = 7.9; });
    EXPECT_EQ(corner->text(), QStringLiteral("모서리 7pt")) << "the fraction is dropped, not rounded";

    const size_t before = reported.size();
    pane.pickColor(QColor::fromHsvF(0, 1, 1));  // pure red, given in another colour model
    ASSERT_EQ(reported.size(), before + 3) << "one write per component";
    EXPECT_DOUBLE_EQ(prefs().windowBackdrop.red, 1);
    EXPECT_DOUBLE_EQ(prefs().windowBackdrop.green, 0);
    EXPECT_DOUBLE_EQ(prefs().windowBackdrop.blue, 0);
    pane.pickColor(QColor());
    EXPECT_EQ(reported.size(), before + 3) << "a colour without an sRGB form changes nothing";
}

TEST_F(PanesTest, TheColourWellOpensTheColourDialogOnTheStoredColour) {
    change([](CapturePreferences& p) { p.windowBackdrop.style = Style::solid; });
    open();
    capturePane().colorWell()->click();
    auto* dialog = capturePane().findChild<QColorDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor().red(), qRound(0.467 * 255));
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    dialog->setCurrentColor(QColor(10, 200, 30));
    dialog->accept();
    EXPECT_NEAR(prefs().windowBackdrop.green, 200 / 255.0, 1e-6);
}

// MARK: backdrop preview

TEST(WindowBackdropPreview, TheWindowsSizeAndCornerFollowTheStyleAndRadius) {
    struct Case {
        Style style;
        double cornerRadius;
        QSizeF window;
        double radius;
    };
    const Case cases[] = {
        {Style::transparent, 10, {92, 60}, 6}, {Style::transparent, 40, {92, 60}, 6},
        {Style::solid, 10, {68, 44}, 3},       {Style::gradient, 40, {68, 44}, 12},
        {Style::wallpaper, 60, {68, 44}, 12},  {Style::solid, 0, {68, 44}, 0},
    };
    for (const Case& c : cases) {
        WindowBackdrop backdrop;
        backdrop.style = c.style;
        backdrop.cornerRadius = c.cornerRadius;
        const auto layout = WindowBackdropPreview::layout(backdrop);
        EXPECT_EQ(layout.window, c.window) << int(c.style) << " " << c.cornerRadius;
        EXPECT_NEAR(layout.windowRadius, c.radius, 1e-9) << int(c.style) << " " << c.cornerRadius;
        backdrop.padding = 160;
        EXPECT_EQ(WindowBackdropPreview::layout(backdrop).window, c.window) << "padding changes nothing";
    }
}

TEST(WindowBackdropPreview, AGradientIndexOutsideTheTableTakesTheNearestEnd) {
    WindowBackdrop backdrop;
    backdrop.style = Style::gradient;
    for (const auto& [index, entry] : {std::pair<int64_t, size_t>{99, 15}, {-3, 0}, {4, 4}}) {
        backdrop.gradientIndex = index;
        const auto layout = WindowBackdropPreview::layout(backdrop);
        EXPECT_NEAR(layout.start.redF(), backdropGradients[entry].start.r, 1e-3) << index;
        EXPECT_NEAR(layout.end.blueF(), backdropGradients[entry].end.b, 1e-3) << index;
    }
    backdrop.style = Style::wallpaper;
    const auto wallpaper = WindowBackdropPreview::layout(backdrop);
    EXPECT_NEAR(wallpaper.start.alphaF(), 0.8, 1e-3);
    EXPECT_NEAR(wallpaper.end.alphaF(), 0.9, 1e-3);
    EXPECT_NEAR(wallpaper.start.greenF(), backdropGradients[0].start.g, 1e-3) << "the first gradient stands in";
}

TEST(WindowBackdropPreview, PaintsTheBackdropAroundTheSmallerWindow) {
    WindowBackdropPreview preview;
    WindowBackdrop backdrop;
    backdrop.style = Style::solid;
    backdrop.red = 1;
    backdrop.green = 0;
    backdrop.blue = 0;
    preview.setBackdrop(backdrop);
    // Just inside the frame, and at x = 16: outside the 68-wide window, inside the 92-wide one.
    EXPECT_EQ(pixel(preview, {10, 38}), QColor(255, 0, 0));
    EXPECT_EQ(pixel(preview, {16, 38}), QColor(255, 0, 0));
    EXPECT_NE(pixel(preview, {56, 38}), QColor(255, 0, 0)) << "the window covers the middle";
    backdrop.style = Style::transparent;
    preview.setBackdrop(backdrop);
    EXPECT_NE(pixel(preview, {16, 38}).rgb(), pixel(preview, {5, 38}).rgb()) << "the larger window reaches x = 16";
}

// MARK: after-capture pane

TEST_F(PanesTest, TheGridOffersRecordingTogglesForTheCardAndPasteboardOnly) {
    open("after");
    AfterCaptureSettingsPane& pane = afterPane();
    const std::pair<const char*, std::pair<bool CapturePreferences::*, bool CapturePreferences::*>> rows[] = {
        {"카드 표시", {&CapturePreferences::showCard, &CapturePreferences::recordingCard}},
        {"클립보드에 복사", {&CapturePreferences::copy, &CapturePreferences::recordingCopy}},
        {"저장 폴더에 저장", {&CapturePreferences::save, nullptr}},
        {"편집기 열기", {&CapturePreferences::openEditor, nullptr}},
    };
    for (const auto& [title, fields] : rows) {
        const QString row = QString::fromUtf8(title);
        for (bool recording : {false, true}) {
            bool CapturePreferences::*field = recording ? fields.second : fields.first;
            QCheckBox* box = pane.gridToggle(row, recording);
            ASSERT_EQ(box != nullptr, field != nullptr) << title << recording;
            if (!box) continue;
            CapturePreferences expected = prefs();
            expected.*field = !(expected.*field);
            box->click();
            EXPECT_EQ(prefs(), expected) << title << recording;
        }
    }
    EXPECT_EQ(pane.gridText(QStringLiteral("저장 폴더에 저장"))->text(), QStringLiteral("항상"));
    EXPECT_EQ(pane.gridText(QStringLiteral("편집기 열기"))->text(), QStringLiteral("—"));
    EXPECT_TRUE(prefs().recordingSave) << "the pane has no control for it";
}

TEST_F(PanesTest, ClipboardMenusLabelTheStoredChoiceAndMarkOnlyAKnownOne) {
    change([](CapturePreferences& p) { p.editorClipboard = "sometimes"; });
    open("after");
    SettingsBlocks::MenuControl* menu = afterPane().editorClipboardMenu();
    EXPECT_EQ(menu->text(), QStringLiteral("물어보기"));
    EXPECT_EQ(menu->itemTitles(), (std::vector<QString>{QStringLiteral("물어보기"), QStringLiteral("자동으로 불러오기"),
                                                         QStringLiteral("아무것도 안 함")}))
        << "an unknown value marks no item";
    menu->trigger(QStringLiteral("아무것도 안 함"));
    EXPECT_EQ(prefs().editorClipboard, "never");
    EXPECT_EQ(menu->text(), QStringLiteral("아무것도 안 함"));
    EXPECT_EQ(menu->itemTitles()[2], QStringLiteral("✓ 아무것도 안 함"));

    SettingsBlocks::MenuControl* content = afterPane().clipboardContentMenu();
    EXPECT_EQ(content->text(), QStringLiteral("이미지와 파일"));
    content->trigger(QStringLiteral("이미지만"));
    EXPECT_FALSE(prefs().copyFileAlongsideImage);
    EXPECT_EQ(content->itemTitles(), (std::vector<QString>{QStringLiteral("이미지와 파일"), QStringLiteral("✓ 이미지만")}));
}

TEST_F(PanesTest, TheDoubleClickMenuNeverOffersRecordingActions) {
    change([](CapturePreferences& p) { p.toolbarDoubleClick.reset(); });
    open("after");
    SettingsBlocks::MenuControl* menu = afterPane().doubleClickMenu();
    EXPECT_EQ(menu->text(), QStringLiteral("없음"));
    const std::vector<QString> expected = {
        QStringLiteral("✓ 없음"), QStringLiteral("스크린샷"), QStringLiteral("복사"),  QStringLiteral("저장"),
        QStringLiteral("고정"),   QStringLiteral("화면에 바로 주석"), QStringLiteral("글자 인식"), QStringLiteral("업로드")};
    EXPECT_EQ(menu->itemTitles(), expected);
    menu->trigger(QStringLiteral("글자 인식"));
    EXPECT_EQ(prefs().toolbarDoubleClick, Action::ocr);
    EXPECT_EQ(menu->text(), QStringLiteral("글자 인식"));
    menu->trigger(QStringLiteral("없음"));
    EXPECT_FALSE(prefs().toolbarDoubleClick);
}

TEST_F(PanesTest, ALetterBelongsToOneButtonAndEachTakeOverIsItsOwnWrite) {
    open("after");
    AfterCaptureSettingsPane& pane = afterPane();
    ASSERT_EQ(pane.rows().size(), 10u);
    // Rows in default order: screenshot, copy "C", save "S", pin "P", ...
    const size_t before = reported.size();
    type(pane.rows()[2].letter, QStringLiteral("c"));
    EXPECT_EQ(prefs().toolbarButtons[2].letter, "C");
    EXPECT_EQ(prefs().toolbarButtons[1].letter, "") << "copy gave its letter up";
    EXPECT_EQ(reported.size(), before + 2) << "copy's loss and save's gain are two writes";
    EXPECT_EQ(pane.rows()[1].letter->text(), QString());
    EXPECT_EQ(pane.rows()[2].letter->text(), QStringLiteral("C"));

    struct Case {
        QString typed;
        std::string stored;
    };
    for (const Case& c : {Case{QStringLiteral("x1"), "1"}, Case{QStringLiteral("?"), ""}, Case{QString(), ""}}) {
        const CapturePreferences was = prefs();
        type(pane.rows()[3].letter, c.typed);
        EXPECT_EQ(prefs().toolbarButtons[3].letter, c.stored) << c.typed.toStdString();
        std::vector<std::string> expected = letters(was);
        expected[3] = c.stored;
        EXPECT_EQ(letters(prefs()), expected) << "no other button changes";
        EXPECT_EQ(pane.rows()[3].letter->text(), QString::fromStdString(c.stored));
    }
}

TEST_F(PanesTest, ButtonsMoveOnePlaceWithinTheListAndTheDefaultsComeBack) {
    open("after");
    AfterCaptureSettingsPane& pane = afterPane();
    EXPECT_FALSE(pane.rows().front().up->isEnabled());
    EXPECT_FALSE(pane.rows().back().down->isEnabled());
    EXPECT_TRUE(pane.rows().front().down->isEnabled());
    pane.rows()[1].up->click();
    EXPECT_EQ(prefs().toolbarButtons[0].action, Action::copy);
    EXPECT_EQ(prefs().toolbarButtons[1].action, Action::screenshot);
    EXPECT_EQ(pane.rows()[0].visible->text(), QStringLiteral("복사")) << "the rows follow the list";
    const size_t writes = reported.size();
    pane.move(0, -1);
    pane.move(9, 1);
    pane.move(12, -1);
    EXPECT_EQ(reported.size(), writes) << "moves off either end do nothing";

    pane.rows()[4].visible->click();  // "화면에 바로 주석" keeps "A" and its place
    EXPECT_FALSE(prefs().toolbarButtons[4].visible);
    EXPECT_EQ(prefs().toolbarButtons[4].letter, "A");
    EXPECT_EQ(prefs().toolbarButtons[4].action, Action::edit);

    change([](CapturePreferences& p) { p.toolbarDoubleClick = Action::pin; });
    pane.restoreButton()->click();
    EXPECT_EQ(prefs().toolbarButtons, CapturePreferences::defaultToolbarButtons());
    EXPECT_EQ(prefs().toolbarDoubleClick, Action::pin) << "the double click is not part of the toolbar's defaults";
}

TEST_F(PanesTest, AStoredListOfAnotherLengthGetsOneRowPerEntry) {
    change([](CapturePreferences& p) { p.toolbarButtons.resize(3); });
    open("after");
    auto shown = [&] {
        size_t n = 0;
        for (const auto& row : afterPane().rows()) n += !row.widget->isHidden();
        return n;
    };
    EXPECT_EQ(shown(), 3u);
    EXPECT_FALSE(afterPane().rows()[2].down->isEnabled());
    afterPane().restoreButton()->click();
    EXPECT_EQ(shown(), 10u);
}

// MARK: cards pane

TEST(CardSettingsRules, ThePercentageIsCutNotRounded) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "100%"}, {0.75, "75%"}, {1.5, "150%"}, {1.15, "114%"},  // 1.15 × 100 is a hair below 115
        {0.9999, "99%"}, {1.2999999, "129%"},
    };
    for (const auto& [scale, text] : cases)
        EXPECT_EQ(CardSettingsPane::percentText(scale), QString::fromUtf8(text)) << scale;
}

TEST(CardSettingsRules, EmptySlotsLeaveOnlyThePinMarker) {
    using Place = CardSlotDiagram::Place;
    CardSlots none{CardAction::none, CardAction::none, CardAction::none,
                   CardAction::none, CardAction::none, CardAction::none};
    const auto only = CardSlotDiagram::chips(none);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].place, Place::pin);

    const auto all = CardSlotDiagram::chips(CardSlots{});
    std::vector<std::pair<Place, CardAction>> drawn;
    for (const auto& chip : all) drawn.emplace_back(chip.place, chip.action);
    const std::vector<std::pair<Place, CardAction>> expected = {
        {Place::topLeft, CardAction::delete_},  {Place::pin, CardAction::pin},
        {Place::topRight, CardAction::close},   {Place::centerTop, CardAction::copy},
        {Place::centerBottom, CardAction::save}, {Place::bottomLeft, CardAction::edit},
        {Place::bottomRight, CardAction::pin}};
    EXPECT_EQ(drawn, expected);
}

TEST(CardSettingsRules, TheDiagramDrawsNothingForAnEmptySlot) {
    CardSlotDiagram diagram;
    CardSlots slotsWithLeft;
    CardSlots slotsWithout = slotsWithLeft;
    slotsWithout.topLeft = CardAction::none;
    diagram.setSlots(slotsWithLeft);
    const QColor withChip = pixel(diagram, {14, 14});
    diagram.setSlots(slotsWithout);
    const QColor without = pixel(diagram, {14, 14});
    EXPECT_NE(withChip, without);
    EXPECT_EQ(without, pixel(diagram, {40, 14})) << "the corner shows the thumbnail's wash";
}

TEST_F(PanesTest, CardControlsWriteTheirFieldsAndGreyOutWhatDoesNotApply) {
    open("cards");
    CardSettingsPane& pane = cardPane();
    const std::pair<const char*, bool CapturePreferences::*> toggles[] = {
        {"자동으로 닫기", &CapturePreferences::cardAutoClose},
        {"마우스를 올리면 멈춤", &CapturePreferences::cardHoverPause},
        {"편집 창이 열린 동안 카드 숨기기", &CapturePreferences::cardHideWhileEditing},
        {"끌어서 다른 앱에 놓기", &CapturePreferences::cardDrag},
        {"두 손가락으로 밀어서 닫기", &CapturePreferences::cardSwipe},
        {"카드 소리", &CapturePreferences::cardSounds},
        {"저장한 뒤 파일 관리자에서 보기", &CapturePreferences::revealAfterSave},
    };
    for (const auto& [text, field] : toggles) {
        ToggleSwitch* toggle = pane.toggle(QString::fromUtf8(text));
        ASSERT_NE(toggle, nullptr) << text;
        CapturePreferences expected = prefs();
        expected.*field = !(expected.*field);
        toggle->click();
        EXPECT_EQ(prefs(), expected) << text;
        toggle->click();
    }

    EXPECT_EQ(pane.lifetimeStepper()->text(), QStringLiteral("10초 뒤 닫기"));
    pane.toggle(QStringLiteral("자동으로 닫기"))->click();
    EXPECT_FALSE(pane.lifetimeStepper()->isEnabled());
    EXPECT_TRUE(pane.toggle(QStringLiteral("마우스를 올리면 멈춤"))->isEnabled());
    EXPECT_EQ(prefs().cardLifetime, 10) << "the greyed stepper keeps its value";
    for (int i = 0; i < 40; ++i) pane.lifetimeStepper()->stepUp();
    EXPECT_EQ(prefs().cardLifetime, 30);
    for (int i = 0; i < 40; ++i) pane.lifetimeStepper()->stepDown();
    EXPECT_EQ(prefs().cardLifetime, 3);

    pane.toggle(QStringLiteral("두 손가락으로 밀어서 닫기"))->click();
    EXPECT_FALSE(pane.sensitivityRow()->isEnabled());
    EXPECT_EQ(prefs().cardSwipeSensitivity, 1.0);

    pane.scaleSlider()->setValue(pane.scaleSlider()->maximum());
    EXPECT_DOUBLE_EQ(prefs().cardScale, 1.5);
    pane.scaleSlider()->setValue(1);
    EXPECT_DOUBLE_EQ(prefs().cardScale, 0.8) << "the slider moves in twentieths";
    EXPECT_EQ(pane.percentLabel()->text(), QStringLiteral("80%"));
    pane.sensitivitySlider()->setValue(pane.sensitivitySlider()->maximum());
    EXPECT_DOUBLE_EQ(prefs().cardSwipeSensitivity, 2.0);

    pane.positionPicker()->segments()[1]->click();
    EXPECT_TRUE(prefs().cardOnLeft);
    pane.pinPicker()->segments()[1]->click();
    EXPECT_TRUE(prefs().pinGrowsWindow);
}

TEST_F(PanesTest, SlotMenusAllowDuplicatesAndTheRestoreButtonWritesOnce) {
    open("cards");
    CardSettingsPane& pane = cardPane();
    SettingsBlocks::MenuControl* left = pane.slotMenu(QStringLiteral("왼쪽 위"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->text(), QStringLiteral("삭제"));
    ASSERT_EQ(left->itemTitles().size(), 10u);
    EXPECT_EQ(left->itemTitles()[3], QStringLiteral("✓ 삭제"));
    EXPECT_EQ(left->itemTitles()[9], QStringLiteral("없음"));
    left->trigger(QStringLiteral("복사"));
    EXPECT_EQ(prefs().cardSlots.topLeft, CardAction::copy);
    EXPECT_EQ(prefs().cardSlots.centerTop, CardAction::copy) << "the same action may sit in two slots";
    pane.slotMenu(QStringLiteral("하단 아이콘 2"))->trigger(QStringLiteral("없음"));
    EXPECT_EQ(prefs().cardSlots.bottomRight, CardAction::none);

    change([](CapturePreferences& p) { p.cardScale = 1.25; });
    const CapturePreferences before = prefs();
    const size_t writes = reported.size();
    pane.restoreButton()->click();
    ASSERT_EQ(reported.size(), writes + 1);
    CapturePreferences expected = before;
    expected.cardSlots = CardSlots{};
    EXPECT_EQ(prefs(), expected) << "only the six slots change";
}

// MARK: text recognition pane

TEST_F(PanesTest, OnlyInstalledLanguagesAreOfferedInTheTablesOrder) {
    installed = {"ja-JP", "en-US", "it-IT", "ko-KR", "vi-VT"};
    open("ocr");
    EXPECT_EQ(ocrPane().offered(), (std::vector<std::string>{"ko-KR", "en-US", "ja-JP", "vi-VT"}));
    EXPECT_EQ(ocrPane().languageToggle("vi-VT")->text(), QStringLiteral("Tiếng Việt"));
    EXPECT_EQ(ocrPane().languageToggle("zh-Hans"), nullptr) << "not installed";
}

TEST_F(PanesTest, LanguagesAreOrderedBySwitchingOnAndEachSwitchWritesOnlyChanges) {
    open("ocr");
    OcrSettingsPane& pane = ocrPane();
    EXPECT_TRUE(pane.languagesSubtitle()->text().startsWith(QStringLiteral("고르지 않으면")));
    for (const char* code : {"ja-JP", "ko-KR", "en-US"}) pane.languageToggle(code)->click();
    EXPECT_EQ(prefs().ocrLanguages, (std::vector<std::string>{"ja-JP", "ko-KR", "en-US"}));
    EXPECT_EQ(pane.languagesSubtitle()->text(), QStringLiteral("고른 언어 순서대로 먼저 찾아요."));
    const size_t writes = reported.size();
    pane.languageToggle("ko-KR")->click();
    EXPECT_EQ(reported.size(), writes + 1);
    pane.languageToggle("ko-KR")->click();
    EXPECT_EQ(reported.size(), writes + 2) << "the removal of a code not in the list is an equal value, which the store ignores";
    EXPECT_EQ(prefs().ocrLanguages, (std::vector<std::string>{"ja-JP", "en-US", "ko-KR"}));
    EXPECT_TRUE(pane.languageToggle("ko-KR")->isChecked());
    for (const char* code : {"ja-JP", "en-US", "ko-KR"}) pane.languageToggle(code)->click();
    EXPECT_TRUE(prefs().ocrLanguages.empty());
    EXPECT_TRUE(pane.languagesSubtitle()->text().startsWith(QStringLiteral("고르지 않으면")));

    pane.notifyToggle()->click();
    pane.linksToggle()->click();
    EXPECT_FALSE(prefs().ocrNotify);
    EXPECT_FALSE(prefs().ocrDetectLinks);
}

TEST_F(PanesTest, UnknownCodesAreKeptAndDuplicatesCollapseWhenSwitched) {
    change([](CapturePreferences& p) { p.ocrLanguages = {"ko-KR", "xx-YY", "en-US", "ko-KR"}; });
    open("ocr");
    OcrSettingsPane& pane = ocrPane();
    pane.languageToggle("ko-KR")->click();  // shown on: off removes every occurrence
    EXPECT_EQ(prefs().ocrLanguages, (std::vector<std::string>{"xx-YY", "en-US"}));
    pane.languageToggle("en-US")->click();
    EXPECT_EQ(prefs().ocrLanguages, std::vector<std::string>{"xx-YY"});
    EXPECT_EQ(pane.languagesSubtitle()->text(), QStringLiteral("고른 언어 순서대로 먼저 찾아요."))
        << "a code no switch shows still counts";
    for (const std::string& code : pane.offered()) EXPECT_FALSE(pane.languageToggle(code)->isChecked()) << code;
}

TEST_F(PanesTest, AWheelTurnOverAStepperOrSliderWithoutFocusLeavesItsValue) {
    open("cards");
    auto wheel = [](QWidget* target) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    const CapturePreferences before = prefs();
    wheel(cardPane().lifetimeStepper());
    wheel(cardPane().scaleSlider());
    EXPECT_EQ(prefs(), before) << "scrolling the page over them changes nothing";
}
