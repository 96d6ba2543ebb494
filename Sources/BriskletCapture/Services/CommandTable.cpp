#include "BriskletCapture/Services/CommandTable.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMetaType>
#include <algorithm>
#include <array>
#include <iterator>

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::app::CommandTable {

namespace {

using Targets = std::weak_ptr<CommandTargets>;

constexpr uint32_t kShiftCommand = KeyCodes::shift | KeyCodes::command;    // 0x300
constexpr uint32_t kControlOption = KeyCodes::control | KeyCodes::option;  // 0x1800

Shortcut keys(uint32_t key, uint32_t modifiers, const char* character) {
    return Shortcut{key, modifiers, character};
}

// A row whose action reaches the targets; a call on targets that are gone does nothing.
Command row(Targets targets, std::string id, std::string title, std::string symbol, std::string group,
            std::optional<Shortcut> shortcut, bool sessionOnly, bool inMenu,
            std::function<void(CommandTargets&)> action) {
    Command c{std::move(id),
              std::move(title),
              std::move(symbol),
              std::move(group),
              std::move(shortcut),
              sessionOnly,
              inMenu,
              true,
              nullptr};
    c.run = [targets = std::move(targets), action = std::move(action)] {
        if (auto t = targets.lock()) action(*t);
    };
    return c;
}

Command capture(Targets targets, std::string id, std::string title, std::string symbol, std::string mode,
                std::optional<Shortcut> shortcut) {
    return row(std::move(targets), std::move(id), std::move(title), std::move(symbol), "캡처",
               std::move(shortcut), false, true, [mode = std::move(mode)](CommandTargets& t) {
                   if (t.capture) t.capture(mode);
               });
}

Command recordingCommand(Targets targets, std::string id, std::string title, std::string symbol,
                         std::optional<Shortcut> shortcut) {
    std::string commandId = id;
    return row(std::move(targets), std::move(id), std::move(title), std::move(symbol), "녹화",
               std::move(shortcut), false, true, [commandId](CommandTargets& t) {
                   if (t.startRecording) t.startRecording(commandId);
               });
}

// Calls a plain hook of the targets.
std::function<void(CommandTargets&)> call(std::function<void()> CommandTargets::*hook) {
    return [hook](CommandTargets& t) {
        if (t.*hook) (t.*hook)();
    };
}

// The commands whose feature is not part of this build yet: none now. A feature that comes later
// lists its commands here until it is built, and the shell offers them nowhere meanwhile.
constexpr std::array<std::string_view, 0> kNotBuilt{};

}  // namespace

bool built(std::string_view id) {
    return std::find(std::begin(kNotBuilt), std::end(kNotBuilt), id) == std::end(kNotBuilt);
}

std::vector<Command> build(std::weak_ptr<CommandTargets> targets, Capabilities capabilities) {
    const Targets& T = targets;
    std::vector<Command> rows;
    rows.push_back(
        capture(T, "capture.area", "영역 캡처", "rectangle.dashed", "area", keys(21, kShiftCommand, "4")));
    rows.push_back(capture(T, "capture.editor", "영역 캡처 후 주석", "pencil.and.outline", "editor",
                           keys(26, kShiftCommand, "7")));
    rows.push_back(capture(T, "capture.markup", "화면에 바로 주석", "pencil.tip", "markup", std::nullopt));
    rows.push_back(
        capture(T, "capture.window", "창 캡처", "macwindow", "window", keys(13, kControlOption, "W")));
    rows.push_back(
        capture(T, "capture.screen", "전체 화면 캡처", "display", "screen", keys(20, kShiftCommand, "3")));
    rows.push_back(capture(T, "capture.activeWindow", "활성 창 캡처", "macwindow.badge.plus", "activeWindow",
                           keys(25, kShiftCommand, "9")));
    rows.push_back(capture(T, "capture.timerArea", "타이머 영역 캡처", "timer", "timerArea",
                           keys(17, kControlOption, "T")));
    rows.push_back(
        capture(T, "capture.timerScreen", "타이머 전체 화면 캡처", "timer", "timerScreen", std::nullopt));
    rows.push_back(capture(T, "capture.previous", "직전 영역 다시 찍기", "arrow.counterclockwise", "previous",
                           keys(15, kControlOption, "R")));
    rows.push_back(capture(T, "capture.freeze", "화면을 멈추고 캡처", "snowflake", "frozen", std::nullopt));
    rows.push_back(row(T, "capture.scroll", "스크롤 캡처", "arrow.up.and.down.text.horizontal", "캡처",
                       keys(22, kShiftCommand, "6"), false, true, [](CommandTargets& t) {
                           // A scrolling capture cannot share the screen with a recording in any state.
                           if (t.recordingIdle && !t.recordingIdle()) {
                               if (t.notify) t.notify(scrollWhileRecordingNotice);
                               return;
                           }
                           if (t.beginScrollCapture) t.beginScrollCapture();
                       }));
    rows.push_back(
        capture(T, "capture.ocr", "글자 캡처", "text.viewfinder", "ocr", keys(19, kShiftCommand, "2")));
    rows.push_back(capture(T, "capture.toolbar", "올인원 도구막대", "slider.horizontal.3", "toolbar",
                           keys(0, kControlOption, "A")));
    rows.push_back(
        recordingCommand(T, "record.screen", "화면 녹화", "record.circle", keys(23, kShiftCommand, "5")));
    rows.push_back(
        recordingCommand(T, "record.area", "영역 녹화", "rectangle.dashed.badge.record", std::nullopt));
    rows.push_back(recordingCommand(T, "record.window", "창 녹화", "macwindow", std::nullopt));
    rows.push_back(recordingCommand(T, "record.gif", "GIF 녹화", "livephoto", std::nullopt));
    rows.push_back(row(T, "record.pause", "녹화 일시정지·재개", "pause", "녹화",
                       keys(49, kControlOption, "Space"), true, false, [](CommandTargets& t) {
                           if (t.recordingConfirming && t.recordingConfirming()) return;
                           if (t.flipPause) t.flipPause();
                       }));
    rows.push_back(row(T, "record.stop", "녹화 정지", "stop.circle", "녹화", std::nullopt, true, false,
                       call(&CommandTargets::stopRecording)));
    rows.push_back(row(T, "record.restart", "녹화 다시 시작", "arrow.counterclockwise", "녹화", std::nullopt,
                       true, false, call(&CommandTargets::restartRecording)));
    rows.push_back(row(T, "record.delete", "녹화 삭제", "trash", "녹화", std::nullopt, true, false,
                       call(&CommandTargets::deleteRecording)));
    rows.push_back(row(T, "tools.image", "이미지 편집…", "photo", "도구", keys(14, kControlOption, "E"),
                       false, true, call(&CommandTargets::chooseImage)));
    rows.push_back(row(T, "tools.clipboard", "클립보드 이미지 편집", "doc.on.clipboard", "도구", std::nullopt,
                       false, true, call(&CommandTargets::editClipboard)));
    rows.push_back(row(T, "tools.combine", "이미지 합치기…", "square.on.square", "도구", std::nullopt, false,
                       true, call(&CommandTargets::combineImages)));
    rows.push_back(row(T, "tools.video", "동영상 편집…", "film", "도구", std::nullopt, false, true,
                       call(&CommandTargets::chooseVideo)));
    rows.push_back(row(T, "tools.color", "화면 색상 추출", "eyedropper", "도구", keys(8, kControlOption, "C"),
                       false, true, call(&CommandTargets::pickColor)));
    rows.push_back(row(T, "tools.ruler", "화면 크기 재기", "ruler", "도구", keys(46, kControlOption, "M"),
                       false, true, call(&CommandTargets::measure)));
    rows.push_back(row(T, "tools.qr", "이미지에서 QR 읽기…", "qrcode", "도구", std::nullopt, false, true,
                       call(&CommandTargets::chooseQR)));
    rows.push_back(row(T, "history.open", "캡처 기록", "clock", "기록", keys(4, kControlOption, "H"), false,
                       true, call(&CommandTargets::toggleHistory)));
    rows.push_back(row(T, "help.shortcuts", "단축키 목록", "keyboard", "도구", keys(40, kControlOption, "K"),
                       false, true, call(&CommandTargets::showShortcutSheet)));
    rows.push_back(row(T, "card.editLatest", "최근 카드 편집", "pencil", "카드", std::nullopt, false, false,
                       call(&CommandTargets::editNewestCard)));
    rows.push_back(row(T, "card.restoreClosed", "최근 닫은 카드 다시 열기", "arrow.uturn.backward.square",
                       "카드", keys(6, kControlOption, "Z"), false, false, [](CommandTargets& t) {
                           bool reopened = t.restoreLastClosedCard && t.restoreLastClosedCard();
                           if (!reopened && t.notify) t.notify(noClosedCardNotice);
                       }));

    // Each optional row goes directly after the scrolling capture, the later one in front.
    constexpr size_t afterScroll = 11;
    if (capabilities.subjectCutout)
        rows.insert(rows.begin() + afterScroll,
                    capture(T, "capture.cutout", "피사체 추출", "person.crop.rectangle", "cutout",
                            keys(18, kShiftCommand, "1")));
    if (capabilities.translation)
        rows.insert(rows.begin() + afterScroll,
                    capture(T, "capture.translate", "캡처해서 번역", "translate", "translate", std::nullopt));
    for (Command& c : rows) c.available = capabilities.everyFeatureBuilt || built(c.id);
    return rows;
}

GlobalShortcuts::Entry hotKeyEntry(const Command& command) {
    return GlobalShortcuts::Entry{command.id,    command.title,       command.shortcut,
                                  command.group, command.sessionOnly, command.run};
}

std::vector<GlobalShortcuts::Entry> hotKeyEntries(const std::vector<Command>& commands) {
    std::vector<GlobalShortcuts::Entry> out;
    out.reserve(commands.size());
    for (const auto& c : commands)
        if (c.available) out.push_back(hotKeyEntry(c));
    return out;
}

CommandAction action(const Command& command) {
    std::optional<std::string> label;
    if (command.shortcut) label = command.shortcut->pcLabel();
    return CommandAction{command.id, command.title, command.symbol, std::move(label), command.run, command.available};
}

std::vector<CommandAction> actions(const std::vector<Command>& commands) {
    std::vector<CommandAction> out;
    out.reserve(commands.size());
    for (const auto& c : commands) out.push_back(action(c));
    return out;
}

bool runMenuAction(const QVariant& itemData, std::function<void(const std::string&)> perform,
                   QObject* context) {
    if (itemData.typeId() != QMetaType::QString || !perform) return false;
    QObject* owner = context ? context : QCoreApplication::instance();
    if (!owner) return false;
    std::string id = itemData.toString().toStdString();
    QMetaObject::invokeMethod(
        owner, [perform = std::move(perform), id = std::move(id)] { perform(id); }, Qt::QueuedConnection);
    return true;
}

}  // namespace capture::app::CommandTable
